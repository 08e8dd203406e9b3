// Container images: mounting standalone and appended images, member handles and their
// ranges, the search order with images, newest-first lookup, unmounting, listings, and
// damaged or hostile images that must be refused.
#include "fs_support.h"
#include "image_write.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::tempDir;
using testsupport::writeFile;

using imagewrite::be32;

// `comp` is stored as given: the reader ignores it.
std::string makeImage(const std::vector<imagewrite::Member> &members, unsigned int comp = 0) {
    return imagewrite::image(members, comp);
}

std::string withTrailer(const std::string &host, const std::string &image) {
    // The trailer is given the image's length, not the host's, so the start has to be found by
    // counting back from the end of the file. Member positions inside the image know nothing of
    // the host in front of them.
    return host + image + imagewrite::trailer(static_cast<unsigned int>(image.size()));
}

class Images : public testsupport::FileLayerTest {
protected:
    // RealCopyOfAMemberIsDeletedOnClose expects temporary file names to begin with this same
    // string, so change both together.
    Images() : FileLayerTest("image-test") {}

    // Writes an image into the working directory and mounts it by that relative name.
    int mount(const std::string &name, const std::string &bytes) {
        // The result of the mount is handed back unchecked, because the tests of damaged images
        // expect -1. The relative name matters as well: it is the one that kl_fs_unmount has to be
        // given later.
        writeFile(cwd + "/" + name, bytes);
        return kl_fs_mount(name.c_str());
    }

    static int mounted() {
        // Walks the linked list from its head, so an image that was unlinked badly shows up as a
        // wrong count.
        int n = 0;
        for (FILESYSTEM_IMAGE *i = kelvo->fs.mount; i; i = i->next)
            n++;
        return n;
    }
};

TEST_F(Images, StandaloneImageMemberReadsBack) {
    ASSERT_EQ(mount("one.img", makeImage({{"readme.txt", "hello there"}, {"dir/five.txt", "12345"}})), 0);
    KELVO_FILE *f = kl_file_open("dir/five.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 5);
    EXPECT_STREQ(f->file, "dir/five.txt");
    // The offset counts from the start of the container: a 12-byte header, two directory entries
    // of 140 bytes and the 11 bytes of "hello there" put this member at 303.
    EXPECT_EQ(f->offset, 12 + 2 * 140 + 11);
    EXPECT_EQ(readAll(f), "12345");
    kl_file_close(f);
    EXPECT_EQ(openAndRead("readme.txt"), "hello there");
    EXPECT_EQ(kelvo->fs.mount->offset, 0);
    EXPECT_EQ(kelvo->fs.mount->dir_ents, 2u);
}

TEST_F(Images, MemberRangeIsTheHandlesWorld) {
    std::string hundred(100, '\0');
    // Each byte holds its own index, so a value that is read back tells which position it came
    // from.
    for (int i = 0; i < 100; i++)
        hundred[i] = static_cast<char>(i);
    ASSERT_EQ(mount("r.img", makeImage({{"before", "BBBB"}, {"m", hundred}, {"after", "AFTER\nAFTER"}})), 0);
    KELVO_FILE *f = kl_file_open("m", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fsFileSeek(f, 0, SEEK_END), 0);
    EXPECT_EQ(kl_file_tell(f), 100);
    // End of file is reported as soon as the position equals the size. Unlike stdio's feof, it
    // needs no failed read first.
    EXPECT_EQ(kl_file_eof(f), 1);
    char buf[600];
    EXPECT_EQ(kl_file_read(buf, 1, f), 0u) << "nothing beyond the member";
    EXPECT_EQ(fsFileSeek(f, 101, SEEK_SET), -1);
    // A refused seek must leave the position where it was, here at 100.
    EXPECT_EQ(kl_file_tell(f), 100);
    EXPECT_EQ(fsFileSeek(f, 90, SEEK_SET), 0);
    EXPECT_EQ(kl_file_eof(f), 0);
    // From 90 there are 10 bytes left of the 500 asked for, and the values 90 and 99 at the two
    // ends prove that neither edge slipped.
    EXPECT_EQ(kl_file_read(buf, 500, f), 10u);
    EXPECT_EQ(buf[0], 90);
    EXPECT_EQ(buf[9], 99);
    EXPECT_EQ(kl_file_eof(f), 1);
    // Line reads stop at the member's end too, and words never take the next member's bytes.
    fsFileSeek(f, 98, SEEK_SET);
    // Bytes 98 and 99 are the last of the member and no newline follows them. A reader without the
    // limit would run on into "AFTER" up to the newline placed there for this purpose.
    EXPECT_EQ(kl_file_gets(buf, sizeof buf, f), 2u);
    fsFileSeek(f, 96, SEEK_SET);
    unsigned int words[2];
    // Four bytes remain, 0x60 to 0x63, which make one big-endian word. The second word would need
    // bytes of the next member, so the count is 1.
    EXPECT_EQ(kl_file_read_ints(words, 2, f), 1u);
    EXPECT_EQ(words[0], 0x60616263u);
    EXPECT_EQ(fsFileSeek(f, -1, SEEK_SET), -1);
    // Going back 100 from the end lands exactly on position 0, the lowest one allowed; the seek to
    // -1 above is one step too far.
    EXPECT_EQ(fsFileSeek(f, -100, SEEK_END), 0);
    EXPECT_EQ(kl_file_read(buf, 1, f), 1u);
    EXPECT_EQ(buf[0], 0);
    kl_file_close(f);
}

TEST_F(Images, WholeReadOfAMemberIsTheMemberAlone) {
    ASSERT_EQ(mount("whole.img", makeImage({{"before", "BBBB"}, {"m", "middle"}, {"after", "AFTER"}})), 0);
    size_t len = 0;
    // The cap equals the member's length, which is still accepted; one less is refused below. The
    // buffer belongs to the caller and is released with free.
    char *bytes = static_cast<char *>(fsFileReadAll("m", 6, &len));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, len), "middle");
    std::free(bytes);
    EXPECT_EQ(fsFileReadAll("m", 5, &len), nullptr) << "the cap counts the member, not the image";
}

TEST_F(Images, SearchOrderWithImages) {
    ASSERT_EQ(mount("s.img", makeImage({{"img_data.txt", "image"},
                                        {"img_cwd.txt", "image"},
                                        {"img_write.txt", "image"},
                                        {"img_only.txt", "image"}})),
              0);
    // Three of the members also exist as loose files, each in a different directory, and the
    // content names the source. Together the reads show the working and write directories ahead of
    // images, and images ahead of the data directory.
    writeFile(data + "/img_data.txt", "data");
    writeFile(cwd + "/img_cwd.txt", "cwd");
    writeFile(write + "/img_write.txt", "write");
    EXPECT_EQ(openAndRead("img_data.txt"), "image") << "an image comes before the data dir";
    EXPECT_EQ(openAndRead("img_cwd.txt"), "cwd") << "a loose file in the working dir comes first";
    EXPECT_EQ(openAndRead("img_write.txt"), "write");
    EXPECT_EQ(openAndRead("img_only.txt"), "image");
    KELVO_FILE *w = kl_file_open("img_only.txt", "wb");
    EXPECT_NE(w, nullptr) << "a writing mode makes a new file in the write dir";
    kl_file_close(w);
    // This succeeds because the "wb" open just before left a real file in the write directory.
    w = kl_file_open("img_only.txt", "r+");
    EXPECT_NE(w, nullptr);
    kl_file_close(w);
    std::filesystem::remove(write + "/img_only.txt");
    // The parent directory has to exist, or the "r+" open below could fail for that reason alone
    // and prove nothing about members.
    std::filesystem::create_directories(write + "/sub");
    EXPECT_EQ(mount("w.img", makeImage({{"sub/x", "x"}})), 0);
    EXPECT_EQ(kl_file_open("sub/x", "r+"), nullptr) << "members are never opened for writing";
}

TEST_F(Images, AppendedImageMountsThroughItsTrailer) {
    // The host does not begin with an image header, so mounting has to go through the trailer. It
    // is 13 + 1000 bytes long, which makes the expected image offset 1013.
    std::string host = "#!/bin/false\n" + std::string(1000, 'h');
    ASSERT_EQ(mount("game.bin", withTrailer(host, makeImage({{"lv/level0.klmz", "level bytes"}, {"x", ""}}))), 0);
    EXPECT_EQ(kelvo->fs.mount->offset, static_cast<long long>(host.size()));
    EXPECT_EQ(openAndRead("lv/level0.klmz"), "level bytes");
    KELVO_FILE *f = kl_file_open("x", "rb");
    ASSERT_NE(f, nullptr) << "an empty member";
    EXPECT_EQ(f->size, 0);
    EXPECT_EQ(kl_file_eof(f), 1);
    // A size of zero is a real, empty range and must not be taken to mean that the handle has no
    // limit.
    EXPECT_EQ(fsFileSeek(f, 1, SEEK_SET), -1) << "an empty range has no room to seek into";
    EXPECT_EQ(kl_file_eof(f), 1);
    kl_file_close(f);
}

TEST_F(Images, StoredCompValuesAreIgnored) {
    // A nonzero value must not lead the reader to treat the data as compressed. The three lengths
    // differ, so mixed-up directory entries would show as well.
    ASSERT_EQ(mount("c.img", makeImage({{"a", "1"}, {"bb", "22"}, {"ccc", "333"}}, 0xDEADBEEF)), 0);
    EXPECT_EQ(openAndRead("a"), "1");
    EXPECT_EQ(openAndRead("bb"), "22");
    EXPECT_EQ(openAndRead("ccc"), "333");
}

TEST_F(Images, NamesWithTheSameByteSumAreTold) {
    // Both names add up to 97 + 98 = 195. A lookup that compared sums without the names would
    // return "first" for both.
    ASSERT_EQ(mount("sum.img", makeImage({{"ab", "first"}, {"ba", "second"}})), 0);
    EXPECT_EQ(openAndRead("ba"), "second");
    EXPECT_EQ(openAndRead("ab"), "first");
}

TEST_F(Images, NewestImageWinsUntilUnmounted) {
    ASSERT_EQ(mount("old.img", makeImage({{"same.txt", "old"}})), 0);
    ASSERT_EQ(mount("new.img", makeImage({{"same.txt", "new"}})), 0);
    EXPECT_EQ(openAndRead("same.txt"), "new");
    // The handle is taken while new.img is still mounted and is read only after the unmount, when
    // the same name already leads to old.img.
    KELVO_FILE *held = kl_file_open("same.txt", "rb");
    kl_fs_unmount("new.img");
    EXPECT_EQ(openAndRead("same.txt"), "old");
    EXPECT_EQ(readAll(held), "new") << "a handle outlives its image's mount";
    kl_file_close(held);
}

TEST_F(Images, UnmountingTheMiddleOfThree) {
    ASSERT_EQ(mount("1.img", makeImage({{"one", "1"}})), 0);
    ASSERT_EQ(mount("2.img", makeImage({{"two", "2"}})), 0);
    ASSERT_EQ(mount("3.img", makeImage({{"three", "3"}})), 0);
    // Removing the middle entry must join its neighbours: the images on both sides have to stay
    // reachable.
    kl_fs_unmount("2.img");
    EXPECT_EQ(mounted(), 2);
    EXPECT_EQ(openAndRead("one"), "1");
    EXPECT_EQ(openAndRead("two"), "<none>");
    EXPECT_EQ(openAndRead("three"), "3");
    kl_fs_unmount("nothing.img");
    kl_fs_unmount("2.img");
    EXPECT_EQ(mounted(), 2) << "names that match no image change nothing";
    kl_fs_unmount("3.img");
    kl_fs_unmount("1.img");
    EXPECT_EQ(kelvo->fs.mount, nullptr);
    // The list is already empty here, and unmounting must cope with that.
    kl_fs_unmount("1.img");
}

TEST_F(Images, UnmountMatchesThePathTheImageWasOpenedUnder) {
    writeFile(data + "/d.img", makeImage({{"in_d", "d"}}));
    ASSERT_EQ(kl_fs_mount("d.img"), 0) << "found through the data dir";
    // The image was found through the data directory and is kept under that full path, so the
    // short name used for mounting does not match it.
    kl_fs_unmount("d.img");
    EXPECT_EQ(mounted(), 1);
    kl_fs_unmount((data + "/d.img").c_str());
    EXPECT_EQ(mounted(), 0);
}

TEST_F(Images, NamesAreComparedExactly) {
    ASSERT_EQ(mount("e.img", makeImage({{"Dir/Five.txt", "12345"}})), 0);
    EXPECT_EQ(openAndRead("Dir/Five.txt"), "12345");
    // The variants differ in case, separator, a missing last letter, a trailing space and a
    // missing directory, so neither folding nor prefix matching can slip through.
    for (const char *name :
         {"dir/five.txt", "DIR/FIVE.TXT", "Dir\\Five.txt", "Dir/Five.tx", "Dir/Five.txt ", "Five.txt"})
        EXPECT_EQ(kl_file_open(name, "rb"), nullptr) << name;
}

TEST_F(Images, ListingImageMembers) {
    // gfxx/no.png shares its first letters with the listed directory. It must stay out, which
    // means that the match has to end at a slash.
    ASSERT_EQ(mount("l.img", makeImage({{"gfx/a.png", "a"},
                                        {"gfx/b.png", "b"},
                                        {"gfx/tiles/t1.png", "t"},
                                        {"gfx/tiles/t2.png", "t"},
                                        {"gfxx/no.png", "n"},
                                        {"snd/s.ogg", "s"},
                                        {"top.txt", "x"}})),
              0);
    writeFile(data + "/gfx/real.png", "r");
    unsigned int n = 0;
    void *head = kl_file_list("gfx", 0, &n);
    // Multisets keep duplicates, which a plain set would hide: "tiles" is expected twice.
    std::multiset<std::string> files, dirs;
    unsigned int count = 0;
    for (auto *e = static_cast<KELVO_DIR_LIST *>(head); e; e = e->next, count++) {
        EXPECT_EQ(e->in_file_image, 1u);
        EXPECT_EQ(e->writeable, 0u);
        EXPECT_NE(e->directory, e->file);
        (e->directory ? dirs : files).insert(e->fname);
    }
    kl_file_list_free(head);
    EXPECT_EQ(n, count);
    EXPECT_EQ(files, (std::multiset<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(dirs, (std::multiset<std::string>{"tiles", "tiles"})) << "one entry per member below";

    head = kl_file_list("gfx", 0x1, &n);
    bool real = false;
    for (auto *e = static_cast<KELVO_DIR_LIST *>(head); e; e = e->next)
        real = real || (std::string(e->fname) == "real.png" && !e->in_file_image);
    kl_file_list_free(head);
    EXPECT_TRUE(real);
    // The image gives a.png, b.png and "tiles" twice, which makes the four; flag 0x1 adds the real
    // directory's entries.
    EXPECT_EQ(n, 4u + 3u) << "members plus ., .. and real.png of the data dir";

    head = kl_file_list("gfx/tiles", 0, &n);
    EXPECT_EQ(n, 2u);
    kl_file_list_free(head);
}

TEST_F(Images, RealCopyOfAMemberIsDeletedOnClose) {
    std::string tmp = tempDir() + "/tmp";
    std::filesystem::create_directories(tmp);
    // The variable has to be set before fsGetRealFile picks a place for its copy.
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string big(10000, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>(i * 7);
    // The "pad" member pushes big.bin to 12 + 2 * 140 + 2 = 294 in the container, so the copy's
    // offset of 0 shows that it is a file of its own.
    ASSERT_EQ(mount("t.img", makeImage({{"pad", "xx"}, {"sound/big.bin", big}})), 0);
    KELVO_FILE *copy = fsGetRealFile("sound/big.bin");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->temporary, 1);
    EXPECT_EQ(copy->offset, 0);
    // The path is copied into a string because it is still needed after the handle has been
    // closed.
    std::string path = copy->file;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(tmp));
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("image-test", 0), 0u) << path;
    EXPECT_EQ(readFile(path), big);
    kl_file_close(copy);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Images, MountSelfWithoutAnImageFails) {
    EXPECT_EQ(kl_fs_mount_self(), -1);
    EXPECT_EQ(kelvo->fs.mount, nullptr);
    // Unmounting after the failed mount must be harmless.
    kl_fs_unmount_self();
}

TEST_F(Images, DamagedOrHostileImagesAreRefused) {
    // The layout behind the patches below: the header takes bytes 0 to 11, the entries start at 12
    // and 152, and the data starts at 292. "aaaa" ends at 296 and "bb" at 298, which is the whole
    // size.
    std::string good = makeImage({{"dir/a", "aaaa"}, {"b", "bb"}});
    // Overwrites bytes in place on a copy, so the length and all other fields stay good and one
    // fault is tested at a time.
    auto patched = [&](size_t at, const std::string &bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    std::string no_nul = good;
    // Fills all 128 bytes of the first entry's name field, leaving no zero byte to end the name.
    std::memset(&no_nul[12], 'n', 128);
    // A count of 3 needs 12 + 3 * 140 = 432 bytes of the 298. A length of 3 for "b" ends at 299,
    // one too far. In the last case the image is 297 bytes long while "bb" still ends at 298: the
    // trailer's bytes fill the gap, so the limit must be the image's length and not the file's.
    std::map<std::string, std::string> cases = {
        {"empty file", ""},
        {"shorter than a header", good.substr(0, 7)},
        {"wrong magic, no trailer", patched(0, be32(0x12345678))},
        {"wrong version, no trailer", patched(4, be32(0xBBA77ABD))},
        {"entry count beyond the file", patched(8, be32(3))},
        {"huge entry count", patched(8, be32(0xFFFFFFFF))},
        {"directory cut short", good.substr(0, 12 + 140 + 50)},
        {"member position beyond the file", patched(12 + 128, be32(0x7FFFFFF0))},
        {"member length beyond the file", patched(12 + 140 + 132, be32(3))},
        {"name without its terminator", no_nul},
        {"trailer before the file's start", "junk" + imagewrite::trailer(100)},
        {"trailer at the file's start", withTrailer("", patched(0, be32(0x12345678)))},
        {"trailer of the full length", std::string(8, 'x') + imagewrite::trailer(0xFFFFFFFF)},
        {"trailer onto no header", withTrailer("host", "not an image at all")},
        {"trailer onto another trailer", withTrailer("host", withTrailer("h2", std::string(20, 'z')))},
        {"appended image cut short", withTrailer("host", good.substr(0, good.size() - 1))},
    };
    int i = 0;
    for (const auto &[what, bytes] : cases) {
        std::string name = "bad" + std::to_string(i++) + ".img";
        EXPECT_EQ(mount(name, bytes), -1) << what;
        // A refusal must also leave nothing behind in the list of mounts.
        EXPECT_EQ(kelvo->fs.mount, nullptr) << what;
    }
    EXPECT_EQ(kl_fs_mount("missing.img"), -1);
    // A directory can often be opened for reading like a file, so it is tested apart from the
    // missing name.
    std::filesystem::create_directories(cwd + "/adir.img");
    EXPECT_EQ(kl_fs_mount("adir.img"), -1);
    EXPECT_EQ(kl_file_open("dir/a", "rb"), nullptr);
    // The good image itself mounts, standalone and appended.
    EXPECT_EQ(mount("good.img", good), 0);
    EXPECT_EQ(mount("good.bin", withTrailer("host", good)), 0);
}

TEST_F(Images, AnImageInsideAnImageIsNotMounted) {
    // The inner bytes are a complete image that would mount as a loose file; it is refused because
    // it is found as a member.
    ASSERT_EQ(mount("outer.img", makeImage({{"inner.img", makeImage({{"deep", "d"}})}})), 0);
    EXPECT_EQ(kl_fs_mount("inner.img"), -1);
    EXPECT_EQ(mounted(), 1);
}

TEST_F(Images, CompressedBlockInAMemberStopsAtItsEnd) {
    KELVO_FILE *w = kl_file_open("blk.bin", "wb");
    std::string text(3000, 'k');
    ASSERT_EQ(kl_file_write_compressed(w, text.data(), static_cast<int>(text.size())), 0);
    kl_file_close(w);
    std::string block = readFile(write + "/blk.bin");
    // "cut" and "next" are neighbours in the container and together hold the complete block. A
    // decoder that read past its member would therefore succeed on "cut" instead of failing.
    ASSERT_EQ(mount("z.img", makeImage({{"whole", block + "tail"},
                                        {"cut", block.substr(0, block.size() - 5)},
                                        {"next", block.substr(block.size() - 5)}})),
              0);
    std::vector<char> out(4000);
    KELVO_FILE *f = kl_file_open("whole", "rb");
    ASSERT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(out.size())), 0);
    EXPECT_EQ(std::string(out.data(), text.size()), text);
    char tail[8];
    // Eight bytes are asked for and four come back: decoding consumed exactly the block and left
    // the handle at "tail".
    EXPECT_EQ(kl_file_read(tail, sizeof tail, f), 4u);
    kl_file_close(f);
    // The rest of the block lies right after the member, in the next one: not this handle's.
    f = kl_file_open("cut", "rb");
    EXPECT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(out.size())), -1);
    kl_file_close(f);
}

}  // namespace
