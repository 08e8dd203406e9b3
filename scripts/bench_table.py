#!/usr/bin/env python3
"""bench_table: reads the JSON reports of the benchmark programs (one after another on
standard input, as scripts/bench.sh passes them) and prints one short table of every
benchmark that has an anchor: its figure, the anchor's, their ratio, the goal and whether
the goal is met (a ratio at or below it). Benchmarks that were skipped are listed with why."""
import json
import sys


def reports(text):
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            return
        report, at = decoder.raw_decode(text, at)
        yield report


def row(b):
    ratio, goal = b["ratio"], b["goal"]
    figure = b.get("figure", b.get("real_time", 0.0))
    anchor = b.get("anchor", figure / ratio if ratio else 0.0)
    met = "met" if 0 < ratio <= goal else "not met"
    name = b["name"].replace("/iterations:1", "").replace("/manual_time", "")
    return [name, f"{figure:.3f}", f"{anchor:.3f}", f"{ratio:.2f}", f"{goal:.2f}", met, b.get("label", "")]


def main():
    rows, skipped, plain = [], [], 0
    for report in reports(sys.stdin.read()):
        for b in report.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            if b.get("error_occurred"):
                skipped.append(f'{b["name"]}: {b.get("error_message", "")}')
            elif "ratio" in b and "goal" in b:
                rows.append(row(b))
            else:
                plain += 1
    head = ["benchmark", "figure", "anchor", "ratio", "goal", "", "unit"]
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    print()
    for r in [head] + rows:
        print("  ".join(c.ljust(w) if i in (0, 5, 6) else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
    print(f"({plain} more benchmarks without an anchor; their figures are above)")
    for s in skipped:
        print(f"skipped {s}")


if __name__ == "__main__":
    main()
