// The document frame: the prolog copy, page framing and the trailer.
#include <gtest/gtest.h>

#include <sstream>

#include "endtoend.h"

namespace {

using namespace tavrek::test;

// Runs the program on `doc` in a fresh folder, with `prolog` as the private
// prolog file in that folder (none when empty) and TEXINPUTS as given.
struct framerun {
    tempdir dir;
    runresult r;
    std::string out;
    // The result lands in `out`, which stays empty if the run left no d.tvk, so tests check the
    // exit status first and then search the text.
    framerun(const bytes& doc, const std::string& prolog, std::vector<std::string> args = {},
             std::string texinputs = TAVREK_SOURCE_DIR "/share/") {
        dir.write("d.dvi", doc);
        // With no file written here, the program has to find tavrek.ps through TEXINPUTS, by
        // default the source tree's share folder.
        if (!prolog.empty()) dir.write("tavrek.ps", bytes(prolog.begin(), prolog.end()));
        // The document goes last, after the switches, and without its extension.
        args.push_back("d");
        auto env = fontenv();
        env["TEXINPUTS"] = texinputs;
        r = run_tavrek(args, env, dir.str());
        if (dir.exists("d.tvk")) out = dir.read_text("d.tvk");
    }
};

// The part of the output that the prolog copy wrote.
std::string prologpart(const std::string& out) {
    // The piece starts past the 13 bytes of "%%EndProlog\r\n" (11 characters and the line end) and
    // stops before the first "TeXdict begin" line of the output. A test prolog holding that line
    // itself would cut the piece short.
    size_t a = out.find("%%EndProlog\r\n");
    size_t b = out.find("TeXdict begin\r\n");
    if (a == std::string::npos || b == std::string::npos) return "<no prolog>";
    return out.substr(a + 13, b - (a + 13));
}

TEST(Framing, PrologIsCopiedWithoutCommentsAndWithWhiteSpaceFolded) {
    std::string hundred(100, 'q');
    struct {
        // `in` becomes the private tavrek.ps and `out` must match the copied piece byte for byte,
        // CR LF line ends included. The copy does not parse strings, so in "(50% off) pop" the
        // percent sign starts a comment and only "(50" is left. The run of 100 q's gets a line
        // break before it and another after 80 characters, leaving 20 for the last line.
        const char* what;
        std::string in, out;
    } cases[] = {
        {"comment after code", "/x 5 def % remark\n", "/x 5 def\r\n"},
        {"comment and blank lines dropped", "% only a comment\n   \t \n\n/y 1 def\n", "/y 1 def\r\n"},
        {"runs of white space", "a\t\t b\f\fc\n", "a b c\r\n"},
        {"leading white space", "   \t/z 2 def\n", "/z 2 def\r\n"},
        {"carriage returns dropped", "/w 3 def\r\n/v 4 def\r\n", "/w 3 def\r\n/v 4 def\r\n"},
        {"percent inside a string", "(50% off) pop\n", "(50\r\n"},
        {"100 characters without a blank", hundred + "\n",
         "\r\n" + hundred.substr(0, 80) + "\r\n" + hundred.substr(80) + "\r\n"},
        {"no line end at the end", "/last true def", "/last true def\r\n"},
        {"comment at the very end", "/e 0 def %", "/e 0 def\r\n"},
    };
    for (auto& c : cases) {
        framerun f(cleandoc(), c.in, {"-q"});
        ASSERT_TRUE(f.r.exited(0)) << c.what << f.r.describe();
        EXPECT_EQ(prologpart(f.out), c.out) << c.what;
    }
}

TEST(Framing, LongPrologLineIsPrecededByALineBreakAndBrokenAtBlanks) {
    std::string line;
    // Each turn adds 9 characters, such as "/name0 1 ", so the line is 90 long and has to be
    // broken.
    for (int i = 0; i < 10; ++i) line += "/name" + std::to_string(i) + " 1 ";
    framerun f(cleandoc(), line + "\n", {"-q"});
    ASSERT_TRUE(f.r.exited(0)) << f.r.describe();
    std::string p = prologpart(f.out);
    ASSERT_GT(line.size(), 72u);
    EXPECT_EQ(p.substr(0, 2), "\r\n") << p;
    // Starts at 2 to skip the leading line break just checked; the limit of 72 does not count the
    // CR LF.
    for (size_t at = 2, e; (e = p.find("\r\n", at)) != std::string::npos; at = e + 2) EXPECT_LE(e - at, 72u) << p;
    std::string joined;
    // Undoes the breaking: a line end turns into one blank unless a blank is already there, so
    // "/name9 1" is found even if the break fell between its two words.
    for (char ch : p)
        if (ch != '\r' && ch != '\n')
            joined += ch;
        else if (ch == '\n' && !joined.empty() && joined.back() != ' ')
            joined += ' ';
    EXPECT_NE(joined.find("/name9 1"), std::string::npos);
}

TEST(Framing, PrivatePrologIsAnnouncedOnlyFromTheCurrentFolder) {
    // Run without -q, which would silence the announcement, as the last case shows.
    framerun priv(cleandoc(), "/p 1 def\n");
    ASSERT_TRUE(priv.r.exited(0)) << priv.r.describe();
    EXPECT_NE(priv.r.err.find("[Using private PostScript definition file [tavrek.ps]]\r\n"), std::string::npos);
    framerun shared(cleandoc(), "");
    ASSERT_TRUE(shared.r.exited(0)) << shared.r.describe();
    EXPECT_EQ(shared.r.err.find("Using private"), std::string::npos);
    framerun quiet(cleandoc(), "/p 1 def\n", {"-q"});
    EXPECT_EQ(quiet.r.err.find("Using private"), std::string::npos);
}

TEST(Framing, MissingPrologIsFatal) {
    // The message shows the folder and the file name simply joined, so the folder needs its
    // closing slash.
    framerun f(cleandoc(), "", {"-q"}, "/nonexistent/dir/");
    EXPECT_TRUE(f.r.exited(1)) << f.r.describe();
    EXPECT_NE(f.r.err.find("FATAL--cppsfile():  Cannot open PostScript definition file [/nonexistent/dir/tavrek.ps]"),
              std::string::npos)
        << f.r.err;
    // A folder name of 202 characters must appear whole in the message, not cut off.
    std::string longdir = "/" + std::string(200, 'd') + "/";
    framerun g(cleandoc(), "", {"-q"}, longdir);
    EXPECT_TRUE(g.r.exited(1)) << g.r.describe();
    EXPECT_NE(g.r.err.find("FATAL--cppsfile():  Cannot open PostScript definition file [" + longdir + "tavrek.ps]"),
              std::string::npos)
        << g.r.err;
}

TEST(Framing, PagesWithSaveImageAndCopies) {
    // The expected text relies on -b for page 1 coming out before page 2, and on -c2 for the 2 in
    // front of EOP.
    framerun f(numberedpages(2), "", {"-q", "-v", "-c2", "-b"});
    ASSERT_TRUE(f.r.exited(0)) << f.r.describe();
    const std::string& o = f.out;
    EXPECT_NE(o.find("%%BugHistory: Incorporates save/restore and font"), std::string::npos);
    EXPECT_NE(o.find("%%BugHistory: Incorporates Orvel Tamsin's 31-Oct-85"), std::string::npos);
    EXPECT_NE(o.find("%%Page: 1 1 \r\n/SaveImage save def() pop\r\nBOP\r\n"), std::string::npos) << o;
    // The restore follows EOP and precedes the next page's save, so each page is enclosed in its
    // own pair.
    EXPECT_NE(o.find("2 EOP\r\nSaveImage restore() pop\r\n\f\f%%Page: 2 2 \r\n/SaveImage save def() pop\r\nBOP\r\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("2 EOP\r\nSaveImage restore() pop\r\n\f\fEOJ\r\n%%Trailer\r\n%%Pages: 2 \r\n%%PageTable: "),
              std::string::npos);
    // The very last byte is the Ctrl-D end-of-transmission character.
    EXPECT_EQ(o.back(), '\004');
    framerun plain(numberedpages(1), "", {"-q"});
    EXPECT_EQ(plain.out.find("save/restore"), std::string::npos);
    EXPECT_EQ(plain.out.find("SaveImage"), std::string::npos);
    EXPECT_NE(plain.out.find("1 EOP\r\n\fEOJ"), std::string::npos);
}

TEST(Framing, TrailerCountsAndTablesThePagesWritten) {
    // The pages carry \count0 11 to 15; -o2:4 selects by position in the file, giving 12, 13 and
    // 14, hence 11 + k below.
    framerun f(numberedpages(5, 11), "", {"-q", "-o2:4", "-b"});
    ASSERT_TRUE(f.r.exited(0)) << f.r.describe();
    EXPECT_NE(f.out.find("%%Pages: 3 \r\n"), std::string::npos);
    // Pages written are numbered 1, 2, 3 in the order written, with their \count0
    // and their offsets in the output.
    size_t t = f.out.find("%%PageTable: ");
    ASSERT_NE(t, std::string::npos);
    // 13 is the length of "%%PageTable: "; three entries fit on this one line.
    std::string table = f.out.substr(t + 13, f.out.find("\r\n", t) - t - 13);
    long c0, n, off;
    const char* p = table.c_str();
    int k = 0, consumed = 0;
    // %n stores how many characters were read but is not counted in the result, so a full entry
    // gives 3. The blank before it skips the separator, leaving p at the next entry.
    while (sscanf(p, "%ld %ld %ld %n", &c0, &n, &off, &consumed) == 3) {
        ++k;
        EXPECT_EQ(n, k);
        EXPECT_EQ(c0, 11 + k);
        // Compares the 8 characters of "%%Page: " and the first digit of the counter.
        EXPECT_EQ(f.out.compare((size_t)off, 9, "%%Page: " + std::to_string(c0).substr(0, 1)), 0) << "offset " << off;
        p += consumed;
    }
    // Guards against a loop that ended early and so checked too little.
    EXPECT_EQ(k, 3) << table;
}

TEST(Framing, PageTableOfAFullRun) {
    // 1041 pages in the file: all are written and all listed, numbered 1 to
    // 1041 in the order written, each with the offset of its %%Page line.
    framerun f(numberedpages(1041), "", {"-q", "-b"});
    ASSERT_TRUE(f.r.exited(0)) << f.r.describe();
    EXPECT_NE(f.out.find("%%Page: 1041 1041 \r\n"), std::string::npos);
    EXPECT_NE(f.out.find("%%Pages: 1041 \r\n"), std::string::npos);
    size_t t = f.out.find("%%PageTable: ");
    ASSERT_NE(t, std::string::npos);
    std::string flat;
    for (size_t i = t; i < f.out.size(); ++i) {
        // A long table continues over lines with "-", CR LF, "%-". Those 5 characters are dropped,
        // 4 here and 1 by the loop's own step, so that the numbers run on.
        if (f.out.compare(i, 5, "-\r\n%-") == 0) {
            i += 4;
            continue;
        }
        flat += f.out[i];
    }
    std::istringstream entries(flat.substr(flat.find(':') + 1));
    long count0, n, offset, want = 1;
    // Reading stops at the first text after the table that is not a number; `want` is then one
    // past the last entry, 1042 for 1041 pages.
    for (; entries >> count0 >> n >> offset; ++want) {
        EXPECT_EQ(n, want);
        EXPECT_EQ(count0, want);
        const std::string line = "%%Page: " + std::to_string(count0) + " " + std::to_string(n) + " \r\n";
        EXPECT_EQ(f.out.compare((size_t)offset, line.size(), line), 0) << "page " << n << " at " << offset;
    }
    EXPECT_EQ(want, 1042);
    // Checks the raw output, not the joined copy, from the table to the end.
    for (size_t at = t, e; (e = f.out.find("\r\n", at)) != std::string::npos && at < f.out.size(); at = e + 2)
        EXPECT_LE(e - at, 72u);
}

}  // namespace
