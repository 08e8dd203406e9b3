// stz_source: reads string-table sources and writes .stz tables; see stz_source.h. Sizes
// are held to what the library's reader accepts, so every table written here loads.
#include "stz_source.h"

#include "compiler_support.h"

#include <cstdint>
#include <istream>

namespace stzsource {

namespace {

constexpr uint32_t STZ_MAGIC = 0x3411BF00u;
// One byte short of the 32-byte name field that compile writes, so a name of full length still has
// a NUL after it.
constexpr size_t STZ_NAME_MAX = 31;
// The most a section's string data or entry table may hold: the reader's cap.
constexpr size_t STZ_BLOCK_MAX = 16u << 20;

using compiler::deflate;
using compiler::fail;
using compiler::putWord;
using compiler::SourceError;

// Runs before unescape wherever parse uses both, so blanks written as escapes at the edge of a
// field survive while literal ones are dropped. A string of nothing but blanks comes back empty.
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Resolves escapes in one trimmed field.
std::string unescape(const std::string &raw, const std::string &file, int line) {
    std::string out;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        // Steps onto the escaped character, so the switch sees it and the loop's own increment
        // then moves past the pair.
        if (++i == raw.size())
            fail(file, line, "'\\' at the end of a field");
        switch (raw[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        case '=':
        case '#':
        case ';':
        case '[':
            out += raw[i];
            break;
        default:
            fail(file, line, std::string("unknown escape '\\") + raw[i] + "'");
        }
    }
    return out;
}

// The first '=' not preceded by an escaping backslash, or npos.
size_t findSeparator(const std::string &text) {
    for (size_t i = 0; i < text.size(); i++) {
        // Skipping the character after a backslash keeps an escaped '=' in the key: for a\=b=c the
        // '=' at index 2 is passed over and 4 is returned.
        if (text[i] == '\\')
            i++;
        else if (text[i] == '=')
            return i;
    }
    return std::string::npos;
}

// True when the line ends in an odd number of backslashes: a continuation.
bool continues(const std::string &line) {
    size_t n = 0;
    for (size_t i = line.size(); i > 0 && line[i - 1] == '\\'; i--)
        n++;
    // Pairs are escaped backslashes, so two at the end are literal text, while three are one
    // literal backslash plus a continuation.
    return n % 2 == 1;
}

uint32_t byteSum(const std::string &s) {
    uint32_t sum = 0;
    // Unsigned bytes make characters above 127 add 128 to 255 instead of a negative amount; "ab"
    // sums to 97 + 98 = 195.
    for (unsigned char c : s)
        sum += c;
    return sum;
}

uint32_t checkedSize(size_t n, const std::string &what) {
    if (n > 0x7fffffffu)
        throw SourceError{what + " too large for a string table"};
    return static_cast<uint32_t>(n);
}

}  // namespace

// Joins continued lines first, then classifies the result as blank, comment, section or entry.
// Structure is recognised in the still escaped text, and only the separated pieces are unescaped,
// so an escaped '#', '[' or '=' never acts as syntax. Sections and entries keep their source
// order.
std::vector<Section> parse(std::istream &in, const std::string &file) {
    std::vector<Section> sections;
    std::set<std::string> names;
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        number++;
        // Errors in a joined line are reported at the line where it began, while number moves on
        // with each line read.
        int first = number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // The carriage return has to be gone before this test, or a CRLF line would never appear
        // to end in a backslash. Comments are joined too, since they are recognised only later.
        while (continues(raw)) {
            raw.pop_back();
            std::string next;
            if (!std::getline(in, next))
                fail(file, first, "continued line at the end of the file");
            number++;
            if (!next.empty() && next.back() == '\r')
                next.pop_back();
            // Indentation of the following line is dropped, but blanks before the backslash stay:
            // "a = one \" followed by "   two" gives "a = one two".
            size_t lead = next.find_first_not_of(" \t");
            raw += lead == std::string::npos ? "" : next.substr(lead);
        }
        // compile ends keys and values with NUL, so one inside the text would cut a string short.
        if (raw.find('\0') != std::string::npos)
            fail(file, first, "NUL byte in the source");
        std::string text = trim(raw);
        if (text.empty() || text[0] == '#' || text[0] == ';')
            continue;
        if (text[0] == '[') {
            // A lone "[" fails here too, which guarantees at least two characters for the size() -
            // 2 below.
            if (text.back() != ']')
                fail(file, first, "section line without its closing ']'");
            std::string name = unescape(trim(text.substr(1, text.size() - 2)), file, first);
            if (name.empty())
                fail(file, first, "empty section name");
            if (name.size() > STZ_NAME_MAX)
                fail(file, first, "section name longer than 31 bytes: " + name);
            if (!names.insert(name).second)
                fail(file, first, "section [" + name + "] appears twice");
            sections.push_back(Section{name, {}, {}});
            continue;
        }
        size_t eq = findSeparator(text);
        if (eq == std::string::npos)
            fail(file, first, "expected 'key = value', '[section]' or a comment");
        if (sections.empty())
            fail(file, first, "entry before the first [section]");
        std::string key = unescape(trim(text.substr(0, eq)), file, first);
        std::string value = unescape(trim(text.substr(eq + 1)), file, first);
        if (key.empty())
            fail(file, first, "empty key");
        // Keys are unique only within their section; the same key may appear in another one.
        Section &s = sections.back();
        if (!s.keys.insert(key).second)
            fail(file, first, "key '" + key + "' appears twice in section [" + s.name + "]");
        s.entries.push_back(Entry{key, value});
    }
    // getline also stops the loop on a stream failure, which must not pass for a normal end of
    // file.
    if (in.bad())
        throw SourceError{file + ": read error"};
    return sections;
}

// Writes the magic and section count, then for each section four words, the name, the deflated
// strings and the deflated entry table.
std::string compile(const std::vector<Section> &sections) {
    std::string out;
    putWord(out, STZ_MAGIC);
    putWord(out, checkedSize(sections.size(), "section count"));
    for (const Section &s : sections) {
        std::string data;
        std::string table;
        for (const Entry &e : s.entries) {
            // Offsets count from the start of this section's uncompressed data. For a first entry
            // k = v, pos is 0 and val is 2, and the next entry starts at 4.
            uint32_t pos = checkedSize(data.size(), "section [" + s.name + "]");
            data += e.key;
            data += '\0';
            uint32_t val = checkedSize(data.size(), "section [" + s.name + "]");
            data += e.value;
            data += '\0';
            putWord(table, byteSum(e.key));
            putWord(table, pos);
            putWord(table, val);
        }
        // The cap applies to the sizes before compression, so it is checked ahead of deflate.
        if (data.size() > STZ_BLOCK_MAX || table.size() > STZ_BLOCK_MAX)
            throw SourceError{"section [" + s.name + "] holds more than 16 MiB"};
        std::string zdata = deflate(data);
        std::string ztable = deflate(table);
        // The word order is entry count, packed data size, unpacked data size, packed table size.
        // The unpacked table size follows from the count, at three words per entry.
        putWord(out, checkedSize(s.entries.size(), "entry count"));
        putWord(out, checkedSize(zdata.size(), "section [" + s.name + "]"));
        putWord(out, checkedSize(data.size(), "section [" + s.name + "]"));
        putWord(out, checkedSize(ztable.size(), "section [" + s.name + "]"));
        std::string name = s.name;
        name.resize(32, '\0');
        out += name;
        out += zdata;
        out += ztable;
    }
    return out;
}

}  // namespace stzsource
