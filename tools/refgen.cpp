// refgen: makes the library's reference (docs/reference.md) from the public header, so the
// two never drift apart. The header's family headings become sections, the plain comments
// under them the sections' text, type blocks are shown as they stand, and every function gets
// its doc comment, its one-line declaration and its trailing failure comment as "Result".
// A function without a doc comment or with an argument left undescribed is an error.
//
//   refgen <header> <reference.md>          writes the reference
//   refgen --check <header> <reference.md>  fails when the reference is not what it would write
#include "output_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed last by check(), after the details of a mismatch, so a failed --check ends with the
// command to run.
const char regenerate_hint[] =
    "regenerate it with: cmake --build <build dir> --target reference (or tools/refgen <header> <reference>)";

struct Param {
    std::string name, text;
};

// Filled in three steps that function() runs in this order: the loop over the declaration's lines
// gives `failure`, readDeclaration() gives `name`, `ret` and `declared`, and readDoc() gives
// `paragraphs`, `params` and `returns`. checkParams() then holds `params` against `declared`.
struct Function {
    std::string name, ret, declaration, failure;  // failure: the trailing comment
    std::vector<std::string> paragraphs;          // the first is the summary
    std::vector<Param> params;                    // as documented, in the comment's order
    std::vector<std::string> declared;            // parameter names as declared
    std::string returns;
    int line = 0;
};

// One item of a section, in header order: prose, a type block or a function.
struct Item {
    // `kind` tells which of the other fields mean anything. The parser builds items by position,
    // Item{kind, text, code, fn}, so the order of these four fields must stay.
    enum Kind { PROSE, CODE, FUNCTION } kind;
    std::vector<std::string> text;  // prose paragraphs, or a code block's comment paragraphs
    std::vector<std::string> code;  // code lines
    Function fn;
};

struct Section {
    std::string title;
    std::vector<Item> items;
};

// Errors are gathered here instead of ending the run at the first, so one run reports all it
// finds; main() writes no reference while the list has an entry.
struct Document {
    std::vector<std::string> preface;
    std::vector<Section> sections;
    std::vector<std::string> errors;
};

// Only spaces and tabs are cut. A blank string needs its own return, because substr() throws when
// it is given npos as the start.
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// compare() clips the count to the length of `s`, so a string shorter than the prefix is simply no
// match.
bool startsWith(const std::string &s, const char *prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Tidies a declaration that function() joined from several lines: " int kl_x( int a,  int b );"
// becomes "int kl_x(int a, int b);". Tabs inside the text are left alone.
std::string collapseSpaces(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '('))
            continue;
        // Runs of spaces are already down to one at this point, so removing a single space before
        // ")" is enough.
        if (c == ')' && !out.empty() && out.back() == ' ')
            out.pop_back();
        out += c;
    }
    return trim(out);
}

// The text lines of a comment, without its delimiters and the leading " * " of each line.
std::vector<std::string> commentLines(const std::vector<std::string> &raw) {
    std::vector<std::string> out;
    for (size_t i = 0; i < raw.size(); i++) {
        std::string l = raw[i];
        // The first line must hold the opener. Three characters go for a doc comment and two for a
        // plain one, and anything before the opener goes with them.
        if (i == 0)
            l = l.substr(l.find("/*") + (startsWith(trim(l), "/**") ? 3 : 2));
        // Only the last line loses a closer. For a one-line comment that is the same line that has
        // just lost its opener.
        size_t end = l.rfind("*/");
        if (i + 1 == raw.size() && end != std::string::npos)
            l = l.substr(0, end);
        std::string t = trim(l);
        // The first line is left out because a star there, after the opener, is text and not the
        // border of the comment.
        if (i > 0 && startsWith(t, "*"))
            t = t.substr(1);
        // Just one space goes after the star, so deeper indentation survives: " *   kl_x();" gives
        // "  kl_x();".
        if (!t.empty() && t[0] == ' ')
            t = t.substr(1);
        size_t last = t.find_last_not_of(" \t");
        out.push_back(last == std::string::npos ? "" : t.substr(0, last + 1));
    }
    // Delimiters on lines of their own leave empty strings at both ends; without these loops a doc
    // comment would start and end with blank lines.
    while (!out.empty() && out.front().empty())
        out.erase(out.begin());
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// Lines split into paragraphs at empty lines, each paragraph's lines kept as written.
std::vector<std::string> paragraphs(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    std::string cur;
    for (const std::string &l : lines) {
        // Several empty lines in a row end a paragraph once, so no empty paragraph comes out.
        if (l.empty()) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += cur.empty() ? l : "\n" + l;
    }
    // The last paragraph has no empty line after it and must be added here.
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// Splits a doc comment into its prose and its @param / @return tags; a tag runs on to the
// next tag, an empty line or the comment's end, its lines joined with spaces.
void readDoc(const std::vector<std::string> &lines, Function &fn, std::vector<std::string> &errors) {
    // `fn.name` must be set before this runs, since the errors below begin with it; function()
    // reads the declaration first for that reason.
    std::vector<std::string> prose;
    std::string *tag = nullptr;
    for (const std::string &l : lines) {
        if (startsWith(l, "@param")) {
            std::string rest = trim(l.substr(6));
            // "@param dir the folder" splits into the name "dir" and the text "the folder". With
            // no blank after the name, the text starts empty and may follow on the next line.
            size_t sp = rest.find_first_of(" \t");
            Param p{trim(rest.substr(0, sp)), sp == std::string::npos ? "" : trim(rest.substr(sp))};
            fn.params.push_back(p);
            // push_back() may move the elements of `params`, so a pointer from an earlier round
            // can dangle; it is set anew after every push.
            tag = &fn.params.back().text;
        } else if (startsWith(l, "@return")) {
            if (!fn.returns.empty())
                errors.push_back(fn.name + ": more than one @return");
            fn.returns = trim(l.substr(7));
            tag = &fn.returns;
        } else if (startsWith(l, "@")) {
            errors.push_back(fn.name + ": unknown tag: " + l);
        } else if (tag && !l.empty()) {
            if (!tag->empty())
                *tag += ' ';
            *tag += trim(l);
        } else {
            // An empty line ends the tag and also goes into the prose, where it separates
            // paragraphs. Text after the tags therefore becomes a paragraph of its own.
            tag = nullptr;
            prose.push_back(l);
        }
    }
    fn.paragraphs = paragraphs(prose);
}

// Walks back from `end`, which is one past the last character looked at. The result is empty when
// the character just before `end` cannot belong to an identifier, so a parameter has to end in its
// name.
std::string identifierBefore(const std::string &s, size_t end) {
    size_t b = end;
    while (b > 0 && (std::isalnum(static_cast<unsigned char>(s[b - 1])) || s[b - 1] == '_'))
        b--;
    return s.substr(b, end - b);
}

// The declaration's name, return type and parameter names. Parameters are "type name", so a
// name is the last identifier of its part; "void" alone means none.
bool readDeclaration(Function &fn, const std::string &decl) {
    size_t open = decl.find('(');
    // The last ")" before the first ";" must exist and stand after the "("; without a ";" the
    // whole text is searched.
    size_t close = decl.rfind(')', decl.find(';'));
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    // Steps over spaces between the name and its parenthesis. For "const char *kl_x(int a);" the
    // name is then "kl_x" and the return type, all that stands before it, is "const char *".
    size_t name_end = open;
    while (name_end > 0 && decl[name_end - 1] == ' ')
        name_end--;
    fn.name = identifierBefore(decl, name_end);
    fn.ret = trim(decl.substr(0, name_end - fn.name.size()));
    std::string list = decl.substr(open + 1);
    list = list.substr(0, list.find(')'));
    // Both "(void)" and "()" leave `declared` empty, so checkParams() asks for no @param.
    if (trim(list) == "void" || trim(list).empty())
        return !fn.name.empty();
    std::stringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::string p = trim(part);
        fn.declared.push_back(identifierBefore(p, p.size()));
    }
    return !fn.name.empty();
}

// Expects a trimmed line. Only the first line of a declaration has to pass, with its "(" on it;
// function() collects the rest up to the ";". What is refused here is shown as type code or held
// as a preprocessor line.
bool isFunctionStart(const std::string &t) {
    if (t.empty() || t[0] == '#' || startsWith(t, "typedef") || startsWith(t, "struct") || startsWith(t, "enum") ||
        startsWith(t, "/*") || t[0] == '}' || t[0] == '{')
        return false;
    // The "=" in a line such as "static const int n = (3);" comes before the parenthesis and makes
    // the loop below refuse it.
    size_t open = t.find('(');
    if (open == std::string::npos)
        return false;
    // "type name(" with nothing but identifiers, spaces and stars before the parenthesis.
    for (size_t i = 0; i < open; i++) {
        char c = t[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != '*')
            return false;
    }
    return true;
}

// Checks both ways: each @param must name a declared parameter, and each declared parameter must
// have a @param. `documented` serves twice, as a failed insert shows a duplicate and a missing
// name shows an undescribed argument.
void checkParams(Function &fn, std::vector<std::string> &errors) {
    std::set<std::string> documented;
    for (const Param &p : fn.params) {
        bool declared = false;
        for (const std::string &d : fn.declared)
            declared = declared || d == p.name;
        if (!declared)
            errors.push_back(fn.name + ": @param " + p.name + " names no parameter");
        else if (p.text.empty())
            errors.push_back(fn.name + ": @param " + p.name + " says nothing");
        if (!documented.insert(p.name).second)
            errors.push_back(fn.name + ": @param " + p.name + " given twice");
    }
    for (const std::string &d : fn.declared)
        if (!documented.count(d))
            errors.push_back(fn.name + ": argument " + d + " is not described (@param " + d + " ...)");
    if (fn.failure.empty())
        errors.push_back(fn.name + ": no trailing comment naming the failure result");
    if (fn.paragraphs.empty())
        errors.push_back(fn.name + ": the doc comment says nothing about what it does");
}

// Reads the whole header. Everything before the first family heading is skipped but for
// the header's opening comment, which becomes the reference's preface.
class Parser {
public:
    // Keeps a reference to `lines`, not a copy, so the vector must outlive the parser. The members
    // gather state as lines are read, so one parser serves for one call of parse().
    explicit Parser(const std::vector<std::string> &lines) : lines_(lines) {}

    Document parse() {
        size_t i = 0;
        while (i < lines_.size() && !startsWith(trim(lines_[i]), "/*"))
            i++;
        // readComment() moves `i` to the comment's last line, and the search for the first heading
        // goes on from there.
        if (i < lines_.size())
            doc_.preface = paragraphs(commentLines(readComment(i)));
        for (; i < lines_.size(); i++)
            if (isHeading(trim(lines_[i])))
                break;
        // step() returns the index of the next unread line, which lets a comment or a declaration
        // use up several lines at once. It begins on a heading, so a section exists before any
        // item is added.
        while (i < lines_.size() && !done_)
            i = step(i);
        closeCode();
        return doc_;
    }

private:
    static bool isHeading(const std::string &t) { return startsWith(t, "/* ----"); }

    // The comment starting at line i; i is left on its last line.
    std::vector<std::string> readComment(size_t &i) {
        std::vector<std::string> raw;
        for (; i < lines_.size(); i++) {
            raw.push_back(lines_[i]);
            if (lines_[i].find("*/", raw.size() == 1 ? lines_[i].find("/*") + 2 : 0) != std::string::npos)
                break;
        }
        return raw;
    }

    // `i` counts from 0, the message from 1 as editors do.
    void error(size_t i, const std::string &what) {
        doc_.errors.push_back("line " + std::to_string(i + 1) + ": " + what);
    }

    Section &section() { return doc_.sections.back(); }

    // The next code line will open a new block. Preprocessor lines still held back had no code
    // line after them and are dropped, so such lines reach the reference only as part of a type
    // block.
    void closeCode() {
        code_open_ = false;
        pending_pre_.clear();
    }

    // A plain comment waiting for what follows it: code takes it, a blank line makes it prose.
    void flushComment(size_t i, bool as_prose) {
        if (pending_comment_.empty())
            return;
        if (as_prose) {
            // Prose may stand only at the head of a section, before its first type block or
            // function. A later one is reported but still added, so the parse goes on as usual.
            bool intro =
                section().items.empty() || (section().items.size() >= 1 && section().items.back().kind == Item::PROSE);
            if (!intro)
                error(i, "a comment between declarations belongs in the section's opening comment or a doc comment");
            section().items.push_back(Item{Item::PROSE, paragraphs(pending_comment_), {}, {}});
        }
        pending_comment_.clear();
    }

    // Handles one construct and returns the line after it. The order of the tests matters: the end
    // marker, headings and doc comments all begin like a plain comment and must be tried before
    // it, and whatever no test claims is type code.
    size_t step(size_t i) {
        const std::string &line = lines_[i];
        std::string t = trim(line);
        if (t == "/* clang-format on */") {
            flushComment(i, true);
            done_ = true;
            return i + 1;
        }
        if (t.empty()) {
            flushComment(i, true);
            // A blank line inside braces does not end the block, so a struct with gaps stays in
            // one piece; the blank line itself is not copied.
            if (depth_ == 0)
                closeCode();
            return i + 1;
        }
        if (isHeading(t)) {
            flushComment(i, true);
            closeCode();
            std::string title = trim(t.substr(7));
            while (!title.empty() &&
                   (title.back() == '/' || title.back() == '*' || title.back() == '-' || title.back() == ' '))
                title.pop_back();
            title = trim(title);
            if (!title.empty())
                title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            doc_.sections.push_back(Section{title, {}});
            return i + 1;
        }
        if (doc_.sections.empty())
            return i + 1;
        if (startsWith(t, "/**")) {
            flushComment(i, true);
            // readComment() moves `i`, so the first line is kept for the error that code() may
            // report. The doc comment then waits, across blank lines too, until a function or a
            // code line takes it up.
            size_t start = i;
            pending_doc_ = commentLines(readComment(i));
            pending_doc_line_ = start;
            return i + 1;
        }
        // Inside braces a plain comment belongs to the type and falls through to code(), which
        // copies it as it stands.
        if (startsWith(t, "/*") && depth_ == 0) {
            flushComment(i, true);
            pending_comment_ = commentLines(readComment(i));
            return i + 1;
        }
        if (depth_ == 0 && isFunctionStart(t))
            return function(i);
        // Held back until it is known what follows: a code line takes these lines into its block,
        // a blank line or a function drops them. Within an open block they are ordinary code
        // lines.
        if (depth_ == 0 && t[0] == '#' && !code_open_) {
            pending_pre_.push_back(line);
            return i + 1;
        }
        code(i, line);
        return i + 1;
    }

    void code(size_t i, const std::string &line) {
        if (!pending_doc_.empty()) {
            error(pending_doc_line_, "a doc comment (/**) stands above something that is not a function");
            pending_doc_.clear();
        }
        if (!code_open_) {
            // The plain comment right above becomes the block's text, and the held preprocessor
            // lines become its first code lines.
            Item item{Item::CODE, paragraphs(pending_comment_), {}, {}};
            pending_comment_.clear();
            item.code = pending_pre_;
            pending_pre_.clear();
            section().items.push_back(item);
            code_open_ = true;
        }
        section().items.back().code.push_back(line);
        // The depth tells step() when it is outside a type again and may look for comments and
        // functions. Every brace counts, even one in a comment, so they have to balance.
        for (char c : line) {
            if (c == '{')
                depth_++;
            if (c == '}')
                depth_--;
        }
        (void)i;
    }

    size_t function(size_t i) {
        if (!pending_comment_.empty()) {
            error(i, "a plain comment (/*) stands right above a function: make it part of its doc comment (/**)");
            pending_comment_.clear();
        }
        closeCode();
        Function fn;
        // Taken before the loop moves `i`, so that an unreadable declaration is reported at its
        // first line.
        fn.line = static_cast<int>(i + 1);
        std::string decl;
        for (; i < lines_.size(); i++) {
            std::string l = lines_[i];
            size_t c = l.find("/*");
            if (c != std::string::npos) {
                size_t e = l.find("*/", c);
                if (l.find(';') < c)
                    fn.failure = trim(l.substr(c + 2, e == std::string::npos ? std::string::npos : e - c - 2));
                // The line is cut from the comment on, so no part of the declaration may follow a
                // comment on the same line.
                l = l.substr(0, c);
            }
            decl += ' ';
            decl += trim(l);
            if (l.find(';') != std::string::npos)
                break;
        }
        fn.declaration = collapseSpaces(decl);
        if (!readDeclaration(fn, fn.declaration))
            error(static_cast<size_t>(fn.line - 1), "cannot read this declaration");
        if (pending_doc_.empty())
            doc_.errors.push_back(fn.name + ": no doc comment (/** ... */) above its declaration");
        readDoc(pending_doc_, fn, doc_.errors);
        pending_doc_.clear();
        checkParams(fn, doc_.errors);
        // Added even when errors were found, so check() still counts the function as declared and
        // does not call its entry in the reference superfluous.
        Item item{Item::FUNCTION, {}, {}, fn};
        section().items.push_back(item);
        return i + 1;
    }

    const std::vector<std::string> &lines_;
    Document doc_;
    // Text read but not yet placed: a doc comment for the next function, a plain comment for the
    // next block or for prose, and preprocessor lines for the next block.
    std::vector<std::string> pending_doc_, pending_comment_, pending_pre_;
    size_t pending_doc_line_ = 0;
    bool code_open_ = false, done_ = false;
    int depth_ = 0;
};

// Marks names and paths as code for Markdown: a word holding '_' or '<', or starting with
// '$', outside a code span gets backticks (leading "(" and trailing punctuation stay out), so
// kl_x_free shows as written and <dir name> is not taken for an HTML tag.
std::string markCode(const std::string &text) {
    std::string out, word;
    bool in_span = false;
    // Called at each blank and once at the end, with `word` holding the characters since the last
    // blank. Each path through it leaves `word` empty.
    auto flush = [&]() {
        if (word.empty())
            return;
        size_t ticks = static_cast<size_t>(std::count(word.begin(), word.end(), '`'));
        if (in_span || ticks > 0) {
            out += word;
            // An odd number of backticks opens or closes a span that runs over several words: in
            // "`a b`" the first word turns `in_span` on and the second turns it off. Both are
            // copied unchanged.
            if (ticks % 2)
                in_span = !in_span;
            word.clear();
            return;
        }
        size_t b = word.find_first_not_of("(\"");
        size_t e = word.find_last_not_of(",.;:)\"");
        // Words of punctuation alone, such as "..." or "(,", have no core and are copied as they
        // are.
        if (b == std::string::npos || e == std::string::npos || e < b) {
            out += word;
            word.clear();
            return;
        }
        std::string core = word.substr(b, e - b + 1);
        bool code = core.find('_') != std::string::npos || core.find('<') != std::string::npos || core[0] == '$';
        // For "(kl_x_free)," the core is "kl_x_free" and the result "(`kl_x_free`),".
        out += code ? word.substr(0, b) + "`" + core + "`" + word.substr(e + 1) : word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

std::string capitalised(std::string s) {
    if (!s.empty())
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// Closes a text with a full stop unless it already ends in one, in a parenthesis or in a quote.
// Empty text stays empty, so no lone stop is printed.
std::string sentence(const std::string &s) {
    if (s.empty() || s.back() == '.' || s.back() == ')' || s.back() == '"')
        return s;
    return s + ".";
}

void renderFunction(std::ostringstream &out, const Function &fn) {
    out << "### `" << fn.name << "`\n\n```c\n" << fn.declaration << "\n```\n\n";
    // main() renders before it gives up on errors, so a function without a doc comment can get
    // here and has no first paragraph to show.
    if (!fn.paragraphs.empty())
        out << markCode(fn.paragraphs[0]) << "\n\n";
    if (fn.params.empty()) {
        out << "- Arguments: none.\n";
    } else {
        out << "- Arguments:\n";
        for (const Param &p : fn.params)
            out << "  - `" << p.name << "`: " << markCode(sentence(p.text)) << "\n";
    }
    // The failure text comes first and the @return text after it, as in "`int`; -1 on error. The
    // number of items."
    out << "- Result: `" << fn.ret << "`; " << markCode(sentence(fn.failure));
    if (!fn.returns.empty())
        out << " " << markCode(sentence(capitalised(fn.returns)));
    out << "\n\n";
    for (size_t i = 1; i < fn.paragraphs.size(); i++)
        out << markCode(fn.paragraphs[i]) << "\n\n";
}

std::string render(const Document &doc) {
    std::ostringstream out;
    out << "# rididoda reference\n\n"
        << "<!-- Made by tools/refgen from kelvo/include/rididoda.h: edit the header's comments, then\n"
        << "     cmake --build <build dir> --target reference -->\n\n"
        << "Every function the public header `rididoda.h` exports, grouped by family in the header's order,\n"
        << "with the types each family uses. Each entry gives the declaration, what the call does, what\n"
        << "each argument means, and the result, its failure result first.\n\n";
    for (const std::string &p : doc.preface)
        out << markCode(p) << "\n\n";
    for (const Section &s : doc.sections) {
        out << "## " << s.title << "\n\n";
        // One heading covers all type blocks of a section, printed at the first of them.
        bool types_heading = false;
        for (const Item &item : s.items) {
            if (item.kind == Item::PROSE) {
                for (const std::string &p : item.text)
                    out << markCode(p) << "\n\n";
            } else if (item.kind == Item::CODE) {
                if (!types_heading)
                    out << "### Types and constants\n\n";
                types_heading = true;
                for (const std::string &p : item.text)
                    out << markCode(p) << "\n\n";
                out << "```c\n";
                for (const std::string &l : item.code)
                    out << l << "\n";
                out << "```\n\n";
            } else {
                renderFunction(out, item.fn);
            }
        }
    }
    std::string text = out.str();
    // Every part above ends with an empty line; this leaves a single newline at the end of the
    // file.
    while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        text.pop_back();
    return text;
}

// Gives the text both ways: `lines` for parsing and `whole`, unchanged thanks to binary mode, for
// the exact comparison in check(). Lines are appended, so the vector should come in empty. An
// empty file is no failure and yields no lines.
bool readLines(const std::string &path, std::vector<std::string> &lines, std::string &whole) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    whole = all.str();
    std::istringstream split(whole);
    std::string line;
    while (std::getline(split, line))
        lines.push_back(line);
    return true;
}

// The names of the reference's function entries ("### `kl_x`").
std::set<std::string> entries(const std::vector<std::string> &lines) {
    std::set<std::string> out;
    // The prefix has five characters and the closing backtick is one more, hence the 6: "###
    // `kl_x`" has ten, and the four from position 5 are the name. The types heading has no
    // backtick and is passed over.
    for (const std::string &l : lines)
        if (startsWith(l, "### `") && l.size() > 6 && l.back() == '`')
            out.insert(l.substr(5, l.size() - 6));
    return out;
}

// Compares names first, so that a missing or left-over entry is reported by its name, and then the
// full text, where only the first differing line is shown because later ones often just follow
// from it.
int check(const Document &doc, const std::string &made, const std::string &ref_path) {
    std::vector<std::string> ref_lines;
    std::string ref;
    if (!readLines(ref_path, ref_lines, ref)) {
        std::cerr << "refgen: cannot read " << ref_path << "\n";
        return 1;
    }
    int failures = 0;
    std::set<std::string> declared;
    for (const Section &s : doc.sections)
        for (const Item &item : s.items)
            if (item.kind == Item::FUNCTION)
                declared.insert(item.fn.name);
    std::set<std::string> listed = entries(ref_lines);
    for (const std::string &name : declared)
        if (!listed.count(name)) {
            std::cerr << ref_path << ": no entry for " << name << ", which the header declares\n";
            failures++;
        }
    for (const std::string &name : listed)
        if (!declared.count(name)) {
            std::cerr << ref_path << ": an entry for " << name << ", which the header does not declare\n";
            failures++;
        }
    if (made != ref) {
        std::istringstream a(ref), b(made);
        std::string la, lb;
        int n = 1;
        while (true) {
            // Both streams are read in every round, even when one has ended, so the shorter text
            // shows as "(end of file)" against the other's next line.
            bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
            // Reached without a difference when the texts differ only in the newline at the very
            // end; the failure is still counted below.
            if (!ga && !gb)
                break;
            if (!ga || !gb || la != lb) {
                std::cerr << ref_path << ":" << n << ": differs from what the header makes\n"
                          << "  committed: " << (ga ? la : "(end of file)") << "\n"
                          << "  from header: " << (gb ? lb : "(end of file)") << "\n";
                break;
            }
            n++;
        }
        failures++;
    }
    if (failures)
        std::cerr << "refgen: " << ref_path << " is out of date; " << regenerate_hint << "\n";
    return failures ? 1 : 0;
}

}  // namespace

// Exits with 2 for wrong usage, 1 when a file cannot be read or written, the header has errors or
// the check fails, and 0 otherwise.
int main(int argc, char **argv) {
    bool checking = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !checking) {
        std::cerr << "usage: refgen [--check] <header> <reference.md>\n";
        return 2;
    }
    const std::string header = argv[checking ? 2 : 1], reference = argv[checking ? 3 : 2];
    std::vector<std::string> lines;
    std::string whole;
    if (!readLines(header, lines, whole)) {
        std::cerr << "refgen: cannot read " << header << "\n";
        return 1;
    }
    Document doc = Parser(lines).parse();
    if (doc.sections.empty())
        doc.errors.push_back("no family heading (/* ---- name ---- */) found");
    for (const std::string &e : doc.errors)
        std::cerr << header << ": " << e << "\n";
    std::string made = render(doc);
    // check() stands first in the condition so that it runs, and prints its findings, even when
    // the header already has errors; either is enough to fail.
    if (checking)
        return check(doc, made, reference) || !doc.errors.empty() ? 1 : 0;
    // Leaves before anything is written, so a header with errors does not touch the existing
    // reference.
    if (!doc.errors.empty())
        return 1;
    std::string why = output::replace(reference, made);
    if (!why.empty()) {
        std::cerr << "refgen: cannot write " << reference << ": " << why << "\n";
        return 1;
    }
    return 0;
}
