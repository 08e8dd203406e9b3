#!/usr/bin/env bash
# on-wine.sh <build dir> <command...>: runs a command that starts Windows programs under Wine
# (wine prog.exe, or ctest in a Windows build) on a fresh Xvfb display
# (scripts/on-test-display.sh), with a Wine of the build tree's own: WINEPREFIX and HOME in
# <build dir>/wine/, nothing written to the user's home or Wine prefix.
# A persistent wineserver is started first, and the prefix's helper processes with it, their
# output sent to /dev/null: a cold Wine start costs seconds per program, and helpers started
# by a test would hold the test runner's output pipe open so that it never ends. The server
# (and so every Wine process of this prefix) is stopped when the command ends: one run at a
# time per build dir.
# HOME holds an ALSA configuration whose default device is the null one, so Wine's wasapi,
# directsound and winmm drivers open on a machine with no sound card.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != --on-display ]; then
  if [ $# -lt 2 ] || [ -z "$1" ]; then
    echo "usage: on-wine.sh <build dir> <command...>" >&2
    exit 2
  fi
  exec "$root/scripts/on-test-display.sh" "$0" --on-display "$@"
fi
shift
mkdir -p "$1/wine/home" "$1/wine/prefix"
wine_dir=$(cd "$1/wine" && pwd)
shift

[ -e "$wine_dir/home/.asoundrc" ] || printf 'pcm.!default { type null }\n' \
  >"$wine_dir/home/.asoundrc"
export HOME=$wine_dir/home
export WINEPREFIX=$wine_dir/prefix
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompt on the prefix's first start, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

wineserver -p </dev/null >/dev/null 2>&1
stop_server() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop_server EXIT
# Windows left to Wine rather than to a window manager (Managed=N): Xvfb has none, and Wine
# waits 2 s for one to withdraw each managed window a program closes (an SDL + GL program
# then takes 2.7 s under Wine instead of 0.7 s). Also the first Wine program here, which
# starts the prefix's helper processes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
"$@"
