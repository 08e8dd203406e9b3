// x_support: driving the X display from tests with xdotool. Anything that sends input or
// changes the keyboard map runs only on the display the test script started, never on a
// developer's desktop.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// True when DISPLAY is the display the test script started for the tests (it names it in
// RIDIDODA_TEST_DISPLAY). Tests that send keys or change the keymap skip otherwise.
bool onTestDisplay();

// For a test program whose tests send keys or change the keymap: registers a check that
// skips all of them off the test display. Call it once, from a namespace-scope initialiser.
bool skipAllOffTestDisplay();

// Runs xdotool (or setxkbmap or xmodmap, when the first argument names one) with the
// arguments on the test display and returns what it printed; does nothing off the test display.
std::string xInput(const std::vector<std::string> &args);

// Gives the keyboard's layout on the test display a key that types é (and É with Shift), as
// a layout without one would need to: a spare key (X keycode 200) carries it until the next
// setxkbmap. xdotool then presses that key for é; SDL sees a key it has no scancode for and
// sends the character alone. Returns the keysym name xdotool takes for the key.
std::string xLendKeyForEAcute();

// The ids of the windows whose name matches the regular expression (visible ones only, or all).
std::vector<std::string> windowsNamed(const std::string &name_regex, bool only_visible = true);

// The id of the first window whose name matches the regular expression, waiting up to
// the given time; empty when there is none.
std::string findWindow(const std::string &name_regex, int timeout_ms = 30000);

}  // namespace testsupport
