// readers: what the modules that read the library's files share. Blocks come from malloc and
// go back with free(), since records built from them are released by plain free() calls;
// Owned holds one until it is handed over. The sprite and tile-animation text files share one
// reading of their command lines.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T[], FreeDeleter>;

// malloc that never asks for 0 bytes, so an empty block is not mistaken for a failure.
inline void *allocBlock(size_t bytes) {
    return std::malloc(bytes ? bytes : 1);
}

template <typename T>
Owned<T> ownedBlock(size_t bytes) {
    return Owned<T>(static_cast<T *>(allocBlock(bytes)));
}

constexpr size_t COMMAND_PIECE_MAX = 511;

// Command lines: each starts with one command character; the rest of it is taken as one
// piece of at most 511 characters, line feed included, as a line read with a 512-byte buffer
// would take it. A longer line goes on as the next command.
struct CommandLines {
    const char *text;
    size_t len;
    size_t pos = 0;

    // The next command character; false at the end of the text.
    bool next(char &cmd) {
        if (pos >= len)
            return false;
        cmd = text[pos++];
        return true;
    }

    // The rest of the current piece, NUL-terminated in `piece` (COMMAND_PIECE_MAX + 1 bytes).
    void rest(char *piece) {
        size_t n = 0;
        while (pos < len && n < COMMAND_PIECE_MAX) {
            char ch = text[pos++];
            piece[n++] = ch;
            if (ch == '\n')
                break;
        }
        piece[n] = '\0';
    }
};
