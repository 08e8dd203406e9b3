// mod_write: builds a 4-channel ProTracker "M.K." module in memory: 31 sample headers,
// the order list, 64-row patterns and signed 8-bit sample data, all big-endian as the
// format wants. Shared by the music composer and the tests that need modules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modwrite {

constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
constexpr int NOTES = 36;  // C-1 to B-3

// ProTracker periods at finetune 0, C-1 to B-3.
constexpr std::array<int, NOTES> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

struct Sample {
    std::string name;
    std::vector<int8_t> data;  // even length, at most 131070 bytes
    int volume = 64;           // 0 to 64
    size_t loop_start = 0;     // bytes, even
    size_t loop_length = 0;    // bytes, even; 0 for no loop
};

struct Cell {
    int sample = 0;  // 1 to 31, 0 none
    int note = -1;   // 0 (C-1) to 35 (B-3), -1 none
    int effect = 0;
    int param = 0;
};

using Pattern = std::array<std::array<Cell, CHANNELS>, ROWS>;

struct Song {
    std::string title;
    std::vector<Sample> samples;  // at most 31
    std::vector<Pattern> patterns;
    std::vector<int> order;  // 1 to 128 entries
};

inline void putName(std::vector<uint8_t> &out, const std::string &name, size_t len) {
    for (size_t i = 0; i < len; i++)
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

inline void putWord(std::vector<uint8_t> &out, size_t words) {
    out.push_back(static_cast<uint8_t>(words >> 8));
    out.push_back(static_cast<uint8_t>(words & 0xFF));
}

inline std::vector<uint8_t> write(const Song &song) {
    std::vector<uint8_t> out;
    putName(out, song.title, 20);
    for (size_t i = 0; i < 31; i++) {
        if (i >= song.samples.size()) {
            putName(out, "", 22);
            putWord(out, 0);
            out.push_back(0);
            out.push_back(0);
            putWord(out, 0);
            putWord(out, 1);
            continue;
        }
        const Sample &s = song.samples[i];
        putName(out, s.name, 22);
        putWord(out, s.data.size() / 2);
        out.push_back(0);  // finetune
        out.push_back(static_cast<uint8_t>(s.volume));
        putWord(out, s.loop_length ? s.loop_start / 2 : 0);
        putWord(out, s.loop_length ? s.loop_length / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(song.order.size()));
    out.push_back(127);
    int highest = 0;
    for (size_t i = 0; i < 128; i++) {
        const int p = i < song.order.size() ? song.order[i] : 0;
        highest = p > highest ? p : highest;
        out.push_back(static_cast<uint8_t>(p));
    }
    for (char c : std::string("M.K."))
        out.push_back(static_cast<uint8_t>(c));
    for (int p = 0; p <= highest; p++) {
        for (int row = 0; row < ROWS; row++) {
            for (int ch = 0; ch < CHANNELS; ch++) {
                const Cell &c = song.patterns[static_cast<size_t>(p)][row][ch];
                const int period = c.note >= 0 && c.note < NOTES ? periods[static_cast<size_t>(c.note)] : 0;
                out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8)));
                out.push_back(static_cast<uint8_t>(period & 0xFF));
                out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(static_cast<uint8_t>(c.param));
            }
        }
    }
    for (const Sample &s : song.samples)
        for (int8_t v : s.data)
            out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace modwrite
