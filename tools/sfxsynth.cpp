// sfxsynth: renders sound effects from short text recipes and writes them as Ogg Vorbis
// (44100 Hz mono). A recipe names the sound's length and gain and a list of voices; each
// voice is an oscillator or noise with a pitch sweep, an attack/decay envelope and a
// sweeping one-pole low-pass filter. Rendering is deterministic (seeded noise).
//
//   sfxsynth RECIPE.txt OUT.ogg     one effect
//   sfxsynth RECIPE_DIR OUT_DIR     every *.txt in the directory, each to <name>.ogg
//
// Recipe lines (# starts a comment):
//   length SECONDS
//   gain LEVEL
//   voice WAVE key value ...    WAVE: sine square saw triangle noise
//     start, len (seconds), freq, to (Hz, exponential sweep), duty (square), level,
//     attack, decay (seconds; decay is the time constant of the fall), lowpass, lowpass_to
//     (cutoff Hz), vibrato, vibrato_depth (Hz, fraction of the pitch). For noise, freq is
//     the rate at which a new random value is drawn (0: every sample).
#include "vorbis_write.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

struct Voice {
    Wave wave = Wave::Sine;
    double start = 0, len = 0.1, freq = 440, to = -1, duty = 0.5, level = 0.5;
    double attack = 0.002, decay = 0, lowpass = 0, lowpass_to = -1, vibrato = 0, vibrato_depth = 0;
};

struct Recipe {
    double length = 0.5;
    double gain = 1.0;
    std::vector<Voice> voices;
};

bool parseWave(const std::string &name, Wave &wave) {
    static const std::map<std::string, Wave> waves = {{"sine", Wave::Sine},
                                                      {"square", Wave::Square},
                                                      {"saw", Wave::Saw},
                                                      {"triangle", Wave::Triangle},
                                                      {"noise", Wave::Noise}};
    auto it = waves.find(name);
    if (it == waves.end())
        return false;
    wave = it->second;
    return true;
}

bool setVoiceField(Voice &v, const std::string &key, double value) {
    const std::map<std::string, double *> fields = {{"start", &v.start},     {"len", &v.len},
                                                    {"freq", &v.freq},       {"to", &v.to},
                                                    {"duty", &v.duty},       {"level", &v.level},
                                                    {"attack", &v.attack},   {"decay", &v.decay},
                                                    {"lowpass", &v.lowpass}, {"lowpass_to", &v.lowpass_to},
                                                    {"vibrato", &v.vibrato}, {"vibrato_depth", &v.vibrato_depth}};
    auto it = fields.find(key);
    if (it == fields.end())
        return false;
    *it->second = value;
    return true;
}

bool parseRecipe(const std::string &path, Recipe &recipe) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "sfxsynth: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int lineno = 1; std::getline(in, line); lineno++) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        bool ok = true;
        if (word == "length")
            ok = static_cast<bool>(words >> recipe.length);
        else if (word == "gain")
            ok = static_cast<bool>(words >> recipe.gain);
        else if (word == "voice") {
            Voice v;
            std::string wave, key;
            ok = (words >> wave) && parseWave(wave, v.wave);
            double value;
            while (ok && (words >> key))
                ok = (words >> value) && setVoiceField(v, key, value);
            recipe.voices.push_back(v);
        } else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "sfxsynth: %s:%d: cannot read \"%s\"\n", path.c_str(), lineno, line.c_str());
            return false;
        }
    }
    return recipe.length > 0 && recipe.length < 30;
}

// Exponential glide from a to b over the fraction x (0 to 1); b < 0 means no glide.
double glide(double a, double b, double x) {
    if (b <= 0 || a <= 0)
        return a;
    return a * std::pow(b / a, x);
}

double oscillator(Wave wave, double phase, double duty) {
    switch (wave) {
    case Wave::Sine:
        return std::sin(2 * PI * phase);
    case Wave::Square:
        return phase < duty ? 1.0 : -1.0;
    case Wave::Saw:
        return 2 * phase - 1;
    case Wave::Triangle:
        return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Noise:
        return 0;
    }
    return 0;
}

double envelope(const Voice &v, double t) {
    double e = v.attack > 0 && t < v.attack ? t / v.attack : 1.0;
    if (v.decay > 0 && t > v.attack)
        e *= std::exp(-(t - v.attack) / v.decay);
    const double fade = 0.005;  // no click at the end
    if (v.len - t < fade)
        e *= std::max(0.0, (v.len - t) / fade);
    return e;
}

void renderVoice(const Voice &v, std::vector<double> &out, uint32_t seed) {
    const size_t first = static_cast<size_t>(v.start * RATE);
    const size_t count = static_cast<size_t>(v.len * RATE);
    double phase = 0, held = 0, filtered = 0;
    uint32_t noise = seed;
    for (size_t i = 0; i < count && first + i < out.size(); i++) {
        const double t = static_cast<double>(i) / RATE;
        const double x = t / v.len;
        double freq = glide(v.freq, v.to, x);
        if (v.vibrato > 0)
            freq *= 1 + v.vibrato_depth * std::sin(2 * PI * v.vibrato * t);
        double s;
        const double before = phase;
        phase += freq / RATE;
        phase -= std::floor(phase);
        if (v.wave == Wave::Noise) {
            if (v.freq <= 0 || phase < before) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                held = static_cast<double>(noise) / 2147483648.0 - 1.0;
            }
            s = held;
        } else
            s = oscillator(v.wave, phase, v.duty);
        if (v.lowpass > 0) {
            const double cutoff = std::min(glide(v.lowpass, v.lowpass_to, x), RATE * 0.45);
            filtered += (1 - std::exp(-2 * PI * cutoff / RATE)) * (s - filtered);
            s = filtered;
        }
        out[first + i] += s * v.level * envelope(v, t);
    }
}

std::vector<int16_t> render(const Recipe &recipe) {
    std::vector<double> mix(static_cast<size_t>(recipe.length * RATE), 0.0);
    uint32_t seed = 0x9E3779B9u;
    for (const Voice &v : recipe.voices)
        renderVoice(v, mix, seed += 0x6D2B79F5u);
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); i++)
        pcm[i] = static_cast<int16_t>(std::lround(std::tanh(mix[i] * recipe.gain) * 30000.0));
    return pcm;
}

bool synthesise(const std::filesystem::path &recipe_path, const std::filesystem::path &out_path) {
    Recipe recipe;
    if (!parseRecipe(recipe_path.string(), recipe))
        return false;
    if (!vorbiswrite::writeFile(out_path.string(), render(recipe), 1, RATE)) {
        std::fprintf(stderr, "sfxsynth: cannot write %s\n", out_path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sfxsynth RECIPE.txt OUT.ogg | sfxsynth RECIPE_DIR OUT_DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path in = argv[1], out = argv[2];
    if (!fs::is_directory(in))
        return synthesise(in, out) ? 0 : 1;
    std::error_code ec;
    fs::create_directories(out, ec);
    bool ok = true;
    for (const auto &entry : fs::directory_iterator(in))
        if (entry.path().extension() == ".txt")
            ok = synthesise(entry.path(), out / entry.path().stem().replace_extension(".ogg")) && ok;
    return ok ? 0 : 1;
}
