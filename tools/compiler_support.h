// compiler_support: what the two data compilers (stzc, tmx2klmz) share: the error that names
// the source and line, big-endian words, zlib streams, and a main that reads one source and
// writes one output, or writes nothing when anything fails.
#pragma once

#include "tool_version.h"

#include "output_file.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace compiler {

struct SourceError {
    std::string message;
};

[[noreturn]] inline void fail(const std::string &file, int line, const std::string &what) {
    throw SourceError{file + ":" + std::to_string(line) + ": " + what};
}

inline void putWord(std::string &out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

inline std::string deflate(const std::string &data) {
    uLongf len = compressBound(data.size());
    std::string out(len, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.data()),
                  data.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw SourceError{"zlib: compression failed"};
    out.resize(len);
    return out;
}

// `tool SOURCE OUTPUT`, `tool --help` or `tool --version`: compile(source) gives the output's
// bytes, which replace the output only when complete; a fault leaves the output as it was.
// Exit status 0, 1 on a fault in the sources or the write, 2 on wrong arguments.
template <typename COMPILE>
int main(int argc, char **argv, const char *tool, const char *usage, const char *help, COMPILE compile) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << help;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << tool << " (rididoda) " << RIDIDODA_TOOLS_VERSION << "\n";
        return 0;
    }
    if (argc != 3) {
        std::cerr << "usage: " << tool << " " << usage << "\n";
        return 2;
    }
    std::string source = argv[1];
    std::string output = argv[2];
    try {
        std::string bytes = compile(source);
        std::string why = output::replace(output, bytes);
        if (!why.empty())
            throw SourceError{output + ": cannot write: " + why};
    } catch (const SourceError &e) {
        std::cerr << tool << ": " << e.message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace compiler
