#!/usr/bin/env bash
# Installs what is missing, checks the layout of the changed lines, then builds and runs every
# test three ways: the suite in a normal build, the suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets (clang, libFuzzer). The normal build uses
# Make, the other two Ninja, so both generators keep working. GL and end-to-end tests run on one
# Xvfb display started here. Every stage runs; the script exits non-zero when any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$(pwd)
scripts/deps.sh || exit 1

jobs=$(nproc)
failed=()
export SDL_AUDIODRIVER=dummy

stage() {  # stage <name> <build dir> <ctest args> -- <cmake args>
  local name=$1 dir=$2 ctest_args=$3
  shift 4
  echo "==== $name ($dir)"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; failed+=("$name: configure"); return
  fi
  if ! cmake --build "$dir" -j"$jobs"; then
    failed+=("$name: build"); return
  fi
  # shellcheck disable=SC2086
  if ! (cd "$dir" && "$root/scripts/on-test-display.sh" ctest --output-on-failure -j"$jobs" $ctest_args); then
    failed+=("$name: tests")
  fi
}

# The format check holds the C and C++ lines a change touched to .clang-format and reports
# what clang-format would make of them; it never rewrites a file, and never reports a line
# the change left alone. The change is what the working tree holds (new files included)
# against the last commit's parent, so a clean clone checks its last commit; with
# RIDIDODA_FORMAT_BASE=<commit or branch> it is everything since the fork from that base.
# A shallow clone that lacks the parent checks uncommitted changes only.
format_base() {
  if [ -n "${RIDIDODA_FORMAT_BASE:-}" ]; then
    git merge-base "$RIDIDODA_FORMAT_BASE" HEAD
  elif git rev-parse -q --verify 'HEAD^1^{commit}' >/dev/null; then
    git rev-parse 'HEAD^1'
  elif ! git rev-parse -q --verify 'HEAD^{commit}' >/dev/null; then
    git hash-object -t tree /dev/null  # no commit yet: everything is new
  elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
    echo "format: the last commit's parent is not in this shallow clone; checking uncommitted changes" >&2
    git rev-parse HEAD
  else
    git hash-object -t tree /dev/null  # the first commit: everything is new
  fi
}

# Prints "<path><TAB><first>:<last>" for every run of added lines, and "<path><TAB>all" for
# a source file git does not track yet. Removed lines leave nothing to check.
format_changed_lines() {
  local base=$1
  git -c core.quotePath=false diff -U0 --no-color --no-ext-diff --no-renames --diff-filter=AM \
      --src-prefix=a/ --dst-prefix=b/ "$base" -- '*.c' '*.cpp' '*.h' |
    awk '/^\+\+\+ b\// { path = substr($0, 7); next }
         /^@@ / { split($3, added, ","); count = (added[2] == "") ? 1 : added[2] + 0
                  first = substr(added[1], 2) + 0
                  if (count > 0) printf "%s\t%d:%d\n", path, first, first + count - 1 }'
  git ls-files --others --exclude-standard -- '*.c' '*.cpp' '*.h' | awk '{ printf "%s\tall\n", $0 }'
}

format_check() {
  echo "==== format check"
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: not a git work tree, nothing to compare against; skipped"
    return
  fi
  local base
  if ! base=$(format_base); then
    failed+=("format: no base to compare against"); return
  fi
  local -A lines=()
  local path range
  while IFS=$'\t' read -r path range; do
    if [ "$range" = all ]; then
      lines[$path]=all
    elif [ "${lines[$path]:-}" != all ]; then
      lines[$path]+=" --lines=$range"
    fi
  done < <(format_changed_lines "$base")

  local bad=0 args
  for path in "${!lines[@]}"; do
    args=()
    [ "${lines[$path]}" = all ] || read -ra args <<<"${lines[$path]}"
    if ! clang-format --style=file "${args[@]}" -- "$path" >/dev/null; then
      echo "format: clang-format cannot read $path"; bad=1; continue
    fi
    clang-format --style=file "${args[@]}" -- "$path" |
      diff -u --label "$path" --label "$path (clang-format)" -- "$path" - || bad=1
  done
  if [ "$bad" -ne 0 ]; then
    echo "format: the lines above differ from .clang-format; 'git clang-format $base' rewrites them"
    failed+=("format check")
  else
    echo "format: ${#lines[@]} changed source file(s) as .clang-format has them"
  fi
}

format_check
stage "tests" build "" -- -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIDIDODA_TESTS=ON
stage "tests with ASan and UBSan" build-asan "" -- -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRIDIDODA_TESTS=ON -DRIDIDODA_SANITIZE=ON
stage "fuzz targets" build-fuzz "-L fuzz" -- -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIDIDODA_TESTS=OFF -DRIDIDODA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All stages passed."
