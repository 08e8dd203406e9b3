// test_support: temporary directories and file helpers for the test programs.
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

const std::string &tempDir() {
    // Never destroyed, so the removal at exit still has the name.
    static const std::string *dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/rididoda-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(tempDir(), ec); });
        return new std::string(pattern);
    }();
    return *dir;
}

std::string sourceDir() {
    const char *dir = std::getenv("RIDIDODA_TEST_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string buildDir() {
    const char *dir = std::getenv("RIDIDODA_BUILD_DIR");
    return dir ? dir : ".";
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
