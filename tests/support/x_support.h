// x_support: driving the X display from tests with xdotool, and running a program.
#pragma once

#include <string>

namespace testsupport {

// Runs a shell command and returns what it printed (trailing newline removed).
std::string shell(const std::string &command);

// The id of the first window whose name matches the regular expression, waiting up to
// the given time; empty when there is none.
std::string findWindow(const std::string &name_regex, int timeout_ms = 30000);

}  // namespace testsupport
