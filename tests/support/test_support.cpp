// test_support: the source and build trees, and file helpers for the test programs.
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

// Finds the source and build trees through environment variables, falling back to the current
// directory when one is unset, and copies whole files as unchanged bytes.
std::string sourceDir() {
    const char *dir = std::getenv("RIDIDODA_TEST_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string buildDir() {
    const char *dir = std::getenv("RIDIDODA_BUILD_DIR");
    return dir ? dir : ".";
}

void writeFile(const std::string &path, const std::string &bytes) {
    // Missing parent directories are made first, since the stream creates only the file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves this empty.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
