#!/usr/bin/env bash
# windows-e2e.sh <windows build dir> <linux build dir>: runs the Linux end-to-end tests against
# the Windows build's quorvane.exe under Wine (scripts/on-wine.sh: its own display, prefix and
# persistent wineserver), and reports as ctest does. The test programs come from the Linux
# build (cmake -DRIDIDODA_TESTS=ON); RIDIDODA_TEST_GAME_EXE and RIDIDODA_TEST_WINE=1 make their
# launcher start `wine quorvane.exe` and read the saved files and settings from the prefix's
# %APPDATA%\quorvane (see tests/support/game_process.cpp).
# Only the cases listed below run: the others look for what differs on Windows (the frame
# Wine draws around the window, Windows paths and line ends in the messages, ...), and the
# one without a display leaves the persistent wineserver's desktop without one, so that no
# later case could open a window.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || [ -z "$1" ] || [ -z "$2" ]; then
  echo "usage: windows-e2e.sh <windows build dir> <linux build dir>" >&2
  exit 2
fi
exe=$(cd "$1" && pwd)/windows/quorvane.exe
if [ ! -f "$exe" ]; then
  echo "windows-e2e.sh: no $exe (scripts/windows.sh build $1 makes it)" >&2
  exit 2
fi
linux=$(cd "$2" && pwd)
if [ ! -f "$linux/CTestTestfile.cmake" ]; then
  echo "windows-e2e.sh: $linux is no Linux build with tests" >&2
  exit 2
fi

# The cases that pass against quorvane.exe, as ctest names them.
passing=(
  'e2e/screens_test\.Screens\.MenuShowsItsTitleAndFiveLinesAndF4Quits'
  'e2e/screens_test\.Screens\.DigitsAndArrowsDriveTheMenu'
  'e2e/screens_test\.Screens\.InstructionsOnF3AndBackWithEscape'
  'e2e/screens_test\.Screens\.HighscoresOnF2AndBackWithReturn'
  'e2e/screens_test\.Screens\.PlayPausesAndResumesWithReturnAndEscapeLeavesForTheMenu'
  'e2e/screens_test\.Screens\.ANewHighscoreIsNamedStoredShownAndKeptForTheNextStart'
  'e2e/screens_test\.Screens\.AScoreThatIsNoHighscoreAsksForNoNameAndReturnOrEscapeLeaves'
  'e2e/screens_test\.Screens\.EveryNewHighscoreAsksForTheNameAndTheLastNameIsOffered'
  'e2e/screens_test\.Screens\.TheSettingsScreenKeepsTheMusicVolumeForTheNextStart'
  'e2e/no_audio_test\.NoAudio\.TheGameStartsAndPlaysWithoutASoundDeviceAndSaysSoOnce'
  'e2e/play_test\.Play\.TheSceneAfterF1HasTerrainPlayerEnemiesAndStatusBar'
  'e2e/play_test\.Play\.AWindowTwiceTheSizeShowsTheSceneScaledByTwo'
  'e2e/play_test\.Play\.FullScreenSwitchedTwiceAndPlayGoesOn'
  'e2e/play_test\.Play\.HoldingRightMovesThePlayerAndXFiresAShotWithItsSound'
  'e2e/play_test\.Play\.AJumpIsHeard'
  'e2e/play_test\.Play\.TheShotThatKillsAnEnemyIsHeard'
  'e2e/play_test\.Play\.AGameLeftAloneEndsInGameOver'
  'e2e/volume_test\.Volume\.TheMusicLoweredOnTheSettingsScreenIsHeardLowerAndAt0NotAtAll'
)
regex="^($(IFS='|'; echo "${passing[*]}"))\$"

# One case at a time: every case shares the prefix's %APPDATA%\quorvane link and the display.
exec "$root/scripts/on-wine.sh" "$1" env RIDIDODA_TEST_GAME_EXE="$exe" RIDIDODA_TEST_WINE=1 \
  ctest --test-dir "$linux" -L e2e -R "$regex" --timeout 300 --output-on-failure
