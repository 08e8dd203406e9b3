// test_support: what several test programs share: the process's temporary directory (see
// temp_dir.h), the paths of the source and build trees, and small file helpers.
#pragma once

#include "temp_dir.h"

#include <string>

namespace testsupport {

std::string sourceDir();  // tests/ in the source tree
std::string buildDir();   // top of the build tree
void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

}  // namespace testsupport
