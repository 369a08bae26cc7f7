// Line rules of the output stream and the refill of text blocks.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "dvi/motion.h"
#include "fonts/fontrec.h"
#include "inproc.h"
#include "postscript/framing.h"
#include "support/charmodel.h"

using namespace tavrek;
using tavrek::test::charmodel;
using tavrek::test::inproc;

namespace {

class textout : public inproc {};

std::string repeat(char c, int n) { return std::string((size_t)n, c); }

TEST_F(textout, CreatorCommentIsContinuedAfter71Characters) {
    psstr("%%Creator: ");
    psstr(username(nullptr));
    psstr(" and [TeX82 DVI Translator Version ");
    psstr("2.10b");
    psstr(" for ");
    psstr("PostScript [Apple LaserWriter laser printer]");
    textchr('\n');
    std::string full =
        "%%Creator:  and [TeX82 DVI Translator Version 2.10b for PostScript [Apple LaserWriter laser printer]";
    EXPECT_EQ(output(), full.substr(0, 71) + "-\r\n%-" + full.substr(71) + "\r\n");
    EXPECT_EQ(full.substr(67, 4), "[App");
}

TEST_F(textout, OpenParenthesisAtColumn70ContinuesTheString) {
    psstr(repeat('x', 70).c_str());
    textchr('(');
    textchr('a');
    textchr(')');
    EXPECT_EQ(output(), repeat('x', 70) + "(\\\r\na)");
}

TEST_F(textout, StringThatDoesNotFitStartsANewLine) {
    psstr(repeat('y', 60).c_str());
    psstr("0123456789abcdef");
    EXPECT_EQ(output(), repeat('y', 60) + "\r\n0123456789abcdef");
}

TEST_F(textout, NumbersAreFollowedByOneBlank) {
    psnum(-5);
    psnum(0);
    psnum(INT32_MIN);
    EXPECT_EQ(output(), "-5 0 -2147483648 ");
}

// Numbers are written two digits at a time: every length, each digit in
// every place, and the powers of ten on both sides, as the C library writes
// them.
TEST_F(textout, NumbersOfEveryLengthAndDigit) {
    std::vector<int64_t> values;
    for (int64_t n = -1000; n <= 1000; ++n) values.push_back(n);
    for (int64_t n = 1000; n < 100000; n += 37) values.push_back(n);
    int64_t p = 1;
    for (int k = 1; k <= 18; ++k) {
        p *= 10;
        for (int64_t d : {-1, 0, 1}) {
            values.push_back(p + d);
            values.push_back(-(p + d));
        }
    }
    std::string want;
    for (int64_t n : values) {
        psnum(n);
        want += std::to_string(n) + " ";
    }
    // Lines are broken at blanks, or before a number that would not fit.
    std::string got = output();
    for (size_t at; (at = got.find("\r\n")) != std::string::npos;)
        got.replace(at, 2, at > 0 && got[at - 1] == ' ' ? "" : " ");
    size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    EXPECT_EQ(got, want) << "from " << at << ": [" << got.substr(at > 20 ? at - 20 : 0, 60) << "] for ["
                         << want.substr(at > 20 ? at - 20 : 0, 60) << "]";
}

// Byte offsets of outputs beyond 4 GiB, as the trailer's page table lists
// them, are written whole.
TEST_F(textout, NumbersBeyondThirtyTwoBitsAreWrittenWhole) {
    psnum(4294967296LL + 17);
    psnum(INT64_MAX);
    psnum(INT64_MIN);
    EXPECT_EQ(output(), "4294967313 9223372036854775807 -9223372036854775808 ");
}

TEST_F(textout, StringCharactersAreEscaped) {
    struct {
        uint8_t ch;
        const char* out;
    } cases[] = {{'a', "a"},     {'\\', "\\\\"}, {'(', "\\050"}, {')', "\\051"}, {'%', "\\045"},
                 {'<', "\\074"}, {'>', "\\076"}, {' ', "\\040"}, {10, "\\012"},  {200, "\\310"},
                 {127, "\\177"}, {0, "\\000"},   {'~', "~"}};
    for (auto& c : cases) {
        std::string before = output();
        psstrchar(c.ch);
        EXPECT_EQ(output().substr(before.size()), c.out) << "code " << (int)c.ch;
    }
}

TEST_F(textout, StringCharacterAtColumn67GetsALineContinuation) {
    psstr(repeat('z', 66).c_str());
    textchr('(');
    psstrchar('q');
    EXPECT_EQ(output(), repeat('z', 66) + "(\\\r\nq");
}

TEST_F(textout, LongCommentSplitsANumber) {
    psstr("%%PageTable: ");
    for (int i = 0; i < 20; ++i) psnum(18345);
    std::string out = output();
    EXPECT_NE(out.find("-\r\n%-"), std::string::npos);
    // Joining the continued lines gives back the comment unchanged.
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 5, "-\r\n%-") == 0) {
            i += 4;
            continue;
        }
        joined += out[i];
    }
    std::string want = "%%PageTable: ";
    for (int i = 0; i < 20; ++i) want += "18345 ";
    EXPECT_EQ(joined, want);
    for (size_t p = 0, q; (q = out.find("\r\n", p)) != std::string::npos; p = q + 2) EXPECT_LE(q - p, 72u);
}

TEST_F(textout, HexStringIsBrokenAfterAnyDigitAt72) {
    psstr("[<");
    for (int i = 0; i < 100; ++i) textchr("0123456789ABCDEF"[i % 16]);
    textchr('>');
    std::string out = output();
    size_t first = out.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(first, 72u);
    EXPECT_EQ(out.substr(0, 2), "[<");
}

TEST_F(textout, TextBlockIsRefilled) {
    textmode = true;
    psstr("F1\n(Hello)100 3000 S\n(world)150 T\n");
    EXPECT_EQ(output(), "");
    flushtext();
    EXPECT_EQ(output(), "TB\r\nF1(Hello)100 3000 S(world)150 T\r\nTE\r\n");
    EXPECT_TRUE(textmode);
}

TEST_F(textout, EmptyTextBlockWritesNothing) {
    textmode = true;
    flushtext();
    EXPECT_EQ(output(), "");
}

TEST_F(textout, TextBlockStartsOnAFreshLine) {
    psstr("0 0 M");
    textmode = true;
    psstr("(a)1 2 S\n");
    flushtext();
    EXPECT_EQ(output(), "0 0 M\r\nTB\r\n(a)1 2 S\r\nTE\r\n");
}

TEST_F(textout, LongTokenRunsOnInOneOutputLine) {
    textmode = true;
    std::string s = "(" + repeat('k', 200) + ")1 2 S\n";
    psstr(s.c_str());
    flushtext();
    EXPECT_EQ(output(), "TB\r\n" + s.substr(0, s.size() - 1) + "\r\nTE\r\n");
}

TEST_F(textout, RefilledLinesAreCutAtBlanksAndParentheses) {
    textmode = true;
    std::string text;
    for (int i = 0; i < 30; ++i) text += "(word" + std::to_string(i) + ")" + std::to_string(100 + i) + " T\n";
    psstr(text.c_str());
    flushtext();
    std::string out = output();
    ASSERT_EQ(out.substr(0, 4), "TB\r\n");
    std::string body = out.substr(4, out.size() - 8);
    std::string joined;
    for (size_t p = 0, q; (q = body.find("\r\n", p)) != std::string::npos; p = q + 2) {
        std::string line = body.substr(p, q - p);
        EXPECT_LE(line.size(), 72u);
        EXPECT_NE(line.back(), ' ');
        joined += line + "|";
    }
    // Cuts fall only at blanks, after ")" or before "(": never inside a token.
    std::string want;
    for (int i = 0; i < 30; ++i) want += "(word" + std::to_string(i) + ")" + std::to_string(100 + i) + " T";
    std::string flat;
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != '|') {
            flat += joined[i];
            continue;
        }
        char before = i > 0 ? joined[i - 1] : ')', after = i + 1 < joined.size() ? joined[i + 1] : '(';
        EXPECT_TRUE(before == ')' || after == '(' || (isalnum(before) && isalnum(after))) << joined;
        if (before != ')' && after != '(') flat += ' ';
    }
    EXPECT_EQ(flat, want);
}

// The refill of a text block as the writer it replaced did it, one
// character of the collected text at a time: a line of up to 72
// characters is filled, a line end of the text becoming a blank (or
// nothing before a "("), a blank at the start of a line dropped; the line
// remembers the last place it may be cut (after a ")", or before a blank
// or a "(" that does not begin it) and where the text goes on from there.
// When a 73rd character comes, the line is cut there and the text read
// again from that place; with no such place, the 72 characters go out as
// they are, ended only when the character at hand is the last of the text.
// Each line loses its trailing blanks.
std::string charwriter(const std::string& raw, const std::string& eol = "\r\n") {
    std::string out = "TB" + eol, line;
    size_t cut = 0, from = 0;  // cut: where the line may end (0: nowhere); from: the text's place after it
    auto put = [&](size_t upto, bool end) {
        std::string l = line.substr(0, upto);
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out += l + (end ? eol : "");
    };
    for (size_t i = 0; i < raw.size();) {
        if (line.size() == 72) {
            const bool at = cut > 0;
            put(at ? cut : 72, at || i + 1 == raw.size());
            line.clear();
            cut = 0;
            if (at) {
                i = from;
                continue;
            }
        }
        char c = raw[i];
        if (c == '\n' && i + 1 < raw.size() && raw[i + 1] == '(') {
            ++i;
            continue;
        }
        if (c == '\n') c = ' ';
        if ((c == ' ' || c == '(') && !line.empty()) {
            cut = line.size();
            from = i;
        }
        if (c != ' ' || !line.empty()) line += c;
        if (c == ')') {
            cut = line.size();
            from = i + 1;
        }
        ++i;
    }
    if (!line.empty()) put(line.size(), true);
    return out + "TE" + eol;
}

// Hand-built page texts at the edges of the cut, each refilled as the
// character writer does it.
TEST_F(textout, RefillAgreesWithTheCharacterWriterAtTheEdges) {
    const std::string k72 = repeat('k', 72);
    struct {
        const char* what;
        std::string raw;
    } cases[] = {
        {"a line of exactly 72", repeat('a', 70) + " T\n"},
        {"73 characters, a blank at 71", repeat('a', 70) + " Tx\n"},
        {"a blank at 72", repeat('a', 72) + " T\n"},
        {"a ')' at 72", "(" + repeat('a', 70) + ")1 2 S\n"},
        {"a ')' at 73", "(" + repeat('a', 71) + ")1 2 S\n"},
        {"a '(' at 72 and 73", repeat('a', 71) + "(b)" + repeat('c', 70) + "(d)\n"},
        {"a token of 72", k72 + "\n"},
        {"a token of 73", k72 + "k\n"},
        {"a token of 73, no line end", k72 + "k"},
        {"a token of 74", k72 + "kk\n"},
        {"a token of 144 and 145", k72 + k72 + " " + k72 + k72 + "k\n"},
        {"a token and a lone character", k72 + "k"},
        {"a token ending in a joined (", k72 + "\n("},
        {"a token, a line end, a (", k72 + "k\n("},
        {"line ends before strings", "F3\n(a)1 2 S\n(b)3 T\n(c)4 T\n"},
        {"blanks at a line's start", repeat('a', 71) + "    \n   (x)1 T\n"},
        {"escapes across the cut", "(" + repeat('a', 66) + "\\050\\051\\134)7 8 S\n"},
        {"only blanks and line ends", "  \n \n"},
        {"a lone (", "("},
        {"a lone line end", "\n"},
        {"a rule after a long string", "(" + repeat('w', 100) + ")1 2 S\n300 400 5 6 R\n"},
    };
    for (const auto& c : cases) {
        restart();
        textmode = true;
        psstr(c.raw.c_str());
        flushtext();
        EXPECT_EQ(output(), charwriter(c.raw)) << c.what << ": " << c.raw;
    }
    // With the line ends of --dsc.
    for (const auto& c : cases) {
        restart();
        lfends = true;
        textmode = true;
        psstr(c.raw.c_str());
        flushtext();
        EXPECT_EQ(output(), charwriter(c.raw, "\n")) << c.what << " (LF): " << c.raw;
        lfends = false;
    }
}

TEST_F(textout, RefillAgreesWithTheCharacterWriterOnRandomTexts) {
    // Pieces of the kinds the page text is made of, and long tokens that
    // leave no place for a cut; the texts put line ends at every offset of
    // the 8-byte steps the refill takes.
    std::mt19937 rng(20261226);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    const char* fixed[] = {"T\n", "S\n", "F3\n", " ", "\n", "(", ")", "\n(", "1234 ", "-5 ", "\\050"};
    for (int round = 0; round < 3000; ++round) {
        if (round % 100 == 0) restart();  // keeps the output file short
        textmode = true;
        std::string raw;
        int pieces = 1 + pick(40);
        for (int i = 0; i < pieces; ++i) {
            switch (pick(4)) {
                case 0: raw += fixed[pick((int)std::size(fixed))]; break;
                case 1: raw += "(" + std::string((size_t)pick(12), (char)('a' + pick(26))) + ")"; break;
                case 2: raw += std::to_string(pick(5000)) + " "; break;
                default: raw += std::string((size_t)(pick(4) == 0 ? 60 + pick(100) : pick(6)), 'k'); break;
            }
        }
        if (raw.empty()) continue;  // an empty block writes nothing
        size_t before = output().size();
        psstr(raw.c_str());
        flushtext();
        ASSERT_EQ(output().substr(before), charwriter(raw)) << "raw text: " << raw;
    }
}

// Every writer of the stream, from every column up to 80 and with a
// string, hexadecimal string or comment open, against the model: pieces
// plain and with delimiters, short and longer than a line, numbers of
// every length, bytes of every form.
TEST_F(textout, WritersAgreeWithTheCharacterModel) {
    std::mt19937 rng(20261227);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    const char chars[] = "ab09 \n%()<>\\-";
    const char* pieces[] = {"BB", "BE", "S\n", "T\n", "M\n", "F12", "(x)", "<3F>", "a%b", "x y", "[<", "D "};
    for (int round = 0; round < 4000; ++round) {
        if (round % 200 == 0) restart();
        lfends = round % 2 == 1;
        textmode = false;
        incomment = instring = inhexstring = false;
        charmodel m;
        m.lf = lfends;
        // The state to start from, made by the same calls on both.
        auto both = [&](char c) {
            m.chr(c);
            textchr(c);
        };
        both('\n');
        m.out.clear();
        size_t before = output().size();
        int col = pick(81);
        for (int i = 0; i < col; ++i) both('x');
        switch (pick(5)) {
            case 0: both('('); break;
            case 1: both('<'); break;
            case 2: both('%'); break;
            default: break;
        }
        for (int step = 0, steps = 1 + pick(12); step < steps; ++step) {
            switch (pick(5)) {
                case 0: {
                    char c = chars[pick((int)sizeof chars - 1)];
                    m.chr(c);
                    textchr(c);
                    break;
                }
                case 1: {
                    std::string s = pick(4) == 0 ? std::string((size_t)(60 + pick(300)), "ky ("[pick(4)])
                                                 : std::string(pieces[pick((int)std::size(pieces))]);
                    m.piece(s);
                    psstr(s.c_str());
                    break;
                }
                case 2: {
                    int64_t n = pick(8) == 0   ? (int64_t)rng() << 20
                                : pick(2) == 0 ? (int32_t)rng()
                                               : pick(20000) - 10000;
                    m.num(n);
                    psnum(n);
                    break;
                }
                default: {
                    uint8_t c = (uint8_t)pick(256);
                    m.strchar(c);
                    psstrchar(c);
                    break;
                }
            }
        }
        ASSERT_EQ(output().substr(before), m.out) << "round " << round;
        ASSERT_EQ(outcol, m.col) << "round " << round;
        ASSERT_EQ(incomment, m.comment) << "round " << round;
        ASSERT_EQ(instring, m.str) << "round " << round;
        ASSERT_EQ(inhexstring, m.hex) << "round " << round;
    }
    lfends = false;
}

TEST_F(textout, FullBufferRestartsWithFontAndPosition) {
    font_entry* f = new font_entry{};
    f->psfontnum = 3;
    curfont = fontchain = f;
    setpsxy(1234, 2910);
    textmode = true;
    // Fill the buffer with whole lines, then end inside a string.
    std::string line = "(abcdefghij)100 200 S\n";
    int lines = 0;
    while (textptr + (int)line.size() < TEXTBUFSIZE - 5) {
        psstr(line.c_str());
        ++lines;
    }
    std::string pending = "(unfinished";
    for (char c : pending) textchr(c);
    while (textptr != 0 && textptr < TEXTBUFSIZE - 1) textchr('x');
    textchr('y');  // the buffer is full now
    std::string out = output();
    EXPECT_EQ(out.substr(0, 4), "TB\r\n");
    EXPECT_EQ(out.substr(out.size() - 4), "TE\r\n");
    std::string rest(textbuf, (size_t)textptr);
    EXPECT_EQ(rest.substr(0, 16), "F3\n1234 2910 M\n(");
    EXPECT_EQ(rest.substr(15, pending.size()), pending);
    EXPECT_EQ(rest.back(), 'y');
    EXPECT_EQ(out.find("unfinished"), std::string::npos);
    (void)lines;
}

TEST_F(textout, FullBufferWithoutLineEndIsAnInternalError) {
    textmode = true;
    int code = expectfatal([] {
        for (int i = 0; i < TEXTBUFSIZE; ++i) textchr('x');
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(consoletext().find("textchr(): internal error--textbuf[] too small"), std::string::npos);
}

}  // namespace
