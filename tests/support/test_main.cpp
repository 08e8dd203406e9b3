// test_main: applies the environment CTest hands over (RIDIDODA_TEST_ENV, '|'-separated
// settings), then gives each program a fresh per-user write directory (XDG_DATA_HOME) and
// settings directory (XDG_CONFIG_HOME) so no test sees another's files, and runs the
// GoogleTest cases. The write directory is set here
// alone, so a test program started by hand is as isolated as one CTest starts.
#include "game_process.h"
#include "lsan_suppressions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>

// The leak checker reads the dynamic TLS blocks of the libraries the GL driver loads; with
// this C library it sometimes follows a stale slot of a thread's TLS vector and crashes
// ("Tracer caught signal 11"). Those blocks are ordinary heap blocks reachable from the
// thread's own vector, so nothing is lost by leaving them to the heap scan.
extern "C" const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

// Programs the tests start (the game) get the same suppressions through a file.
static void suppressionsForChildren() {
    std::string path = testsupport::tempDir() + "/lsan.supp";
    testsupport::writeFile(path, testsupport::system_leaks);
    setenv("LSAN_OPTIONS", ("suppressions=" + path + ":print_suppressions=0").c_str(), 1);
    setenv("ASAN_OPTIONS", "intercept_tls_get_addr=0", 0);  // see __asan_default_options
}

static void applyTestEnvironment() {
    const char *settings = std::getenv("RIDIDODA_TEST_ENV");
    if (!settings)
        return;
    std::istringstream in(settings);
    for (std::string item; std::getline(in, item, '|');) {
        size_t eq = item.find('=');
        if (eq != std::string::npos)
            setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
    }
}

int main(int argc, char **argv) {
    applyTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    suppressionsForChildren();
    testsupport::usePrivateWriteDir();
    // The Windows build keeps its settings beside its saved files, in %APPDATA%\quorvane.
    if (testsupport::gameUnderWine())
        setenv("XDG_CONFIG_HOME", std::getenv("XDG_DATA_HOME"), 1);
    int result = RUN_ALL_TESTS();
#ifdef __SANITIZE_ADDRESS__
    // The leak check runs now rather than at exit, where the GL driver's exit handlers end
    // its worker threads while the checker may be stopping them.
    __lsan_do_leak_check();
#endif
    return result;
}
