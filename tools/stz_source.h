// stz_source: the string-table compiler's reading and writing, apart from its program so
// tests and fuzz targets call them too: the source text of sections and key = value lines
// (syntax: `stzc --help`) and the .stz bytes the library's string tables read.
#pragma once

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace stzsource {

struct Entry {
    std::string key, value;
};

struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::set<std::string> keys;
};

// The sections of a source; throws compiler::SourceError naming the file and line.
std::vector<Section> parse(std::istream &in, const std::string &file);
// The table file's bytes; throws compiler::SourceError when a size cannot be stored.
std::string compile(const std::vector<Section> &sections);

}  // namespace stzsource
