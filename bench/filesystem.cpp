// File layer timings over an image of 1,000 members: mounting it, opening and reading one
// small member, the member lookup alone, and the same open and read of a loose real file,
// which shows what the stream itself costs.
#include "image_write.h"
#include "kelvo.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int MEMBERS = 1000;

std::string memberName(int i) {
    return "gfx/set" + std::to_string(i % 10) + "/tile" + std::to_string(i) + ".bin";
}

struct Fixture {
    std::string dir, image, loose;

    Fixture() {
        dir = testsupport::tempDir() + "/fs";
        std::filesystem::create_directories(dir + "/data");
        setenv("RIDIDODA_DATA_DIR", (dir + "/data").c_str(), 1);
        if (!kl_init_partial("bench"))
            std::abort();
        std::vector<imagewrite::Member> members;
        for (int i = 0; i < MEMBERS; i++)
            members.push_back({memberName(i), std::string(64 + i % 64, static_cast<char>(i))});
        image = dir + "/bench.img";
        loose = dir + "/loose.bin";
        write(image, imagewrite::image(members));
        write(loose, std::string(100, 'l'));
    }

    static void write(const std::string &path, const std::string &bytes) {
        FILE *fp = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
        std::fclose(fp);
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_MountImage(benchmark::State &state) {
    const std::string &image = fixture().image;
    for (auto _ : state) {
        if (kl_fs_mount(image.c_str()) != 0)
            state.SkipWithError("mount failed");
        kl_fs_unmount(image.c_str());
    }
}
BENCHMARK(BM_MountImage);

void openAndRead(benchmark::State &state, const char *name) {
    char buf[128];
    for (auto _ : state) {
        KELVO_FILE *f = kl_file_open(name, "rb");
        if (!f) {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(kl_file_read(buf, sizeof buf, f));
        kl_file_close(f);
    }
}

void BM_OpenReadSmallMember(benchmark::State &state) {
    kl_fs_mount(fixture().image.c_str());
    std::string name = memberName(static_cast<int>(state.range(0)));
    openAndRead(state, name.c_str());
    kl_fs_unmount(fixture().image.c_str());
}
// The first, a middle and the last member: the lookup's share grows with the position.
BENCHMARK(BM_OpenReadSmallMember)->Arg(0)->Arg(500)->Arg(MEMBERS - 1);

void BM_MemberLookup(benchmark::State &state) {
    kl_fs_mount(fixture().image.c_str());
    std::string name = memberName(MEMBERS - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(fsContainerFileInternalGet(name.c_str()));
    kl_fs_unmount(fixture().image.c_str());
}
BENCHMARK(BM_MemberLookup);

void BM_OpenReadLooseFile(benchmark::State &state) {
    openAndRead(state, fixture().loose.c_str());
}
BENCHMARK(BM_OpenReadLooseFile);

}  // namespace
