// The reference generator against the header it documents: the committed reference is what
// the header makes, every exported function has an entry and every argument a description;
// and, on small headers of its own, that refgen refuses what would leave a reader without an
// answer (an undescribed argument, a function without a doc comment, a stale reference).
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::buildDir;
using testsupport::readFile;
using testsupport::sourceDir;
using testsupport::tempDir;
using testsupport::writeFile;

// Runs the built generator and hands back its exit status and output. Two paths alone make it read
// the header at the first and write the Markdown to the second; with --check in front, the second
// path is instead a reference held against the header.
testsupport::RunResult refgen(const std::vector<std::string> &args) {
    std::vector<std::string> argv{buildDir() + "/tools/refgen"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, true);
}

// A header of one family with one function, its doc comment given.
std::string header(const std::string &doc, const std::string &decl = "int kl_two(int a, const char *b);") {
    // Every part here ends up somewhere in the Markdown: the opening comment as the preface, the
    // dashed line as a section heading, the typedef under "Types and constants". The doc comment
    // must sit directly before the declaration, and the remark after the declaration becomes the
    // first half of the entry's Result.
    return "/* two: a header for the generator's tests. */\n"
           "/* clang-format off */\n"
           "/* ---- the family ---------------------------------------------- */\n"
           "\n"
           "/* What the family is for. */\n"
           "\n"
           "/* A type's comment. */\n"
           "typedef struct TWO {\n"
           "    int x;\n"
           "} TWO;\n"
           "\n" +
           doc + decl + "   /* 0, or -1: refused */\n" + "/* clang-format on */\n";
}

// Covers the awkward shapes: the text of b runs over two lines and must come out as one, and the
// paragraph in the middle must move below the arguments and result.
const char good_doc[] = "/** Does two things.\n"
                        " *\n"
                        " * More about them.\n"
                        " * @param a how many, 0 to 9\n"
                        " * @param b a name, or NULL\n"
                        " *        for none\n"
                        " * @return -1 also for NULL.\n"
                        " */\n";

// Each test picks file names of its own, so none reads what another wrote.
std::string path(const std::string &name) {
    return tempDir() + "/" + name;
}

TEST(Refgen, CommittedReferenceIsWhatTheHeaderMakes) {
    // Fails as soon as the header changes without the reference being regenerated and committed.
    const std::string root = sourceDir() + "/..";
    testsupport::RunResult r = refgen({"--check", root + "/kelvo/include/rididoda.h", root + "/docs/reference.md"});
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Refgen, WritesTheSectionTypesAndEntry) {
    writeFile(path("good.h"), header(good_doc));
    testsupport::RunResult r = refgen({path("good.h"), path("good.md")});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string md = readFile(path("good.md"));
    // One search over the whole block, blank lines included, so order and spacing count as much as
    // the words.
    EXPECT_NE(md.find("## The family\n\nWhat the family is for.\n\n### Types and constants\n\n"
                      "A type's comment.\n\n```c\ntypedef struct TWO {\n    int x;\n} TWO;\n```\n"),
              std::string::npos)
        << md;
    // The Result line is joined from three sources: the return type, the remark after the
    // declaration and the @return text. The arguments gain the full stops their @param lines lack.
    EXPECT_NE(md.find("### `kl_two`\n\n```c\nint kl_two(int a, const char *b);\n```\n\nDoes two things.\n\n"
                      "- Arguments:\n  - `a`: how many, 0 to 9.\n  - `b`: a name, or NULL for none.\n"
                      "- Result: `int`; 0, or -1: refused. -1 also for NULL.\n\nMore about them.\n"),
              std::string::npos)
        << md;
    // A missing preface fails too, since npos is larger than any position.
    EXPECT_LT(md.find("two: a header for the generator's tests."), md.find("## The family")) << "the preface first";
}

TEST(Refgen, RefusesAnUndescribedArgument) {
    const std::string doc = "/** Does two things.\n * @param a how many\n */\n";
    writeFile(path("undescribed.h"), header(doc));
    testsupport::RunResult r = refgen({path("undescribed.h"), path("undescribed.md")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("kl_two: argument b is not described"), std::string::npos) << r.output;
}

TEST(Refgen, RefusesAnEmptyOrUnknownParam) {
    // Both faults sit in one header and both must be reported, so refgen may not stop at the
    // first.
    const std::string doc = "/** Does two things.\n * @param a\n * @param b a name\n * @param c what\n */\n";
    writeFile(path("unknown.h"), header(doc));
    testsupport::RunResult r = refgen({path("unknown.h"), path("unknown.md")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("@param a says nothing"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("@param c names no parameter"), std::string::npos) << r.output;
}

TEST(Refgen, RefusesAFunctionWithoutADocComment) {
    writeFile(path("bare.h"), header(""));
    testsupport::RunResult r = refgen({path("bare.h"), path("bare.md")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("kl_two: no doc comment"), std::string::npos) << r.output;
}

TEST(Refgen, CheckNamesMissingAndExtraEntries) {
    writeFile(path("check.h"), header(good_doc));
    // Asserted because the rest of the test edits this generated file.
    ASSERT_EQ(refgen({path("check.h"), path("check.md")}).status, 0);
    std::string md = readFile(path("check.md"));

    std::string missing = md;
    // The 12 characters are the whole heading. Renaming it gives both faults at once: kl_two loses
    // its entry and kl_one has one without a declaration.
    missing.replace(missing.find("### `kl_two`"), 12, "### `kl_one`");
    writeFile(path("stale.md"), missing);
    testsupport::RunResult r = refgen({"--check", path("check.h"), path("stale.md")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("no entry for kl_two"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("an entry for kl_one, which the header does not declare"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--target reference"), std::string::npos) << "says how to regenerate";

    // The untouched file passes, so the failures around it come from the edits alone.
    EXPECT_EQ(refgen({"--check", path("check.h"), path("check.md")}).status, 0);
    std::string edited = md;
    // The headings still match the header here, so only a comparison of the text can notice.
    edited.replace(edited.find("Does two things."), 16, "Does three things.");
    writeFile(path("edited.md"), edited);
    r = refgen({"--check", path("check.h"), path("edited.md")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("differs from what the header makes"), std::string::npos) << r.output;
}

TEST(Refgen, MarksNamesAndPathsAsCode) {
    // Three cases: a path whose <dir-name> Markdown could take for an HTML tag, a bare function
    // name, marked although this header does not declare it, and a span already in backticks,
    // which must not be marked twice.
    const std::string doc = "/** Reads $HOME/<dir-name> and calls kl_two_free (or `kl_x <y>`).\n"
                            " * @param a a count\n * @param b a name\n */\n";
    writeFile(path("code.h"), header(doc));
    ASSERT_EQ(refgen({path("code.h"), path("code.md")}).status, 0);
    const std::string md = readFile(path("code.md"));
    EXPECT_NE(md.find("Reads `$HOME/<dir-name>` and calls `kl_two_free` (or `kl_x <y>`)."), std::string::npos) << md;
}

}  // namespace
