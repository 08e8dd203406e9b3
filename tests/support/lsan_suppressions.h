// lsan_suppressions: the leak-check suppressions shared by the test and fuzz programs.
#pragma once

namespace testsupport {

extern const char system_leaks[];

}  // namespace testsupport
