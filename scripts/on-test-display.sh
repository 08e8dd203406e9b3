#!/usr/bin/env bash
# Runs a command on a fresh Xvfb display started for the tests, and names that display in
# RIDIDODA_TEST_DISPLAY: tests send keys or change the keymap only on that display, never on
# a developer's desktop. Usage: scripts/on-test-display.sh ctest -L e2e
# -noreset: otherwise the server resets each time its last client leaves, and a program
# connecting in that moment is refused (the tests poll it with short-lived xdotool calls).
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1680x1050x24 -nolisten tcp -noreset" \
  bash -c 'export RIDIDODA_TEST_DISPLAY="$DISPLAY"; exec "$@"' on-test-display "$@"
