// test_support: what several test programs share: a fresh temporary directory, the paths
// of the source and build trees, and small file helpers.
#pragma once

#include <string>

namespace testsupport {

// A directory made fresh for this process, removed at exit.
const std::string &tempDir();
std::string sourceDir();   // tests/ in the source tree
std::string buildDir();    // top of the build tree
void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

}  // namespace testsupport
