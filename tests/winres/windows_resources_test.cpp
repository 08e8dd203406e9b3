// The game's Windows resources as mingw-w64 makes them, on this machine: the configured .rc
// compiled by windres into a .res file, read back by a reader of its own (the icon group and
// its pictures, the version block's numbers and strings, the manifest as id 1), and linked
// with the game's link options into a stand-in GUI program (gui_stub.c), whose headers
// objdump shows: a Windows GUI subsystem and no DLL but Windows' own.
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::tempDir;

constexpr uint16_t RT_ICON = 3, RT_GROUP_ICON = 14, RT_VERSION = 16, RT_MANIFEST = 24;

std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, sep);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

uint32_t le(const std::string &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
    return v;
}

size_t align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

// A resource's type and name, each a number (names given as strings are not used here).
struct ResourceId {
    uint16_t type, name;
    bool operator<(const ResourceId &o) const { return type != o.type ? type < o.type : name < o.name; }
};

// An ordinal (0xFFFF and a number) at `at`, moving past it; 0 for a name given as a string.
uint16_t readOrdinal(const std::string &res, size_t &at) {
    if (le(res, at, 2) == 0xFFFF) {
        uint16_t id = static_cast<uint16_t>(le(res, at + 2, 2));
        at += 4;
        return id;
    }
    while (le(res, at, 2) != 0)
        at += 2;
    at += 2;
    return 0;
}

// The resources of a .res file: each a header (data size, header size, type, name, ...)
// then its data, both on 4-byte boundaries; the first, empty one marks the format.
std::map<ResourceId, std::string> readRes(const std::string &res) {
    std::map<ResourceId, std::string> out;
    size_t at = 0;
    while (at + 8 <= res.size()) {
        const uint32_t data_size = le(res, at, 4), header_size = le(res, at + 4, 4);
        if (header_size < 16 || at + header_size + data_size > res.size()) {
            ADD_FAILURE() << "a resource runs past the end of the file at " << at;
            break;
        }
        size_t name_at = at + 8;
        const uint16_t type = readOrdinal(res, name_at);
        const uint16_t name = readOrdinal(res, name_at);
        if (type != 0)
            out[{type, name}] = res.substr(at + header_size, data_size);
        at = align4(at + header_size + data_size);
    }
    return out;
}

std::string utf16(const std::string &ascii) {
    std::string out;
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

// The value of a string in a version block: the key in UTF-16 and its terminator, padding
// to a 4-byte boundary, then the value up to its terminator.
std::string versionString(const std::string &block, const std::string &key) {
    const size_t found = block.find(utf16(key) + std::string(2, '\0'));
    if (found == std::string::npos)
        return "<no " + key + ">";
    size_t at = align4(found + 2 * key.size() + 2);
    std::string value;
    while (at + 1 < block.size() && le(block, at, 2) != 0) {
        value += static_cast<char>(le(block, at, 2));
        at += 2;
    }
    return value;
}

testsupport::RunResult runChecked(const std::vector<std::string> &argv) {
    testsupport::RunResult r = testsupport::run(argv, true);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.output;
    return r;
}

class WindowsResources : public testing::Test {
protected:
    static std::map<ResourceId, std::string> compiled() {
        static const std::map<ResourceId, std::string> resources = [] {
            const std::string res = tempDir() + "/quorvane.res";
            runChecked({RIDIDODA_WINDRES, "-O", "res", QUORVANE_WINDOWS_RC, res});
            return readRes(readFile(res));
        }();
        return resources;
    }
};

TEST_F(WindowsResources, TheIconGroupHoldsTheIconFilesPictures) {
    const auto resources = compiled();
    ASSERT_TRUE(resources.count({RT_GROUP_ICON, 1}));
    const std::string group = resources.at({RT_GROUP_ICON, 1});
    const std::string ico = readFile(QUORVANE_RC_ICON);
    const std::vector<std::string> sizes = split(QUORVANE_WINDOWS_ICON_SIZES, ',');
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(le(group, 2, 2), 1u);
    ASSERT_EQ(le(group, 4, 2), sizes.size());
    ASSERT_EQ(group.size(), 6 + 14 * sizes.size());
    for (size_t i = 0; i < sizes.size(); i++) {
        SCOPED_TRACE("size " + sizes[i]);
        const size_t e = 6 + 14 * i;
        const int size = std::stoi(sizes[i]);
        EXPECT_EQ(le(group, e, 1), size == 256 ? 0u : static_cast<uint32_t>(size));
        EXPECT_EQ(le(group, e + 6, 2), 32u);
        const uint16_t id = static_cast<uint16_t>(le(group, e + 12, 2));
        ASSERT_TRUE(resources.count({RT_ICON, id}));
        const std::string png = resources.at({RT_ICON, id});
        EXPECT_EQ(le(group, e + 8, 4), png.size());
        // The picture as the icon file holds it (its directory entry i).
        EXPECT_EQ(png, ico.substr(le(ico, 6 + 16 * i + 12, 4), le(ico, 6 + 16 * i + 8, 4)));
        int w = 0, h = 0, comp = 0;
        EXPECT_EQ(stbi_info_from_memory(reinterpret_cast<const stbi_uc *>(png.data()), static_cast<int>(png.size()), &w,
                                        &h, &comp),
                  1);
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
    }
}

TEST_F(WindowsResources, TheVersionBlockCarriesTheProjectsVersion) {
    const auto resources = compiled();
    ASSERT_TRUE(resources.count({RT_VERSION, 1}));
    const std::string block = resources.at({RT_VERSION, 1});
    const size_t fixed = block.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(fixed, std::string::npos) << "no VS_FIXEDFILEINFO";
    ASSERT_LE(fixed + 52, block.size());
    const uint32_t ms = (QUORVANE_VERSION_MAJOR << 16) | QUORVANE_VERSION_MINOR, ls = QUORVANE_VERSION_PATCH << 16;
    EXPECT_EQ(le(block, fixed + 8, 4), ms) << "file version";
    EXPECT_EQ(le(block, fixed + 12, 4), ls);
    EXPECT_EQ(le(block, fixed + 16, 4), ms) << "product version";
    EXPECT_EQ(le(block, fixed + 20, 4), ls);
    EXPECT_EQ(le(block, fixed + 32, 4), 0x40004u) << "for Windows NT";
    EXPECT_EQ(le(block, fixed + 36, 4), 1u) << "an application";
    const std::string version = std::to_string(QUORVANE_VERSION_MAJOR) + "." + std::to_string(QUORVANE_VERSION_MINOR) +
                                "." + std::to_string(QUORVANE_VERSION_PATCH);
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"CompanyName", "quorvane"}, {"ProductName", "quorvane"},          {"FileVersion", version},
        {"ProductVersion", version}, {"OriginalFilename", "quorvane.exe"}, {"LegalCopyright", QUORVANE_RC_COPYRIGHT},
    };
    for (const auto &[key, value] : strings)
        EXPECT_EQ(versionString(block, key), value) << key;
    EXPECT_NE(versionString(block, "FileDescription").find("quorvane"), std::string::npos);
}

TEST_F(WindowsResources, TheManifestIsIdOneAndMakesTheCodePageUtf8) {
    const auto resources = compiled();
    ASSERT_TRUE(resources.count({RT_MANIFEST, 1}));
    const std::string manifest = resources.at({RT_MANIFEST, 1});
    EXPECT_EQ(manifest, readFile(QUORVANE_RC_MANIFEST));
    const std::vector<std::string> settings = {
        R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",  // Windows 10 and 11
    };
    for (const std::string &s : settings)
        EXPECT_NE(manifest.find(s), std::string::npos) << s;
    const std::string version = std::to_string(QUORVANE_VERSION_MAJOR) + "." + std::to_string(QUORVANE_VERSION_MINOR) +
                                "." + std::to_string(QUORVANE_VERSION_PATCH) + ".0";
    EXPECT_NE(manifest.find("version=\"" + version + "\""), std::string::npos);
}

// Windows' own DLLs and the C run-time's, lower-cased; anything else would have to ship
// beside the program.
bool windowsOwn(std::string dll) {
    std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> own = {
        "kernel32.dll", "user32.dll",   "gdi32.dll",   "advapi32.dll", "shell32.dll",  "ole32.dll",  "oleaut32.dll",
        "imm32.dll",    "winmm.dll",    "version.dll", "setupapi.dll", "opengl32.dll", "msvcrt.dll", "ucrtbase.dll",
        "ws2_32.dll",   "comdlg32.dll", "shlwapi.dll", "cfgmgr32.dll", "hid.dll"};
    return own.count(dll) || dll.rfind("api-ms-win-", 0) == 0;
}

TEST_F(WindowsResources, AGuiProgramLinkedWithThemHasNoConsoleAndNeedsNoOtherDll) {
    const std::string dir = tempDir(), stub = RIDIDODA_GUI_STUB_DIR;
    const std::string object = dir + "/quorvane_res.o", exe = dir + "/gui_stub.exe";
    runChecked({RIDIDODA_WINDRES, "-O", "coff", QUORVANE_WINDOWS_RC, object});
    runChecked({RIDIDODA_MINGW_CC, "-c", stub + "/gui_stub.c", "-o", dir + "/gui_stub.o"});
    runChecked({RIDIDODA_MINGW_CXX, "-std=c++20", "-c", stub + "/gui_stub_runtime.cpp", "-o", dir + "/runtime.o"});
    // Linked as CMake links the game: by the C++ compiler, a WIN32 executable (-mwindows).
    std::vector<std::string> link{RIDIDODA_MINGW_CXX, "-mwindows"};
    for (const std::string &option : split(QUORVANE_WINDOWS_LINK_OPTIONS, ','))
        link.push_back(option);
    link.insert(link.end(), {dir + "/gui_stub.o", dir + "/runtime.o", object, "-o", exe});
    ASSERT_EQ(runChecked(link).status, 0);
    const testsupport::RunResult dump = runChecked({RIDIDODA_MINGW_OBJDUMP, "-p", exe});
    EXPECT_TRUE(std::regex_search(dump.output, std::regex(R"(Subsystem\s+0+2\s+\(Windows GUI\))")))
        << "not a GUI program";
    std::vector<std::string> dlls;
    const std::regex name(R"(DLL Name: (\S+))");
    for (auto it = std::sregex_iterator(dump.output.begin(), dump.output.end(), name); it != std::sregex_iterator();
         ++it)
        dlls.push_back((*it)[1]);
    EXPECT_FALSE(dlls.empty()) << "objdump listed no imports";
    for (const std::string &dll : dlls)
        EXPECT_TRUE(windowsOwn(dll)) << dll << " is not one of Windows' own DLLs";
    EXPECT_NE(dump.output.find(".rsrc"), std::string::npos) << "no resource section";
}

}  // namespace
