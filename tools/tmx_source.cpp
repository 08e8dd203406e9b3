// tmx_source: reads Tiled maps and writes .klmz maps; see tmx_source.h. It carries its own
// reader for the XML Tiled writes, nesting bounded so no document can exhaust the stack, and
// every decoded layer is held to its stated cell count before its data is kept.
#include "tmx_source.h"

#include "compiler_support.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tmxsource {

namespace {

using compiler::deflate;
using compiler::fail;
using compiler::putWord;
using compiler::SourceError;

// ---- a small XML reader for the subset Tiled writes ---------------------------------

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::unique_ptr<XmlNode>> children;
    std::string text;  // character data directly inside the element
    // Line of the element's opening '<', taken before anything of the tag is consumed. Faults
    // found long after parsing, such as a bad attribute value, are still reported against it.
    int line = 0;
    // Points at the path string given to XmlParser, not at a copy. That string has to outlive the
    // node, because error() and readTilesetBody() dereference the pointer after the parser itself
    // is gone.
    const std::string *file = nullptr;

    // Null means the attribute is absent; an attribute written as "" gives a pointer to an empty
    // string, and callers rely on the difference. The pointer refers into attrs, so it holds only
    // while the node lives and attrs does not grow.
    const std::string *attr(const std::string &key) const {
        for (const auto &a : attrs)
            if (a.first == key)
                return &a.second;
        return nullptr;
    }
    std::string attrOr(const std::string &key, const std::string &def) const {
        const std::string *v = attr(key);
        return v ? *v : def;
    }
    [[noreturn]] void error(const std::string &what) const { fail(*file, line, what); }
    long long intAttr(const std::string &key, bool required, long long def = 0) const;
    double numAttr(const std::string &key, double def) const;
};

// Reads a whole decimal number or reports an error at the element. An absent attribute is an error
// only when `required` is set; otherwise `def` is returned.
long long XmlNode::intAttr(const std::string &key, bool required, long long def) const {
    const std::string *v = attr(key);
    if (!v) {
        if (required)
            error("<" + name + "> lacks the attribute " + key);
        return def;
    }
    char *end = nullptr;
    // strtoll leaves errno alone when it succeeds, so an old value would look like an overflow
    // unless it is cleared first.
    errno = 0;
    long long n = std::strtoll(v->c_str(), &end, 10);
    // Each test catches a different fault. "" converts to 0 with *end at the terminator, so only
    // empty() refuses it; "12px" stops with *end at 'p'; a number beyond 64 bits is clamped and
    // shows only in errno.
    if (v->empty() || *end || errno)
        error("attribute " + key + "=\"" + *v + "\" is not a whole number");
    return n;
}

double XmlNode::numAttr(const std::string &key, double def) const {
    const std::string *v = attr(key);
    if (!v)
        return def;
    char *end = nullptr;
    double n = std::strtod(v->c_str(), &end);
    // A value too large for a double comes back as infinity, and strtod also accepts "inf" and
    // "nan". isfinite refuses all three, so the offset and size arithmetic starts from finite
    // numbers.
    if (v->empty() || *end || !std::isfinite(n))
        error("attribute " + key + "=\"" + *v + "\" is not a number");
    return n;
}

// Recursive descent over a text held in memory, stopping at the first fault. pos_ never passes
// s_.size(), which peek() depends on, and line_ is the line of pos_, so text that may hold line
// breaks has to be consumed through advance().
class XmlParser {
public:
    // Keeps references to both strings. The text is needed only until document() returns, but the
    // file name must live as long as the nodes, which point at it.
    XmlParser(const std::string &text, const std::string &file) : s_(text), file_(file) {}

    std::unique_ptr<XmlNode> document() {
        skipMisc();
        if (!peek("<"))
            err("expected the root element");
        auto root = element(1);
        skipMisc();
        if (pos_ < s_.size())
            err("content after the root element");
        return root;
    }

private:
    const std::string &s_;
    const std::string &file_;
    size_t pos_ = 0;
    int line_ = 1;

    [[noreturn]] void err(const std::string &what) { fail(file_, line_, what); }
    // Compares without consuming. Near the end of the text compare() sees fewer characters than
    // `lit` has and reports a difference, so callers need no length test of their own. It would
    // throw if pos_ were beyond the end.
    bool peek(const char *lit) const { return s_.compare(pos_, std::strlen(lit), lit) == 0; }
    // Moves at most n bytes, stopping at the end of the text, and counts each line break it
    // crosses. Adding to pos_ directly would leave later errors naming too early a line.
    void advance(size_t n) {
        for (size_t i = 0; i < n && pos_ < s_.size(); i++)
            if (s_[pos_++] == '\n')
                line_++;
    }
    void skipSpace() {
        while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_]))
            advance(1);
    }
    void skipPast(const char *end, const char *what) {
        size_t at = s_.find(end, pos_);
        if (at == std::string::npos)
            err(std::string("unterminated ") + what);
        advance(at + std::strlen(end) - pos_);
    }
    // The prolog, comments, processing instructions and a DOCTYPE between elements.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (peek("<?"))
                skipPast("?>", "processing instruction");
            else if (peek("<!--"))
                skipPast("-->", "comment");
            else if (peek("<!DOCTYPE"))
                skipPast(">", "DOCTYPE");
            else
                return;
        }
    }
    // Bytes from 0x80 up are accepted without decoding, so UTF-8 names pass through whole. The
    // cast to unsigned char is needed because isalnum is undefined for negative values, which such
    // bytes are where char is signed.
    static bool nameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
               (static_cast<unsigned char>(c) >= 0x80);
    }
    std::string name() {
        size_t start = pos_;
        // No name character is a line break, so moving pos_ directly leaves line_ right.
        while (pos_ < s_.size() && nameChar(s_[pos_]))
            pos_++;
        if (start == pos_)
            err("expected a name");
        return s_.substr(start, pos_ - start);
    }
    // Writes a code point as one to four UTF-8 bytes, six bits in each byte after the first.
    // 0x20AC takes the three-byte branch: 0xE0 | 2 is E2, 0x80 | 2 is 82 and 0x80 | 0x2C is AC.
    void appendUtf8(std::string &out, unsigned long cp) {
        // Zero is refused like a literal NUL in chars(). The upper bound also catches a reference
        // too big for strtoul, which then returns ULONG_MAX.
        if (cp == 0 || cp > 0x10FFFF)
            err("character reference out of range");
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Character data up to `stop`, with entity and character references resolved.
    std::string chars(char stop) {
        // Stops at `stop` without consuming it, or at the end of the text. The caller has to tell
        // the two apart, and both calls in element() test pos_ against the size straight
        // afterwards.
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != stop) {
            if (s_[pos_] == '<' && stop != '<')
                err("'<' inside an attribute value");
            if (s_[pos_] == '\0')
                err("NUL byte in the document");
            if (s_[pos_] != '&') {
                out += s_[pos_];
                advance(1);
                continue;
            }
            // The distance limit makes a stray '&' fail where it stands instead of pairing with a
            // ';' far away. The longest code point still fits: in "&#x10FFFF;" the ';' is 9 bytes
            // after the '&'.
            size_t semi = s_.find(';', pos_);
            if (semi == std::string::npos || semi - pos_ > 12)
                err("unterminated entity reference");
            std::string ent = s_.substr(pos_ + 1, semi - pos_ - 1);
            if (ent == "lt")
                out += '<';
            else if (ent == "gt")
                out += '>';
            else if (ent == "amp")
                out += '&';
            else if (ent == "quot")
                out += '"';
            else if (ent == "apos")
                out += '\'';
            else if (ent.size() > 1 && ent[0] == '#') {
                bool hex = ent[1] == 'x';
                char *end = nullptr;
                unsigned long cp = std::strtoul(ent.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
                // The first test refuses trailing characters, as in "&#12a;", and the second
                // refuses a reference with no digits, as in "&#x;", where strtoul stops where it
                // started.
                if (*end || end == ent.c_str() + (hex ? 2 : 1))
                    err("bad character reference &" + ent + ";");
                appendUtf8(out, cp);
            } else
                err("unknown entity &" + ent + ";");
            advance(semi + 1 - pos_);
        }
        return out;
    }
    // One element and everything inside it; `depth` counts it and its ancestors, and is
    // bounded because each level is one more frame on the stack.
    std::unique_ptr<XmlNode> element(int depth) {
        if (depth > XML_DEPTH_MAX)
            err("elements nested more than " + std::to_string(XML_DEPTH_MAX) + " deep");
        auto node = std::make_unique<XmlNode>();
        node->line = line_;
        node->file = &file_;
        advance(1);  // '<'
        node->name = name();
        // Attributes, until "/>" returns an element without content or ">" leads on to the content
        // loop. "/>" can be tested first because neither literal is a prefix of the other.
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size())
                err("unterminated start tag <" + node->name + ">");
            if (peek("/>")) {
                advance(2);
                return node;
            }
            if (peek(">")) {
                advance(1);
                break;
            }
            std::string key = name();
            skipSpace();
            if (!peek("="))
                err("attribute " + key + " without a value");
            advance(1);
            skipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
                err("attribute " + key + " value not quoted");
            char quote = s_[pos_];
            advance(1);
            std::string value = chars(quote);
            if (pos_ >= s_.size())
                err("unterminated value of attribute " + key);
            advance(1);
            // Checked before the pair is stored, so attr(), which returns the first match, can
            // never hide a second value for the same name.
            if (node->attr(key))
                err("attribute " + key + " given twice");
            node->attrs.emplace_back(key, value);
        }
        for (;;) {
            // Text on both sides of a child or comment is joined: "a<b/>c" leaves "ac" in text and
            // b in children. Where in the text a child stood is not recorded.
            node->text += chars('<');
            // Uses the line of the start tag, since line_ is by now at the end of the document and
            // would say nothing about which element was left open.
            if (pos_ >= s_.size())
                fail(file_, node->line, "element <" + node->name + "> is never closed");
            if (peek("</")) {
                advance(2);
                std::string closing = name();
                if (closing != node->name)
                    err("</" + closing + "> closes <" + node->name + "> opened at line " + std::to_string(node->line));
                skipSpace();
                if (!peek(">"))
                    err("expected '>'");
                advance(1);
                return node;
            }
            if (peek("<!--")) {
                skipPast("-->", "comment");
            } else if (peek("<![CDATA[")) {
                // CDATA is copied as it stands: '&' and '<' have no meaning in it, and the NUL
                // test in chars() is not applied. readProperties() makes its own NUL test for this
                // reason.
                advance(9);
                size_t end = s_.find("]]>", pos_);
                if (end == std::string::npos)
                    err("unterminated CDATA section");
                node->text += s_.substr(pos_, end - pos_);
                advance(end + 3 - pos_);
            } else if (peek("<?")) {
                skipPast("?>", "processing instruction");
            } else {
                // Any other '<' has to start a child. element() consumes the '<' and then wants a
                // name, so markup of another kind, such as "<!ELEMENT", ends there with "expected
                // a name".
                node->children.push_back(element(depth + 1));
            }
        }
    }
};

// Looks at direct children only and returns the first with that name, or null when there is none.
// The node keeps ownership of the child.
const XmlNode *child(const XmlNode &node, const std::string &name) {
    for (const auto &c : node.children)
        if (c->name == name)
            return c.get();
    return nullptr;
}

// Appends to `out` in document order. A class-typed property adds no entry itself; its members are
// read with the longer prefix, so member "hp" of class property "stats" becomes "stats.hp", and
// deeper classes add further parts.
void readProperties(const XmlNode &props, const std::string &prefix, std::vector<Property> &out) {
    for (const auto &p : props.children) {
        if (p->name != "property")
            continue;
        const std::string *name = p->attr("name");
        if (!name || name->empty())
            p->error("<property> without a name");
        std::string key = prefix + *name;
        if (p->attrOr("type", "string") == "class") {
            if (const XmlNode *inner = child(*p, "properties"))
                readProperties(*inner, key + ".", out);
            continue;
        }
        // The value attribute wins even when it is empty; the element's text is used only when the
        // attribute is absent.
        std::string value = p->attr("value") ? *p->attr("value") : p->text;
        // Strings::add() ends each string with a NUL, so one inside a key or value would split it
        // in two in the written string data.
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            p->error("property " + key + " holds a NUL byte");
        // Compares full keys against all that was gathered so far, including flattened ones: a
        // plain property named "stats.hp" clashes with member "hp" of class "stats".
        for (const Property &seen : out)
            if (seen.key == key)
                p->error("property " + key + " given twice");
        out.push_back(Property{key, value});
    }
}

void readPropertiesOf(const XmlNode &node, std::vector<Property> &out) {
    if (const XmlNode *props = child(node, "properties"))
        readProperties(*props, "", out);
}

bool hasProperty(const std::vector<Property> &props, const std::string &key) {
    for (const Property &p : props)
        if (p.key == key)
            return true;
    return false;
}

// The attribute must be present and lie in 1 to 2147483647. readTileLayer() takes its width from
// here, so convertCells() can divide by it without a zero test.
unsigned int positive(const XmlNode &node, const std::string &key) {
    long long v = node.intAttr(key, true);
    if (v <= 0 || v > 0x7fffffff)
        node.error("attribute " + key + " must be a positive whole number");
    return static_cast<unsigned int>(v);
}

// Fills in what embedded and external tilesets have in common. A missing image is no fault here:
// `image` stays empty, and compile() objects only if it needs the name for a "tileset" property.
void readTilesetBody(const XmlNode &ts, Tileset &out) {
    out.tile_w = positive(ts, "tilewidth");
    out.tile_h = positive(ts, "tileheight");
    long long count = ts.intAttr("tilecount", false, 0);
    // 0 stands for an unknown count, and convertCells() then leaves out its test against the end
    // of the tileset.
    out.tilecount = count > 0 ? static_cast<unsigned int>(count) : 0;
    if (const XmlNode *image = child(ts, "image")) {
        const std::string *src = image->attr("source");
        if (!src || src->empty())
            image->error("<image> without a source");
        // Only the last path component is kept: "../img/tiles.png" becomes "tiles.png".
        out.image = std::filesystem::path(*src).filename().string();
    }
    out.where = *ts.file + ":" + std::to_string(ts.line);
}

// firstgid comes from the element in the map even when the tileset is external, as it belongs to
// the map's numbering. The rest is then read from the named document, looked up relative to the
// map's directory.
Tileset readTileset(const XmlNode &ts, const std::filesystem::path &dir, const SourceReader &read) {
    Tileset out;
    long long firstgid = ts.intAttr("firstgid", true);
    // The bound keeps firstgid clear of the four top bits, which convertCells() tests as flags in
    // a gid.
    if (firstgid <= 0 || firstgid > 0x0fffffff)
        ts.error("firstgid must be a positive whole number");
    out.firstgid = static_cast<unsigned int>(firstgid);
    if (const std::string *source = ts.attr("source")) {
        std::string path = (dir / *source).string();
        std::optional<std::string> text = read(path);
        if (!text)
            ts.error("cannot open the tileset " + path);
        // The nodes of `doc` point at `path`, so `path` must stay in scope until readTilesetBody()
        // has run.
        auto doc = XmlParser(*text, path).document();
        if (doc->name != "tileset")
            doc->error("expected a <tileset> document");
        readTilesetBody(*doc, out);
        return out;
    }
    readTilesetBody(ts, out);
    return out;
}

// Tiled keeps flip and rotation flags in the top bits of a gid. convertCells() refuses a gid with
// any of these bits set instead of masking them off, since a cell has no place for them.
constexpr uint32_t GID_FLAGS = 0xF0000000u;

// Gathers six bits per digit and emits a byte once eight are there. For "TW", digits 19 and 22
// make acc 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 is 77, the byte 'M', and 4 bits wait for
// the next digit. Bits left at the end are dropped, and a digit after the first '=' is an error.
std::vector<uint8_t> base64Bytes(const XmlNode &data) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    for (char c : data.text) {
        if (std::strchr(" \t\r\n", c))
            continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        size_t v = alphabet.find(c);
        if (v == std::string::npos || padded || c == '\0')
            data.error("layer data is not valid base64");
        // Bits already emitted are never cleared: they move up and fall off the unsigned 32-bit
        // value, and the cast to uint8_t hides those still above the current byte.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return bytes;
}

// Inflates a zlib or gzip stream of layer data, refusing it as soon as it passes `limit`
// bytes: a short stream can claim gigabytes.
std::vector<uint8_t> inflateLayer(const XmlNode &data, std::vector<uint8_t> &bytes, const std::string &compression,
                                  size_t limit) {
    z_stream z{};
    // zlib takes the expected header from the window argument: plain MAX_WBITS means a zlib
    // header, and adding 16 means gzip.
    if (inflateInit2(&z, compression == "zlib" ? MAX_WBITS : MAX_WBITS + 16) != Z_OK)
        data.error("zlib: cannot start inflating");
    z.next_in = bytes.data();
    z.avail_in = static_cast<uInt>(bytes.size());
    std::vector<uint8_t> raw;
    int rc = Z_OK;
    uint8_t chunk[16384];
    // Output is taken in chunks, so raw passes `limit` by at most one chunk before the loop ends.
    // A stream cut short makes inflate() return Z_BUF_ERROR once it can go no further, which ends
    // the loop too.
    while (rc == Z_OK && raw.size() <= limit) {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        raw.insert(raw.end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
    }
    // Comes before both tests below, because data.error() does not return and the state held by
    // zlib would otherwise not be released.
    inflateEnd(&z);
    if (raw.size() > limit)
        data.error("layer data inflates to more than the layer's " + std::to_string(limit / 4) + " cells");
    if (rc != Z_STREAM_END)
        data.error("layer data does not inflate (" + compression + ")");
    return raw;
}

// Base64 layer data, plain or compressed, as gids; `cells` bounds what it may inflate to.
std::vector<uint32_t> decodeBase64(const XmlNode &data, size_t cells) {
    std::vector<uint8_t> bytes = base64Bytes(data);
    std::vector<uint8_t> raw;
    std::string compression = data.attrOr("compression", "");
    if (compression.empty())
        raw = std::move(bytes);
    else if (compression == "zlib" || compression == "gzip")
        raw = inflateLayer(data, bytes, compression, cells * 4);
    else
        data.error("layer compression \"" + compression + "\" is not supported (use zlib, gzip or none)");
    if (raw.size() % 4)
        data.error("layer data is not a whole number of 32-bit cells");
    std::vector<uint32_t> gids(raw.size() / 4);
    // Cells are little-endian: bytes 05 01 00 00 give 5 + 256 = 261. The top byte is widened to
    // uint32_t before its shift, because shifting it as an int could reach the sign bit.
    for (size_t i = 0; i < gids.size(); i++)
        gids[i] =
            raw[4 * i] | (raw[4 * i + 1] << 8) | (raw[4 * i + 2] << 16) | (static_cast<uint32_t>(raw[4 * i + 3]) << 24);
    return gids;
}

// Reads digits, then a comma or the end, with blanks allowed around both. Empty data gives an
// empty list, which the cell count test in readTileLayer() then refuses.
std::vector<uint32_t> decodeCsv(const XmlNode &data) {
    std::vector<uint32_t> gids;
    const std::string &t = data.text;
    size_t i = 0;
    int line = data.line;
    auto skip = [&] {
        // strchr also finds the terminating NUL of its set, so without the test on t[i] a NUL byte
        // would be skipped as a blank.
        while (i < t.size() && std::strchr(" \t\r\n", t[i]) && t[i]) {
            if (t[i] == '\n')
                line++;
            i++;
        }
    };
    skip();
    while (i < t.size()) {
        size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            i++;
        if (start == i)
            fail(*data.file, line, "layer CSV data holds something other than tile numbers");
        // Too many digits for 64 bits make strtoull return its maximum, so the one range test
        // below covers that case as well.
        unsigned long long v = std::strtoull(t.substr(start, i - start).c_str(), nullptr, 10);
        if (v > 0xffffffffull)
            fail(*data.file, line, "tile number out of range in layer CSV data");
        gids.push_back(static_cast<uint32_t>(v));
        skip();
        if (i < t.size()) {
            if (t[i] != ',')
                fail(*data.file, line, "expected ',' between tile numbers");
            i++;
            skip();
            if (i >= t.size())
                fail(*data.file, line, "layer CSV data ends with ','");
        }
    }
    return gids;
}

// A cell's position follows from the order of the <tile> elements alone, so one without a gid
// still has to add its 0 for an empty cell.
std::vector<uint32_t> decodeTiles(const XmlNode &data) {
    std::vector<uint32_t> gids;
    for (const auto &c : data.children) {
        if (c->name != "tile")
            continue;
        long long gid = c->intAttr("gid", false, 0);
        if (gid < 0 || gid > 0xffffffffll)
            c->error("tile gid out of range");
        gids.push_back(static_cast<uint32_t>(gid));
    }
    return gids;
}

// The owner of a gid is the tileset with the greatest firstgid not above it, whatever order the
// tilesets are in. With firstgids 1 and 101, gid 150 belongs to the second and gid 100 to the
// first. Returns -1 when gid lies below them all.
int tilesetOf(const TiledMap &map, uint32_t gid) {
    int found = -1;
    for (size_t i = 0; i < map.tilesets.size(); i++)
        if (map.tilesets[i].firstgid <= gid && (found < 0 || map.tilesets[i].firstgid > map.tilesets[found].firstgid))
            found = static_cast<int>(i);
    return found;
}

// Turns gids into tileset indices and finds the one tileset the layer uses.
void convertCells(const TiledMap &map, const XmlNode &data, TileLayer &layer, const std::vector<uint32_t> &gids) {
    layer.cells.resize(gids.size());
    for (size_t i = 0; i < gids.size(); i++) {
        uint32_t gid = gids[i];
        std::string cell = " at cell (" + std::to_string(i % layer.w) + ", " + std::to_string(i / layer.w) + ")";
        // Tested before the tileset lookup: a flag bit makes the gid huge, and it would be matched
        // to the last tileset and reported as beyond its end.
        if (gid & GID_FLAGS)
            data.error("layer \"" + layer.name + "\": flipped or rotated tile" + cell + " cannot be stored");
        if (gid == 0) {
            layer.cells[i] = 0;
            continue;
        }
        int ts = tilesetOf(map, gid);
        if (ts < 0)
            data.error("layer \"" + layer.name + "\": tile " + std::to_string(gid) + cell + " belongs to no tileset");
        // layer.tileset stays negative until the first tile that is not empty. That tile fixes the
        // tileset, and every later one has to agree with it.
        if (layer.tileset >= 0 && layer.tileset != ts)
            data.error("layer \"" + layer.name + "\" uses tiles of two tilesets" + cell);
        layer.tileset = ts;
        // Cannot wrap, since tilesetOf() returns only tilesets whose firstgid is at most gid. Gid
        // 150 with firstgid 101 gives index 49.
        uint32_t index = gid - map.tilesets[ts].firstgid;
        if (map.tilesets[ts].tilecount && index >= map.tilesets[ts].tilecount)
            data.error("layer \"" + layer.name + "\": tile " + std::to_string(gid) + cell + " is beyond its tileset");
        if (index >= 4095)
            data.error("layer \"" + layer.name + "\": tile index " + std::to_string(index) + cell +
                       " cannot be drawn (indices 1 to 4094 only)");
        layer.cells[i] = index;
    }
}

// Checks the stated size against the limits before any cell is decoded, then holds the decoded
// data to that size. The layer joins the map only once it is complete, so the total below counts
// finished layers. The offsets passed in are the sums of the enclosing groups.
void readTileLayer(TiledMap &map, const XmlNode &node, double off_x, double off_y) {
    TileLayer layer;
    layer.name = node.attrOr("name", "");
    layer.w = positive(node, "width");
    layer.h = positive(node, "height");
    if (layer.w > LAYER_SIDE_MAX || layer.h > LAYER_SIDE_MAX)
        node.error("layer \"" + layer.name + "\" is too large (at most 65536 cells wide and high)");
    // Multiplied in 64 bits, because 65536 x 65536 is 2^32 and would become 0 in 32 bits and pass
    // the limit.
    unsigned long long cells = static_cast<unsigned long long>(layer.w) * layer.h;
    for (const TileLayer &l : map.layers)
        cells += l.cells.size();
    if (cells > CELLS_MAX)
        node.error("layer \"" + layer.name + "\" is too large (at most 16777216 cells in all layers)");
    layer.offset_x = off_x + node.numAttr("offsetx", 0);
    layer.offset_y = off_y + node.numAttr("offsety", 0);
    readPropertiesOf(node, layer.props);
    const XmlNode *data = child(node, "data");
    if (!data)
        node.error("layer \"" + layer.name + "\" has no <data>");
    if (child(*data, "chunk"))
        data->error("infinite maps (chunked layer data) are not supported; make the map finite in Tiled");
    std::string encoding = data->attrOr("encoding", "");
    std::vector<uint32_t> gids;
    if (encoding == "csv")
        gids = decodeCsv(*data);
    else if (encoding == "base64")
        gids = decodeBase64(*data, static_cast<size_t>(layer.w) * layer.h);
    else if (encoding.empty())
        gids = decodeTiles(*data);
    else
        data->error("layer encoding \"" + encoding + "\" is not supported");
    if (gids.size() != static_cast<size_t>(layer.w) * layer.h)
        data->error("layer \"" + layer.name + "\" holds " + std::to_string(gids.size()) + " cells, not " +
                    std::to_string(layer.w) + " x " + std::to_string(layer.h));
    convertCells(map, *data, layer, gids);
    map.layers.push_back(std::move(layer));
}

// Halves round away from zero: 10.5 gives 11 and -10.5 gives -11. The range test comes first
// because llround has no defined result for a value that does not fit.
long long roundCoordinate(const XmlNode &node, const std::string &key) {
    double v = node.numAttr(key, 0);
    if (std::fabs(v) > 2147483647.0)
        node.error("object " + key + " out of range");
    return std::llround(v);
}

std::string numberText(double v) {
    std::ostringstream ss;
    ss << v;
    return ss.str();
}

void readObjectGroup(TiledMap &map, const XmlNode &node, double off_x, double off_y) {
    off_x += node.numAttr("offsetx", 0);
    off_y += node.numAttr("offsety", 0);
    // Relies on readLayers() going through the document in order: map.layers holds just the tile
    // layers met so far, those inside groups included. The empty case is separate because size() -
    // 1 would wrap.
    unsigned int layer = map.layers.empty() ? 0 : static_cast<unsigned int>(map.layers.size() - 1);
    for (const auto &o : node.children) {
        if (o->name != "object")
            continue;
        Object obj;
        // Position and layer offset are rounded apart, so every object of the group is shifted by
        // the same whole number of pixels.
        obj.x = roundCoordinate(*o, "x") + std::llround(off_x);
        obj.y = roundCoordinate(*o, "y") + std::llround(off_y);
        obj.layer = layer;
        readPropertiesOf(*o, obj.props);
        // Adds a property taken from an attribute unless the value is absent or empty or the key
        // is already there. It has to run after readPropertiesOf() for the properties set in Tiled
        // to win.
        auto add = [&](const std::string &key, const std::string *value) {
            if (value && !value->empty() && !hasProperty(obj.props, key))
                obj.props.push_back(Property{key, *value});
        };
        add("name", o->attr("name"));
        add("type", o->attr("type") ? o->attr("type") : o->attr("class"));
        if (o->attr("width")) {
            std::string w = numberText(o->numAttr("width", 0));
            add("width", &w);
        }
        if (o->attr("height")) {
            std::string h = numberText(o->numAttr("height", 0));
            add("height", &h);
        }
        map.objects.push_back(std::move(obj));
    }
}

// Offsets add up on the way down: a group at 5 holding a group at 10 gives its layers 15 plus
// their own offset. The recursion follows the element nesting, which the parser has already
// bounded. Elements with other names are passed over.
void readLayers(TiledMap &map, const XmlNode &parent, double off_x, double off_y) {
    for (const auto &c : parent.children) {
        if (c->name == "layer")
            readTileLayer(map, *c, off_x, off_y);
        else if (c->name == "objectgroup")
            readObjectGroup(map, *c, off_x, off_y);
        else if (c->name == "group")
            readLayers(map, *c, off_x + c->numAttr("offsetx", 0), off_y + c->numAttr("offsety", 0));
    }
}

// ---- the KLMZ writer ----------------------------------------------------------------

constexpr uint32_t KLMZ_MAGIC = 0xFF00E00Eu;
constexpr uint32_t KLMZ_ORTHOGONAL = 0x55555555u;
constexpr uint32_t KLMZ_ISOMETRIC = 0x55555566u;

// Narrows a size to a 32-bit word, and throws without a line number as no single source line is to
// blame. The limit of 2^31 - 1 also keeps string offsets apart from the end marker 0xffffffff in
// the property lists.
uint32_t checked(size_t n, const char *what) {
    if (n > 0x7fffffffu)
        throw SourceError{std::string(what) + " too large for a KLMZ map"};
    return static_cast<uint32_t>(n);
}

// String data shared by all property lists, each distinct string stored once.
struct Strings {
    std::string data;
    std::map<std::string, uint32_t> at;
    // Returns the offset of s in data, taken before s is appended. Adding "name", "player" and
    // "name" again gives 0, 5 and 0, with 12 bytes stored. An empty string takes one NUL byte of
    // its own.
    uint32_t add(const std::string &s) {
        auto it = at.find(s);
        if (it != at.end())
            return it->second;
        uint32_t pos = checked(data.size(), "string data");
        data += s;
        data += '\0';
        at.emplace(s, pos);
        return pos;
    }
};

struct Refs {
    Strings strings;
    std::string table;
    // Counts the pairs in table, end markers included, so table is 8 * count bytes long. List
    // references are indices of pairs, not byte offsets.
    uint32_t count = 0;
    // Appends one property list and its end marker; returns the index of its first entry.
    uint32_t addList(const std::vector<Property> &props) {
        // Two properties added to an empty table give first = 0 and leave count at 3, so the next
        // list starts at 3. An empty list still writes its end marker and so has a valid
        // reference.
        uint32_t first = count;
        for (const Property &p : props) {
            putWord(table, strings.add(p.key));
            putWord(table, strings.add(p.value));
            count++;
        }
        putWord(table, 0xffffffffu);
        putWord(table, 0xffffffffu);
        count++;
        return first;
    }
};

// The loader takes offsets of at most 2^28 pixels either way.
int32_t pixelOffset(double v) {
    if (std::fabs(v) > 268435456.0)
        throw SourceError{"layer offset out of range"};
    // Within this range the result also fits when compile() negates it.
    return static_cast<int32_t>(std::llround(v));
}

// The loader's limits on tiles: at most 4096 pixels a side, and on an isometric map at
// most 16 rows (of the map's tile height) tall.
void checkTileSize(const TiledMap &map, const TileLayer &l, uint32_t tile_w, uint32_t tile_h) {
    if (tile_w > TILE_SIDE_MAX || tile_h > TILE_SIDE_MAX)
        throw SourceError{"layer \"" + l.name + "\": tiles larger than 4096 pixels cannot be stored"};
    // Must hold before compile() casts the row height to int32_t for the layer's offset field.
    if (map.isometric && map.tile_h > TILE_SIDE_MAX)
        throw SourceError{"an isometric map's tile height is at most 4096 pixels"};
    // With a map tile height of 32, tiles up to 512 pixels tall pass.
    if (map.isometric && tile_h > static_cast<unsigned long long>(map.tile_h) * ISO_ROWS_MAX)
        throw SourceError{"layer \"" + l.name +
                          "\": tiles taller than 16 times the map's tile height cannot be stored"};
}

}  // namespace

// Builds the map in the order its parts depend on each other and reports the first fault found.
// Each error about the map element itself names the line of its start tag.
TiledMap readMap(const std::string &text, const std::string &path, const SourceReader &read) {
    auto doc = XmlParser(text, path).document();
    if (doc->name != "map")
        doc->error("expected a <map> document");
    TiledMap map;
    std::string orientation = doc->attrOr("orientation", "");
    if (orientation == "isometric")
        map.isometric = true;
    else if (orientation != "orthogonal")
        doc->error("orientation \"" + orientation + "\" is not supported (orthogonal or isometric)");
    if (doc->attrOr("infinite", "0") != "0")
        doc->error("infinite maps are not supported; make the map finite in Tiled");
    map.tile_w = positive(*doc, "tilewidth");
    map.tile_h = positive(*doc, "tileheight");
    readPropertiesOf(*doc, map.props);
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // All tilesets are read before any layer, because convertCells() needs the complete list to
    // find the owner of a gid.
    for (const auto &c : doc->children)
        if (c->name == "tileset")
            map.tilesets.push_back(readTileset(*c, dir, read));
    readLayers(map, *doc, 0, 0);
    if (map.layers.empty())
        doc->error("the map has no tile layer");
    if (map.layers.size() > LAYERS_MAX)
        doc->error("the map has more than 64 tile layers");
    return map;
}

// Fills the string data and property lists while it builds the layer and object tables, then
// writes header, tables and cell blocks. It adds the derived "tileset" and "name" properties to
// the map it is given; the hasProperty() tests keep a second call from adding them twice.
std::string compile(TiledMap &map) {
    // The map's tileset: the one the first tile layer with tiles uses.
    int map_ts = -1;
    for (const TileLayer &l : map.layers)
        if (l.tileset >= 0) {
            map_ts = l.tileset;
            break;
        }
    // When no layer has tiles the first tileset stands in. map_ts stays -1 only for a map without
    // tilesets, which gets no "tileset" property here and uses the map's own tile size.
    if (map_ts < 0 && !map.tilesets.empty())
        map_ts = 0;
    if (map_ts >= 0 && !hasProperty(map.props, "tileset")) {
        if (map.tilesets[map_ts].image.empty())
            throw SourceError{map.tilesets[map_ts].where + ": the tileset has no single image"};
        map.props.push_back(Property{"tileset", map.tilesets[map_ts].image});
    }
    Refs refs;
    // The map's own list goes in first, after its "tileset" property has been settled; addList()
    // copies the list as it is at the time of the call.
    uint32_t main_ref = refs.addList(map.props);

    std::string layer_table;
    std::vector<std::string> blocks;
    for (TileLayer &l : map.layers) {
        // A layer without tiles falls back to the map's tileset and so takes that tileset's tile
        // size below.
        int ts = l.tileset >= 0 ? l.tileset : map_ts;
        if (l.tileset >= 0 && l.tileset != map_ts && !hasProperty(l.props, "tileset")) {
            if (map.tilesets[ts].image.empty())
                throw SourceError{map.tilesets[ts].where + ": the tileset has no single image"};
            l.props.push_back(Property{"tileset", map.tilesets[ts].image});
        }
        if (!l.name.empty() && !hasProperty(l.props, "name"))
            l.props.push_back(Property{"name", l.name});
        uint32_t prop_ref = refs.addList(l.props);
        std::string cells;
        cells.reserve(l.cells.size() * 4);
        for (uint32_t c : l.cells)
            putWord(cells, c);
        // Cell blocks are held back because they follow all the tables in the file, while their
        // compressed sizes are needed now for the layer records.
        blocks.push_back(deflate(cells));
        uint32_t tile_w = ts >= 0 ? map.tilesets[ts].tile_w : map.tile_w;
        uint32_t tile_h = ts >= 0 ? map.tilesets[ts].tile_h : map.tile_h;
        checkTileSize(map, l, tile_w, tile_h);
        // This field has two meanings: the row height on an isometric map, the negated horizontal
        // offset otherwise. A layer moved 24 pixels right in Tiled is stored as -24. The
        // horizontal offset of an isometric layer is not written.
        int32_t off_x = map.isometric ? static_cast<int32_t>(map.tile_h) : -pixelOffset(l.offset_x);
        int32_t off_y = -pixelOffset(l.offset_y);
        // Each layer record is eight words in this fixed order. The compressed size in it lets a
        // reader step from one cell block to the next, as no positions are stored.
        putWord(layer_table, l.w);
        putWord(layer_table, l.h);
        putWord(layer_table, static_cast<uint32_t>(off_x));
        putWord(layer_table, static_cast<uint32_t>(off_y));
        putWord(layer_table, checked(blocks.back().size(), "layer"));
        putWord(layer_table, prop_ref);
        putWord(layer_table, tile_w);
        putWord(layer_table, tile_h);
    }
    std::string object_table;
    for (const Object &o : map.objects) {
        uint32_t ref = refs.addList(o.props);
        putWord(object_table, static_cast<uint32_t>(o.x));
        putWord(object_table, static_cast<uint32_t>(o.y));
        putWord(object_table, o.layer);
        putWord(object_table, ref);
    }
    // The loader takes no block of more than 16 MiB.
    for (size_t block : {refs.strings.data.size(), refs.table.size(), object_table.size(), layer_table.size()})
        if (block > BLOCK_MAX)
            throw SourceError{"the map's strings, property lists, objects or layers take more than 16 MiB"};
    // Compression has to wait until the object loop is done, since its addList() calls still add
    // to the strings and the lists.
    std::string zstrings = deflate(refs.strings.data);
    std::string zrefs = deflate(refs.table);
    std::string zobjects = deflate(object_table);
    std::string zlayers = deflate(layer_table);

    std::string out;
    // The header is twelve words. Strings and property lists are described by plain and compressed
    // size, layers and objects by record count and compressed size.
    putWord(out, KLMZ_MAGIC);
    putWord(out, map.isometric ? KLMZ_ISOMETRIC : KLMZ_ORTHOGONAL);
    putWord(out, checked(refs.strings.data.size(), "string data"));
    putWord(out, checked(zstrings.size(), "string data"));
    putWord(out, checked(refs.table.size(), "property lists"));
    putWord(out, checked(zrefs.size(), "property lists"));
    putWord(out, checked(map.layers.size(), "layer count"));
    putWord(out, checked(zlayers.size(), "layer table"));
    putWord(out, checked(map.objects.size(), "object count"));
    putWord(out, checked(zobjects.size(), "object table"));
    putWord(out, refs.count);
    putWord(out, main_ref);
    // The order here differs from the header, which describes layers before objects. A reader
    // finds each part by adding up the compressed sizes before it, so moving one of these lines
    // changes the format.
    out += zstrings;
    out += zrefs;
    out += zobjects;
    out += zlayers;
    // Blocks follow in the order of the layer records, which is what ties each one to its layer.
    for (const std::string &b : blocks)
        out += b;
    return out;
}

}  // namespace tmxsource
