// stzc: the string-table compiler. Reads a text source of sections and key = value lines
// and writes the .stz file the library's string tables read: big-endian headers, and per
// section the string data and the entry table, each one zlib stream.
#include "compiler_support.h"
#include "stz_source.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char *const HELP = R"(stzc: compiles a string-table source into a .stz string table

usage: stzc SOURCE OUTPUT
       stzc --help | --version

Source syntax (UTF-8 text, one item per line):
  # comment            a line whose first non-blank character is '#' or ';'
  [name]               starts the section `name` (1 to 31 bytes, unique in the file)
  key = value          an entry of the current section; the key is the text before
                       the first '=', the value the text after it, both with the
                       blanks around them removed. Keys are unique within a section;
                       the value may be empty.
  blank lines are ignored.
  A line ending in a single '\' continues on the next line: the '\', the line
  break and the next line's leading blanks are dropped, so "1 2 \" followed by
  "    3 4" gives "1 2 3 4".

Escapes, in keys and values:
  \\  backslash     \n  line feed     \t  tab     \s  blank (keeps edge blanks)
  \=  '=' (in a key)     \#  '#'     \;  ';'     \[  '['
Anything else after '\' is an error. A NUL cannot be stored.

Entries keep their order; sections are written in source order.
Errors name the file and line ("models.txt:12: ...") and write no output.

Example:
  [player]
  LINES = 3
  COORDINATES = 0 0 10 0 \
                10 10 0 0
)";

}  // namespace

int main(int argc, char **argv) {
    return compiler::main(argc, argv, "stzc", "SOURCE OUTPUT (stzc --help for the source syntax)", HELP,
                          [](const std::string &source) {
                              std::ifstream in(source, std::ios::binary);
                              if (!in)
                                  throw compiler::SourceError{source + ": cannot open: " + std::strerror(errno)};
                              return stzsource::compile(stzsource::parse(in, source));
                          });
}
