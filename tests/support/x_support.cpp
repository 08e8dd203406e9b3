// x_support: xdotool through the process helper (no shell), and the guard that keeps input
// and keymap changes on the tests' own display.
#include "x_support.h"

#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testsupport {

// Runs xdotool and setxkbmap as argument lists and parses what they print. xInput() and the skip
// for whole test programs both rest on onTestDisplay(), which compares the two variables as plain
// strings: ":1" and ":1.0" count as different, and an unset or empty RIDIDODA_TEST_DISPLAY is a
// no. Window searches send no input and go ahead on whatever display is set.
bool onTestDisplay() {
    const char *display = std::getenv("DISPLAY");
    const char *test_display = std::getenv("RIDIDODA_TEST_DISPLAY");
    return display && test_display && *test_display && std::string(display) == test_display;
}

namespace {

// A skip raised in a global environment's SetUp keeps GoogleTest from running the program's tests.
class TestDisplayOnly : public testing::Environment {
public:
    void SetUp() override {
        if (!onTestDisplay())
            GTEST_SKIP() << "these tests send keys or change the keymap: only on the display "
                            "the test script started (RIDIDODA_TEST_DISPLAY)";
    }
};

}  // namespace

bool skipAllOffTestDisplay() {
    // GoogleTest owns and deletes the environment. The constant result only lets a variable's
    // initialiser make this call before RUN_ALL_TESTS.
    testing::AddGlobalTestEnvironment(new TestDisplayOnly);
    return true;
}

static std::string trimmed(std::string out) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string xInput(const std::vector<std::string> &args) {
    if (!onTestDisplay()) {
        std::fprintf(stderr, "x_support: not on the test display; no input sent\n");
        return {};
    }
    std::vector<std::string> argv;
    if (args.empty() || (args[0] != "setxkbmap" && args[0] != "xmodmap"))
        argv.push_back("xdotool");
    argv.insert(argv.end(), args.begin(), args.end());
    return trimmed(run(argv).output);
}

std::string xLendKeyForEAcute() {
    // xdotool's own way, a key bound for the moment of one press, is undone before SDL reads
    // the event, so the character never arrives; a key bound until the next layout change does.
    xInput({"xmodmap", "-e", "keycode 200 = eacute Eacute"});
    return "eacute";
}

std::vector<std::string> windowsNamed(const std::string &name_regex, bool only_visible) {
    std::vector<std::string> argv{"xdotool", "search"};
    if (only_visible)
        argv.push_back("--onlyvisible");
    argv.insert(argv.end(), {"--name", name_regex});
    std::istringstream in(run(argv).output);
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

std::string findWindow(const std::string &name_regex, int timeout_ms) {
    // The deadline is tested before each search, so a timeout of 0 returns empty without
    // searching, and a search already running may finish past it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::string> ids = windowsNamed(name_regex);
        if (!ids.empty())
            return ids[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace testsupport
