// The writer of literal PostScript code against a model of its rule, one
// byte at a time: the code as it is, broken only at a blank outside strings
// and comments once a line has 70 characters, its own line ends kept, one
// line end after it. Edge cases at the column limit, in strings, escapes and
// comments, then many random texts, from every start column and with both
// kinds of line end. The first-byte dispatch of \special texts: every
// family's words, and the texts that only look like them. And the memory of
// the installation's search for figures.
#include <fstream>
#include <random>

#include "drivework.h"
#include "inproc.h"
#include "special/literal.h"
#include "special/special.h"

namespace tavrek::test {
namespace {

// The rule, byte by byte, as a character-at-a-time writer applies it.
std::string model(const std::string& code, int col, bool lf) {
    const std::string end = lf ? "\n" : "\r\n";
    std::string out;
    int depth = 0;
    bool comment = false, escape = false;
    for (char c : code) {
        if (c == '\0') break;
        if (c == '\n') {
            out += end;
            col = 0;
            comment = false;
            continue;
        }
        if (c == ' ' && col >= 70 && depth == 0 && !comment) {
            out += end;
            col = 0;
            continue;
        }
        out += c;
        ++col;
        if (comment) continue;
        if (escape)
            escape = false;
        else if (depth > 0 && c == '\\')
            escape = true;
        else if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == '%' && depth == 0)
            comment = true;
    }
    return out + end;
}

class literalcode : public tavrek::test::inproc {
protected:
    // An empty output file again, and the output's line state as given.
    void fresh(int col, bool lf, bool comment = false) {
        pfclose(psstream);
        psstream = pfopen(outpath.c_str(), "wb");
        lfends = lf;
        outcol = (int16_t)col;
        incomment = comment;
    }
    // What pscode writes from column `col`. The cases follow one another in
    // the output file, which is emptied when it has grown long.
    size_t mark = 0;
    std::string written(const std::string& code, int col, bool lf) {
        if (mark > 16384) fresh(0, false), mark = 0;
        lfends = lf;
        outcol = (int16_t)col;
        pscode(code.c_str());
        EXPECT_EQ(outcol, 0);
        const std::string all = output();
        const std::string got = all.substr(mark);
        mark = all.size();
        return got;
    }
};

TEST_F(literalcode, EdgesOfTheRuleAreTheModels) {
    const std::string x69(69, 'x'), x70(70, 'x');
    const std::vector<std::string> codes = {
        "",
        "newpath 0 0 moveto",
        x69 + " a b",  // the blank at column 69 stays, the next breaks
        x70 + " a b",
        x70 + "  two blanks",
        x70 + " ",  // a blank at column 70 as the last byte, or before a delimiter
        x70 + " (a)",
        x69 + " ",
        x70 + "(in a string) after it " + x70 + " more",
        "(" + x70 + " a blank inside a string, past the column)",
        "(nested (parens) " + x70 + " still) " + x70 + " out",
        "(escaped \\) paren " + x70 + " still in) " + x70 + " out",
        "(backslash then line end \\\n" + x70 + " still in) " + x70 + " out",
        "(\\\\) " + x70 + " out after an escaped backslash",
        ") stray close " + x70 + " breaks",
        "% a comment " + x70 + " does not break\n" + x70 + " but this does",
        "(a % in a string) " + x70 + " breaks",
        "%" + x70 + " (( \n" + x70 + " after the comment",
        "line\nends\n\nkept\n",
        "cr\r\nlf " + x70 + " x",
        std::string("bytes \x80\xff\x01 ") + x70 + " x",
        std::string(200, ' '),
        std::string(20000, 'y') + " " + std::string(20000, ' ') + "z",  // more than a block
    };
    for (const std::string& code : codes)
        for (int col : {0, 3, 50, 68, 69, 70, 71, 90})
            for (bool lf : {false, true})
                ASSERT_EQ(written(code, col, lf), model(code, col, lf))
                    << "code [" << code.substr(0, 120) << "] from column " << col << (lf ? " with LF" : "");
}

TEST_F(literalcode, RandomTextsAreTheModels) {
    std::mt19937 rng(30);
    const char alphabet[] = {'a', 'b', ' ', ' ', ' ', '(', ')', '\\', '%', '\n', '\r', '\x80'};
    for (int i = 0; i < 2000; ++i) {
        std::string code;
        const int n = (int)(rng() % 400);
        for (int k = 0; k < n; ++k) code += alphabet[rng() % sizeof alphabet];
        const int col = (int)(rng() % 80);
        const bool lf = rng() % 2;
        ASSERT_EQ(written(code, col, lf), model(code, col, lf)) << "code [" << code << "] from column " << col;
    }
}

// "ps::" code at the start of a line, and what follows it, as the output's
// writers put them one after the other: "PX " and the code, then "DX" on a
// line of its own, whose line end ends a comment the output was in before,
// so that a long line after it is not continued as a comment.
TEST_F(literalcode, CodeOfTheFormsWithoutAPointIsItsLine) {
    const std::string x80(80, 'x');
    for (const char* text : {"ps:: 1 2 lineto", "ps::[end] 1 2 lineto", "ps::", "ps::[end]", "ps::% to the end"}) {
        for (bool lf : {false, true}) {
            const std::string t = text;
            const std::string code = t.substr(t.find("[end]") != std::string::npos ? 9 : 4);
            fresh(0, lf, true);
            psstr("PX ");
            pscode(code.c_str());
            psstr("DX\n");
            psstr(x80.c_str());
            const std::string pieces = output();
            fresh(0, lf, true);
            literal(text);
            psstr(x80.c_str());
            EXPECT_EQ(output(), pieces) << text;
            EXPECT_EQ(pieces.substr(0, 3 + code.size()), "PX " + code) << text;
        }
    }
}

// A file the installation's search found is opened again without a search
// only while the run still knows it as a plain file: a later DVI file (whose
// run forgets them) searches afresh, and never opens what an earlier one
// found unless the search finds it again.
TEST_F(literalcode, AFoundFigureIsReusedOnlyWithinItsRun) {
    const std::string found = dir + "/found.eps";
    std::ofstream(found) << "%!PS\n";
    const std::string key = std::to_string((int)TEXFIGURE) + ":no-such-figure-anywhere.eps";
    searchednames[key] = found;
    EXPECT_EQ(specfind("no-such-figure-anywhere.eps"), nullptr) << "an entry of an earlier run";
    plainnames.insert(found);
    pfile* f = specfind("no-such-figure-anywhere.eps");
    ASSERT_NE(f, nullptr) << "an entry of this run";
    pfclose(f);
    searchednames.erase(key);
}

// Each text with the family that takes it, or none ("" : the help text).
TEST(specialfamily, EachTextGoesToItsFamilyAndNoOther) {
    struct {
        const char* text;
        const char* said;  // what the console says, "" for nothing
    } cases[] = {
        {"ps: 1 2 moveto", ""},
        {"ps:: 1 2 moveto", ""},
        {"\" 1 2 moveto", ""},
        {"! /x 1 def", ""},
        {"header=nosuch.pro", "Open failure on \\special file [nosuch.pro]"},  // at the prolog
        {"papersize=210mm,297mm", ""},
        {"landscape", ""},
        {"color push rgb 1 0 0", ""},
        {"color pop", "Colour stack empty"},
        {"color", "Unknown colour []"},
        {"background gray 0.5", ""},
        {"background", "Unknown colour []"},
        {"psfile=nosuch.eps", "Open failure on \\special file [nosuch.eps]"},
        {"PSfile=nosuch.eps", "Open failure on \\special file [nosuch.eps]"},
        {"overlay nosuch.ps", "Open failure on \\special file [nosuch.ps]"},
        {"include nosuch.ps", "Open failure on \\special file [nosuch.ps]"},
        {"insert nosuch.ps", "Open failure on \\special file [nosuch.ps]"},
        // like a family's words, and none
        {"ps", "not understood"},
        {"psx", "not understood"},
        {"p", "not understood"},
        {"pa", "not understood"},
        {"papersize=wide", "not understood"},
        {"landscapes", "not understood"},
        {"colour push Red", "not understood"},
        {"colorpush Red", "not understood"},
        {"backgroundgray", "not understood"},
        {"Psfile=a.eps", "not understood"},
        {"PSfile", "not understood"},
        {"headers", "not understood"},
        {"Overlay a.ps", "not understood"},
        {"insert", "not understood"},
        {"", "not understood"},
        {"x", "not understood"},
    };
    for (const auto& c : cases) {
        workspace ws;
        ws.link_font("300/cmr10.pk", "300/cmr10.pk");
        dvibuilder b;
        b.pre().bop().xxx(c.text).eop();
        const runresult r = ws.run(b.finish(), {"-q"});
        EXPECT_TRUE(r.exited(0)) << c.text << ": " << r.describe();
        const bool helped = r.err.find("not understood") != std::string::npos;
        EXPECT_EQ(helped, std::string(c.said) == "not understood") << "[" << c.text << "]: " << r.err;
        if (*c.said)
            EXPECT_NE(r.err.find(c.said), std::string::npos) << "[" << c.text << "]: " << r.err;
        else
            EXPECT_EQ(r.err, "") << "[" << c.text << "]";
    }
}

}  // namespace
}  // namespace tavrek::test
