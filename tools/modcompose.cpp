// modcompose: writes the game's music as a 4-channel ProTracker module. The instruments
// (bass, lead, arpeggio, kick, snare, hat) are synthesised here as signed 8-bit samples;
// the tune comes from a score file of bars and patterns:
//
//   title NAME | speed TICKS | tempo BPM
//   bar NAME t1 ... t16        16 rows; a note (C-2, F#3; octaves 1 to 3), "." nothing,
//                              "^" note off; in drum bars K kick, S snare, H hat
//   pattern NAME               then four lines "chN INSTRUMENT bar bar bar bar" (a bar
//     ch1 bass b1 b2 b3 b4     named "-" is silent) and "end"
//   end
//   order NAME NAME ...        the song; "loop N" jumps from its end back to order entry N
//
//   modcompose SCORE.txt OUT.mod
#include "mod_write.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double NATIVE_RATE = 8287.0;  // the rate at which C-2 plays a sample

enum Instrument { BASS = 1, LEAD, ARP, KICK, SNARE, HAT };

using Bar = std::vector<std::string>;

struct Score {
    std::string title = "untitled";
    int speed = 6, tempo = 125;
    std::map<std::string, Bar> bars;
    std::map<std::string, int> pattern_index;
    std::vector<modwrite::Pattern> patterns;
    std::vector<int> order;
    int loop = -1;
};

int8_t toSample(double v) {
    return static_cast<int8_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 127.0));
}

// One looped cycle: a low-passed blend of saw and square, warm and round.
modwrite::Sample bassSample() {
    modwrite::Sample s{"bass", {}, 56, 0, 64};
    double y = 0;
    std::vector<double> cycle(64);
    for (int pass = 0; pass < 3; pass++)  // settle the filter over a few cycles
        for (int i = 0; i < 64; i++) {
            const double phase = i / 64.0;
            const double x = 0.6 * (2 * phase - 1) + 0.4 * (phase < 0.5 ? 1 : -1);
            y += 0.45 * (x - y);
            cycle[i] = y;
        }
    for (double v : cycle)
        s.data.push_back(toSample(v * 0.95));
    return s;
}

// A 25% pulse with softened edges: a reedy lead.
modwrite::Sample pulseSample(const char *name, double duty, int volume) {
    modwrite::Sample s{name, {}, volume, 0, 32};
    double y = 0;
    std::vector<double> cycle(32);
    for (int pass = 0; pass < 3; pass++)
        for (int i = 0; i < 32; i++) {
            y += 0.6 * ((i / 32.0 < duty ? 1.0 : -1.0) - y);
            cycle[i] = y;
        }
    for (double v : cycle)
        s.data.push_back(toSample(v * 0.9));
    return s;
}

modwrite::Sample drumSample(const char *name, int volume, double seconds, double (*voice)(double, uint32_t &)) {
    modwrite::Sample s{name, {}, volume, 0, 0};
    uint32_t noise = 0x2545F491u;
    const int n = static_cast<int>(seconds * NATIVE_RATE) & ~1;
    for (int i = 0; i < n; i++)
        s.data.push_back(toSample(voice(i / NATIVE_RATE, noise)));
    return s;
}

double noiseNext(uint32_t &state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}

double kickVoice(double t, uint32_t &) {
    const double phase = 2 * PI * (45 * t + (140 - 45) * 0.03 * (1 - std::exp(-t / 0.03)));
    return std::sin(phase) * std::exp(-t / 0.09);
}

double snareVoice(double t, uint32_t &noise) {
    return 0.55 * noiseNext(noise) * std::exp(-t / 0.06) + 0.45 * std::sin(2 * PI * 190 * t) * std::exp(-t / 0.04);
}

double hatVoice(double t, uint32_t &noise) {
    static double last = 0;
    const double n = noiseNext(noise);
    const double high = n - last;  // a first difference: only the hiss is left
    last = n;
    return 0.6 * high * std::exp(-t / 0.015);
}

std::vector<modwrite::Sample> instruments() {
    return {bassSample(),
            pulseSample("lead", 0.25, 40),
            pulseSample("arp", 0.5, 26),
            drumSample("kick", 64, 0.3, kickVoice),
            drumSample("snare", 46, 0.22, snareVoice),
            drumSample("hat", 22, 0.06, hatVoice)};
}

// "C-2", "F#3" to 0 (C-1) .. 35 (B-3); -1 when it is no note.
int parseNote(const std::string &token) {
    static const std::map<std::string, int> names = {{"C-", 0}, {"C#", 1}, {"D-", 2},  {"D#", 3},
                                                     {"E-", 4}, {"F-", 5}, {"F#", 6},  {"G-", 7},
                                                     {"G#", 8}, {"A-", 9}, {"A#", 10}, {"B-", 11}};
    if (token.size() != 3 || token[2] < '1' || token[2] > '3')
        return -1;
    auto it = names.find(token.substr(0, 2));
    return it == names.end() ? -1 : it->second + 12 * (token[2] - '1');
}

bool fillCell(modwrite::Cell &cell, const std::string &token, Instrument instrument) {
    constexpr int NATIVE_NOTE = 12;  // C-2
    if (token == ".")
        return true;
    if (token == "^") {
        cell.effect = 0xC;  // volume 0
        cell.param = 0;
        return true;
    }
    if (instrument == KICK) {
        static const std::map<std::string, int> drums = {{"K", KICK}, {"S", SNARE}, {"H", HAT}};
        auto it = drums.find(token);
        if (it == drums.end())
            return false;
        cell.sample = it->second;
        cell.note = NATIVE_NOTE;
        return true;
    }
    cell.note = parseNote(token);
    cell.sample = instrument;
    return cell.note >= 0;
}

bool parseInstrument(const std::string &name, Instrument &instrument) {
    static const std::map<std::string, Instrument> names = {
        {"bass", BASS}, {"lead", LEAD}, {"arp", ARP}, {"drums", KICK}};
    auto it = names.find(name);
    if (it == names.end())
        return false;
    instrument = it->second;
    return true;
}

bool parseChannel(Score &score, modwrite::Pattern &pattern, std::istringstream &words, int channel) {
    std::string name, bar;
    Instrument instrument;
    if (!(words >> name) || !parseInstrument(name, instrument))
        return false;
    for (int b = 0; b < 4; b++) {
        if (!(words >> bar))
            return false;
        if (bar == "-")
            continue;
        auto it = score.bars.find(bar);
        if (it == score.bars.end())
            return false;
        for (int step = 0; step < 16; step++)
            if (!fillCell(pattern[b * 16 + step][channel], it->second[step], instrument))
                return false;
    }
    return true;
}

bool parseScore(const char *path, Score &score) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    modwrite::Pattern *pattern = nullptr;
    for (int lineno = 1; std::getline(in, line); lineno++) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word, name;
        if (!(words >> word))
            continue;
        bool ok = true;
        if (pattern && word.size() == 3 && word.rfind("ch", 0) == 0 && word[2] >= '1' && word[2] <= '4')
            ok = parseChannel(score, *pattern, words, word[2] - '1');
        else if (pattern && word == "end")
            pattern = nullptr;
        else if (word == "title")
            ok = static_cast<bool>(words >> score.title);
        else if (word == "speed")
            ok = (words >> score.speed) && score.speed > 0 && score.speed < 32;
        else if (word == "tempo")
            ok = (words >> score.tempo) && score.tempo >= 32 && score.tempo < 256;
        else if (word == "bar") {
            Bar bar;
            ok = static_cast<bool>(words >> name);
            for (std::string t; ok && (words >> t);)
                bar.push_back(t);
            ok = ok && bar.size() == 16;
            score.bars[name] = bar;
        } else if (word == "pattern") {
            ok = static_cast<bool>(words >> name) && score.patterns.size() < 64;
            score.pattern_index[name] = static_cast<int>(score.patterns.size());
            score.patterns.emplace_back();
            pattern = &score.patterns.back();
        } else if (word == "order") {
            while (ok && (words >> name)) {
                auto it = score.pattern_index.find(name);
                ok = it != score.pattern_index.end();
                if (ok)
                    score.order.push_back(it->second);
            }
        } else if (word == "loop")
            ok = static_cast<bool>(words >> score.loop);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "modcompose: %s:%d: cannot read \"%s\"\n", path, lineno, line.c_str());
            return false;
        }
    }
    return !score.order.empty() && score.order.size() <= 128 && score.loop < static_cast<int>(score.order.size());
}

// Speed and tempo on the first row; the jump back on the last row of the song. The jump
// goes into a copy of the last pattern so the same pattern elsewhere plays through.
void placeSongEffects(Score &score) {
    modwrite::Pattern &first = score.patterns[static_cast<size_t>(score.order.front())];
    first[0][3].effect = 0xF;
    first[0][3].param = score.speed;
    first[1][3].effect = 0xF;
    first[1][3].param = score.tempo;
    if (score.loop < 0)
        return;
    score.patterns.push_back(score.patterns[static_cast<size_t>(score.order.back())]);
    score.order.back() = static_cast<int>(score.patterns.size() - 1);
    modwrite::Cell &last = score.patterns.back()[modwrite::ROWS - 1][3];
    last.effect = 0xB;
    last.param = score.loop;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modcompose SCORE.txt OUT.mod\n");
        return 2;
    }
    Score score;
    if (!parseScore(argv[1], score)) {
        std::fprintf(stderr, "modcompose: cannot compose from %s\n", argv[1]);
        return 1;
    }
    placeSongEffects(score);
    modwrite::Song song{score.title, instruments(), score.patterns, score.order};
    const std::vector<uint8_t> bytes = modwrite::write(song);
    FILE *out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "modcompose: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
