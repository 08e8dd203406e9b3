// Fuzz target: mount the fuzz bytes as a container image (standalone or appended), then list
// it and open, read, seek and line-read every member. Nothing may read outside a member's
// range, crash, hang or allocate more than the file justifies.
#include "fuzz_start.h"
#include "kelvo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void readMember(const char *name, uint32_t length) {
    FILESYSTEM_FILE *f = fsFileOpen(name, "rb");
    if (!f)
        std::abort();  // every listed member must open
    // A name such as "../image.bin" reaches a real file before the images; only members
    // are held to their entry.
    if (f->offset != 0 && f->size != static_cast<long long>(length))
        std::abort();
    std::vector<unsigned char> buf(4096);
    long long total = 0;
    for (size_t n; (n = fsFileRead(buf.data(), buf.size(), f)) > 0;)
        total += static_cast<long long>(n);
    if (total != f->size || !fsFileEOF(f))
        std::abort();
    if (fsFileSeek(f, f->size + 1, SEEK_SET) != -1)
        std::abort();
    fsFileSeek(f, 0, SEEK_SET);
    char line[64];
    while (fsFileGetLine(line, sizeof line, f) > 0) {
    }
    fsFileSeek(f, 0, SEEK_SET);
    unsigned int words[8];
    fsFileReadInts(words, 8, f);
    fsFileSkipWhitespace(f);
    fsFileClose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string image_path = [] {
        fuzzstart::fileLayer();
        return testsupport::tempDir() + "/image.bin";
    }();
    FILE *fp = std::fopen(image_path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    if (fsMount(image_path.c_str()) != 0)
        return 0;
    FILESYSTEM_IMAGE *image = kelvo->fs.mount;
    for (unsigned int i = 0; i < image->dir_ents; i++) {
        const FILESYSTEM_IMAGE_FILE &entry = image->dir[i];
        // A member of an earlier entry with the same name shadows this one.
        if (fsContainerGetDir(image->file->fp, entry.name) != &entry)
            continue;
        if (entry.name[0] == '/' || entry.name[0] == '\0' || entry.name[1] == ':')
            continue;  // absolute and drive-letter names are never looked up in images
        readMember(entry.name, entry.length);
        std::string dir(entry.name);
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos) {
            unsigned int n = 0;
            fsDirectoryListFree(fsDirectoryList(dir.substr(0, slash).c_str(), 0, &n));
        }
    }
    fsUnmount(image_path.c_str());
    if (kelvo->fs.mount)
        std::abort();
    return 0;
}
