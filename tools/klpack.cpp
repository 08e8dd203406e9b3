// klpack: makes the container images the file layer mounts. It packs files into an image
// (a header, a directory of 140-byte entries, the members' bytes), appends an image with its
// trailer to another file such as the game's executable, and lists an image's members.
// Every integer is 32-bit, most significant byte first; sizes that do not fit are refused.
// A new image replaces its path only once complete; appending writes to the host in place.
#include "image_write.h"
#include "output_file.h"
#include "tool_version.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using imagewrite::ENTRY_SIZE;
using imagewrite::HEADER_SIZE;
using imagewrite::MAGIC;
using imagewrite::NAME_SIZE;

// Turns the command line into one of three jobs on container images. Packing expands the entries
// into name and path pairs, checks and reads them all in memory, and only then writes, so a bad
// entry leaves no new image behind. Appending and listing load the whole image file and test its
// header before going further. Faults in the work print one message and give status 1; wrong
// arguments print the usage and give 2.
const char USAGE[] = "usage:\n"
                     "  klpack pack IMAGE [-C DIR] ENTRY...   pack files into a new IMAGE\n"
                     "  klpack append HOST IMAGE              append IMAGE and its trailer to HOST\n"
                     "  klpack list FILE                      list the members of an image (standalone or appended)\n"
                     "  klpack --help | --version\n"
                     "\n"
                     "An ENTRY is a file, a directory (packed with everything below it) or MEMBER=PATH, which\n"
                     "packs the file PATH under the member name MEMBER. Member names are the paths as given,\n"
                     "relative to DIR when -C is used, with '/' between directory levels; they are matched\n"
                     "exactly and case-sensitively, and are at most 127 bytes long.\n"
                     "\n"
                     "An appended image is followed by its length and the image magic, so a program can mount\n"
                     "its own executable (kl_fs_mount_self).\n";

// The stored name and the path read from are kept apart, so that MEMBER=PATH can rename a file.
// The contents are read later, in pack.
struct Member {
    std::string name;
    fs::path source;
};

// Nothing is bounds-checked here: callers must make sure that at + 4 lies within the string. The
// cast to unsigned char matters because a byte such as 0x83 in a signed char would extend its sign
// and fill the upper bits of v with ones.
uint32_t get32(const std::string &in, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++)
        v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

// An empty file succeeds with an empty string, so it can be packed as a member of length 0.
bool readWhole(const fs::path &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int fail(const std::string &message) {
    std::cerr << "klpack: " << message << "\n";
    return 1;
}

// Checks a member name; returns an explanation when it cannot be stored.
std::optional<std::string> badName(const std::string &name) {
    if (name.empty())
        return "empty member name";
    // The limit leaves at least one zero byte in the 128-byte field, so a stored name always ends
    // in a terminator.
    if (name.size() >= NAME_SIZE)
        return "member name longer than 127 bytes: " + name;
    if (name[0] == '/')
        return "member name must be relative: " + name;
    if (name.find('\0') != std::string::npos)
        return "member name holds a zero byte";
    return std::nullopt;
}

// Works on the text of the path alone, without touching the disk: "a//b" and "a/./b" both become
// "a/b". Names given as MEMBER=PATH do not pass through here.
std::string memberName(const fs::path &path) {
    std::string name = path.lexically_normal().generic_string();
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    return name;
}

// Expands the ENTRY arguments into members, directories recursively in name order.
bool collect(const std::vector<std::string> &entries, const fs::path &root, std::vector<Member> &members) {
    for (const std::string &entry : entries) {
        // The first '=' splits the entry, so "m=a=b" packs the file "a=b" as m. This comes before
        // the directory test, so a PATH is never expanded.
        size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            members.push_back({entry.substr(0, eq), root / entry.substr(eq + 1)});
            continue;
        }
        fs::path source = root / entry;
        std::error_code ec;
        // A path that does not exist is no directory either; it becomes a plain member, and pack
        // reports it when the read fails.
        if (fs::is_directory(source, ec)) {
            std::vector<fs::path> below;
            // A failed step of the iterator sets ec, which ends the loop instead of throwing. Only
            // regular files are kept, so an empty directory leaves no trace in the image.
            for (auto it = fs::recursive_directory_iterator(source, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file(ec))
                    below.push_back(fs::relative(it->path(), root, ec));
            if (ec) {
                fail("cannot read directory " + source.string() + ": " + ec.message());
                return false;
            }
            // Directory iteration has no defined order; sorting makes the same tree give the same
            // member order each time.
            std::sort(below.begin(), below.end());
            for (const fs::path &p : below)
                members.push_back({memberName(p), root / p});
        } else {
            members.push_back({memberName(entry), source});
        }
    }
    return true;
}

int pack(const fs::path &image, const fs::path &root, const std::vector<std::string> &entries) {
    std::vector<Member> members;
    if (!collect(entries, root, members))
        return 1;
    // Keeps header plus directory within 32 bits, at most 30678337 members, so that the
    // subtraction in the size check below cannot wrap.
    if (members.size() > (UINT32_MAX - HEADER_SIZE) / ENTRY_SIZE)
        return fail("too many members");
    std::set<std::string> seen;
    std::vector<imagewrite::Member> packed;
    size_t data_size = 0;
    for (const Member &m : members) {
        if (auto why = badName(m.name))
            return fail(*why);
        // The set catches names that meet from different entries, such as a directory and a file
        // inside it that is also given by itself.
        if (!seen.insert(m.name).second)
            return fail("member named twice: " + m.name);
        std::string bytes;
        if (!readWhole(m.source, bytes))
            return fail("cannot read " + m.source.string());
        // Header, directory and data together must fit in 32 bits: with one member, 4294967295 -
        // 12 - 140 leaves 4294967143 bytes for data.
        if (data_size + bytes.size() > UINT32_MAX - HEADER_SIZE - members.size() * ENTRY_SIZE)
            return fail("image larger than 4 GiB");
        data_size += bytes.size();
        packed.push_back({m.name, std::move(bytes)});
    }
    std::string why = output::replace(image.string(), imagewrite::image(packed));
    if (!why.empty())
        return fail("cannot write " + image.string() + ": " + why);
    return 0;
}

// The size test must come first, as it keeps both get32 calls inside the string.
bool isImage(const std::string &bytes, size_t at) {
    return bytes.size() >= at + HEADER_SIZE && get32(bytes, at) == MAGIC && get32(bytes, at + 4) == imagewrite::VERSION;
}

int append(const fs::path &host, const fs::path &image) {
    std::string bytes;
    if (!readWhole(image, bytes))
        return fail("cannot read " + image.string());
    if (!isImage(bytes, 0))
        return fail(image.string() + " is no image");
    if (bytes.size() > UINT32_MAX)
        return fail("image larger than 4 GiB");
    std::error_code ec;
    // Opening in append mode would create a missing file, so a mistyped host has to be refused
    // before the stream is opened.
    if (!fs::is_regular_file(host, ec) || fs::file_size(host, ec) == 0)
        return fail("the host file must exist and not be empty: " + host.string());
    std::ofstream out(host, std::ios::binary | std::ios::app);
    out << bytes << imagewrite::trailer(static_cast<uint32_t>(bytes.size()));
    // Closing before the test lets a failure to flush the last bytes show in the stream's state.
    out.close();
    if (!out)
        return fail("cannot append to " + host.string());
    return 0;
}

int list(const fs::path &file) {
    std::string bytes;
    if (!readWhole(file, bytes))
        return fail("cannot read " + file.string());
    size_t start = 0, end = bytes.size();
    if (!isImage(bytes, 0)) {
        // A file that does not start as an image may end in a trailer: the image's length, then
        // the magic. For a 1000-byte host and a 200-byte image the file has 1208 bytes, end
        // becomes 1200 and start 1000.
        if (bytes.size() < 8 || get32(bytes, bytes.size() - 4) != MAGIC)
            return fail(file.string() + " holds no image");
        uint64_t length = get32(bytes, bytes.size() - 8);
        end = bytes.size() - 8;
        // The length is compared first because end - length would wrap below zero if it were
        // larger.
        if (length >= end || !isImage(bytes, end - length))
            return fail(file.string() + " has a damaged trailer");
        start = end - length;
    }
    // 64-bit arithmetic holds any 32-bit count times 140. Once the directory is known to stop at
    // or before end, each entry read in the loop lies inside the string.
    uint64_t count = get32(bytes, start + 8);
    uint64_t data = start + HEADER_SIZE + count * ENTRY_SIZE;
    if (data > end)
        return fail("damaged directory");
    for (uint64_t i = 0; i < count; i++) {
        size_t at = start + HEADER_SIZE + i * ENTRY_SIZE;
        // strnlen stops at the field's end, so a name filling all 128 bytes without a zero is
        // still read correctly.
        std::string name(bytes.data() + at, strnlen(bytes.data() + at, NAME_SIZE));
        // The length is the second word after the name; the 4 skips the member's position.
        std::cout << name << "\t" << get32(bytes, at + NAME_SIZE + 4) << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << "klpack: makes container images for the rididoda file layer\n\n" << USAGE;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "klpack (rididoda) " << RIDIDODA_TOOLS_VERSION << "\n";
        return 0;
    }
    const std::string &command = args[0];
    if (command == "pack" && args.size() >= 3) {
        fs::path root = ".";
        std::vector<std::string> entries;
        for (size_t i = 2; i < args.size(); i++) {
            // -C may stand anywhere after IMAGE and applies to all entries, even earlier ones; the
            // last one wins. IMAGE itself is not taken relative to it. A -C with nothing after it
            // counts as an entry.
            if (args[i] == "-C" && i + 1 < args.size())
                root = args[++i];
            else
                entries.push_back(args[i]);
        }
        // "pack IMAGE -C DIR" passes the argument count above but names nothing to pack.
        if (entries.empty()) {
            std::cerr << USAGE;
            return 2;
        }
        return pack(args[1], root, entries);
    }
    if (command == "append" && args.size() == 3)
        return append(args[1], args[2]);
    if (command == "list" && args.size() == 2)
        return list(args[1]);
    std::cerr << USAGE;
    return 2;
}
