// audio_support: the sounds and music the audio tests write for themselves: sine waves to
// encode as Vorbis files, and a module of one square-wave sample whose playing time follows
// from its speed, tempo and length.
#pragma once

#include "mod_write.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// `frames` frames at 44100 Hz, every channel the same.
inline std::vector<int16_t> sine(size_t frames, double hz, double amplitude, int channels) {
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            pcm[i * channels + c] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 44100.0)));
    return pcm;
}

// One 64-row pattern played `orders` times at `speed` ticks a row, each tick 2.5 / `tempo`
// s. The sample sounds every 8 rows in channel 0: on one note, or with `climbing` a
// semitone higher each time, so the rendered output is not the same 8 rows over again.
inline std::string squareModule(int orders, int speed, int tempo, bool climbing) {
    modwrite::Song song;
    song.title = "square";
    modwrite::Sample s{"square", {}, 64, 0, 32};
    for (int i = 0; i < 32; i++)
        s.data.push_back(static_cast<int8_t>(i < 16 ? 100 : -100));
    song.samples.push_back(s);
    modwrite::Pattern p{};
    for (int row = 0; row < modwrite::ROWS; row += 8)
        p[row][0] = modwrite::Cell{1, 12 + (climbing ? (row / 8) % 12 : 0), 0, 0};
    p[0][3] = modwrite::Cell{0, -1, 0xF, speed};
    p[1][3] = modwrite::Cell{0, -1, 0xF, tempo};
    song.patterns.push_back(p);
    song.order.assign(static_cast<size_t>(orders), 0);
    const std::vector<uint8_t> bytes = modwrite::write(song);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace testsupport
