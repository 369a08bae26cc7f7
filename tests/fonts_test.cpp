// Font records, the font file search with its open-file limit, and the GF,
// PK and PXL readers.
//
// The search is checked end to end with the fixture fonts, through the
// program's open traces (-d8 successful opens, -d16 failed ones).  The
// readers are checked in this process: rows that a raster routine delivers
// are compared with the rows the test wrote with the font writers of
// support/, or with the rasters of the fixture files.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "drivework.h"
#include "fonts/gfread.h"
#include "fonts/pkread.h"
#include "fonts/pxlread.h"
#include "support/gfbuild.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"

using namespace tavrek;
using namespace tavrek::test;
using tavrek::test::fontbench;

namespace {

// Takes a path relative to the fixture directory, such as "fonts/300/cmr10.pk", and gives the
// whole file as bytes, so that a test can put the same content under another name.
bytes fixture(const std::string& rel) { return read_file(fs::path(TAVREK_FIXTURES) / rel); }

// The font file names in the open traces, in order, with OK or FAILED.
std::vector<std::string> font_opens(const std::string& console) {
    // Repeats are kept, so a file that is closed and opened again appears twice; the eviction test
    // counts on this.
    std::vector<std::string> out;
    // Two forms of name are accepted: those under fonts/, and those that start with a number and a
    // backslash, such as 300\sub\cmr10.pk, which a font definition with an area produces. Opens of
    // the DVI file or of output files match neither form and drop out.
    static const std::regex re(R"(%Open \[(fonts/[^\]]*|[0-9]+\\[^\]]*)\] mode \[rb\]--\[(OK|FAILED)\])");
    for (std::sregex_iterator it(console.begin(), console.end(), re), end; it != end; ++it)
        out.push_back((*it)[1].str() + " " + (*it)[2].str());
    // Each element is the name, a space and the result, for example "fonts/300\cmr10.pk OK", so
    // one comparison of vectors checks names, results and order together.
    return out;
}

// A small glyph set, each glyph with the escapement that matches its width.
glyph letter(std::uint32_t code, int w = 8, int h = 8) {
    // The top row is solid, and below it a pixel is black when x + y + code is a multiple of 3.
    // Codes that agree modulo 3 therefore have the same pattern: 'A' (65) and 'B' (66) differ,
    // while 'A' and 'z' (122) do not. The width set is w + 1 pixels, so the default glyph advances
    // by 9.
    return with_width(make_glyph(code, w, h, [&](int x, int y) { return (x + y + code) % 3 == 0 || y == 0; }), w + 1);
}

// ============================================================================
// The search for a font's file, end to end
// ============================================================================

class fontsearch : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no font files, logs or output carry
    // over from one test to the next.
    workspace ws;
};

// The plain case: the first name tried is there, so the trace holds exactly one open, and neither
// the console nor a log has anything to report.
TEST_F(fontsearch, FontAtItsOwnMagnificationIsOpenedWithoutAWarning) {
    ws.link_font("300/cmr10.pk");
    ws.put("a.dvi", fixture("onechar.dvi"));
    runresult r = ws.run_file("a.dvi", {"-d8"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(font_opens(r.err), std::vector<std::string>{"fonts/300\\cmr10.pk OK"});
    EXPECT_TRUE(lacks(r.err, "could not be opened"));
    EXPECT_FALSE(ws.has_log()) << ws.log();
    const std::string out = ws.tvk();
    // The PostScript name carries the magnification of the file, which is five times its
    // resolution: 5 x 300 = 1500. The comment after NF shows the file name with a backslash after
    // the size folder, as the traces do.
    EXPECT_TRUE(has(out, "/cmr10_1500 NF % fonts/300\\cmr10.pk\r\n/F1 {1 /cmr10_1500 SF} bdf\r\n"));
    // The download of a character ends with its code and D, so "] 65 D" shows that the raster of
    // 'A' was really read from the file and written.
    EXPECT_TRUE(has(pstokens(out), "] 65 D"));
}

// Only the 329 file exists, while the document wants 300. The test fixes the whole search order,
// since a change in it would make documents pick up a different neighbouring size without any
// error.
TEST_F(fontsearch, NearestMagnificationIsFoundAtTheSeventhCandidate) {
    ws.link_font("329/cmr10.pk");
    ws.put("a.dvi", fixture("onechar.dvi"));
    // The trace switch is a sum: 8 for opens that succeed and 16 for those that fail, so 24 shows
    // both in the order they happen.
    runresult r = ws.run_file("a.dvi", {"-d24"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    std::vector<std::string> want;
    // Each pair is one size in its two notations: resolution for the PK and GF folders,
    // magnification for the PXL folder. The first is the second divided by 5 and rounded: 1493 / 5
    // = 298.6 gives 299, and 1369 / 5 = 273.8 gives 274. The sizes alternate around 300, moving
    // further out.
    for (auto [dpi, mag] : {std::pair{300, 1500}, {299, 1493}, {315, 1577}, {288, 1440}, {327, 1635}, {274, 1369}}) {
        want.push_back("fonts/" + std::to_string(dpi) + "\\cmr10.pk FAILED");
        want.push_back("fonts/" + std::to_string(dpi) + "\\cmr10.gf FAILED");
        want.push_back("fonts/" + std::to_string(mag) + "\\cmr10.pxl FAILED");
        // No bitmap at the font's own size: a virtual font is looked for before
        // any other size.
        if (dpi == 300) want.push_back("fonts/vf\\cmr10.vf FAILED");
    }
    // Six sizes of three names each and the one virtual font make 19 failures, so this success is
    // the twentieth entry.
    want.push_back("fonts/329\\cmr10.pk OK");
    EXPECT_EQ(font_opens(r.err), want);
    // The warning gives both sizes: the one wanted, 1500, and the one found, 1643, which is the
    // magnification behind folder 329.
    EXPECT_TRUE(has(nocr(r.err),
                    "\nFont file [cmr10 [mag 1500]] could not be opened.\n"
                    "---using nearest neighbor [fonts/329\\cmr10.pk [mag 1643]] instead.\n"));
    // The replacement is settled when the font is defined; setting its character later must not
    // repeat the warning.
    EXPECT_EQ(count(r.err, "nearest neighbor"), 1u);
    EXPECT_TRUE(has(ws.log(), "using nearest neighbor [fonts/329\\cmr10.pk [mag 1643]]"));
    const std::string out = ws.tvk();
    // The PostScript font is named after the size that was found, 1643, and not after the 1500 the
    // document asked for.
    EXPECT_TRUE(has(out, "/cmr10_1643 NF % fonts/329\\cmr10.pk\r\n"));
    EXPECT_TRUE(has(pstokens(out), "] 65 D"));
}

// A font that has no file of its own is replaced through the file given with -f. The first rule
// has no magnifications and applies at the size wanted; the second maps one exact size to another,
// so the 329 file is opened although 1500 was wanted.
TEST_F(fontsearch, SubstitutionFileNamesTheReplacement) {
    ws.link_font("300/cmr10.pk");
    ws.link_font("329/cmr10.pk");
    struct {
        std::string sub;
        std::string warning, opened;
    } cases[] = {
        {"% every magnification\nnofont -> cmr10\n",
         "Substituting font file [nofont [mag 1500]] by [fonts/300\\cmr10.pk [mag 1500]]", "fonts/300\\cmr10.pk"},
        // The substitute's own magnification is looked for; the message names
        // the candidate magnification that was being tried.
        {"nofont.1500 -> cmr10.1643\n",
         "Substituting font file [nofont [mag 1500]] by [fonts/329\\cmr10.pk [mag 1500]]", "fonts/329\\cmr10.pk"},
    };
    for (const auto& c : cases) {
        ws.put("subs.txt", c.sub);
        // The document's only font is nofont, for which no file was linked, so a glyph in the
        // output can come only from the substitute.
        runresult r = ws.run(one_page({{.name = "nofont"}}, [](dvibuilder& b) { b.text("A"); }), {"-fsubs.txt", "-d8"});
        ASSERT_TRUE(r.exited(0)) << r.describe();
        EXPECT_TRUE(has(nocr(r.err), "\n" + c.warning + "\n")) << c.sub;
        EXPECT_EQ(font_opens(r.err), std::vector<std::string>{c.opened + " OK"}) << c.sub;
        // The PostScript name keeps the document's font name but takes the magnification of the
        // file opened: nofont_1500 for the 300 file, nofont_1643 for the 329 file.
        EXPECT_TRUE(has(ws.tvk(), "/nofont_" +
                                      std::string(c.opened.find("329") != std::string::npos ? "1643" : "1500") +
                                      " NF % " + c.opened + "\r\n"))
            << c.sub;
        EXPECT_TRUE(has(pstokens(ws.tvk()), "] 65 D")) << c.sub;
    }
}

// A font without a file must not stop the job. Its characters have no width and no raster, and the
// fonts that were found go on working.
TEST_F(fontsearch, MissingFontGivesZeroSizeCharactersAndTheRunGoesOn) {
    ws.link_font("300/cmr10.pk");
    // Font 1 is the missing one and sets "AB" before font 0 sets "A", so any width wrongly given
    // to the missing characters would push that last A to the right.
    bytes dvi = one_page({{.k = 0, .name = "cmr10"}, {.k = 1, .name = "nofont"}},
                         [](dvibuilder& b) { b.font(1).text("AB").font(0).text("A"); });
    runresult r = ws.run(dvi);
    ASSERT_TRUE(r.exited(0)) << r.describe();
    // One file is open at this point because cmr10 was defined first and stays open while nofont
    // is searched for.
    EXPECT_TRUE(has(nocr(r.err),
                    "\nFont file [nofont [mag 1500]] could not be opened; 1 font files are open\n"
                    "Proceeding with zero size characters for this font\n"));
    EXPECT_TRUE(has(ws.log(), "Proceeding with zero size characters for this font"));
    const std::string out = ws.tvk();
    EXPECT_EQ(count(out, " NF % "), 1u) << "the missing font gets no PostScript font";
    const std::vector<std::string> pages = ps_pages(out);
    ASSERT_EQ(pages.size(), 1u);
    // The two characters of the missing font advanced by nothing.
    EXPECT_TRUE(has(text_block(pages[0]), "(A) 300 3000 S")) << text_block(pages[0]);
    EXPECT_EQ(count(pstokens(pages[0]), " D "), 1u) << "only cmr10's A is downloaded";
    // The last byte is the end-of-transmission character that closes a PostScript job, which shows
    // that the output was completed and not broken off.
    EXPECT_EQ(out.back(), '\004');
}

// The count in the message is that of files still open after the failed search, hence 0 here and 1
// in the test before, where cmr10 was open.
TEST_F(fontsearch, OnlyFontMissingReportsNoOpenFiles) {
    runresult r = ws.run(one_page({{.name = "nofont"}}, [](dvibuilder& b) { b.text("A"); }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(has(nocr(r.err), "[nofont [mag 1500]] could not be opened; 0 font files are open\n"));
}

// Sixteen fonts are more than the twelve files that can be open together, so the run has to close
// some and open them again. Neither may change what is printed.
TEST_F(fontsearch, SixteenFontsEvictTheLeastUsedFileAndReopenIt) {
    fs::create_directory_symlink(fs::path(TAVREK_FIXTURES) / "fonts" / "300", ws.dir / "fonts" / "300");
    ws.put("a.dvi", fixture("manyfonts.dvi"));
    runresult r = ws.run_file("a.dvi", {"-d8"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_FALSE(ws.has_log()) << ws.log();
    const std::vector<std::string> seq = font_opens(r.err);
    std::map<std::string, int> opens;
    for (const std::string& o : seq) ++opens[o];
    // The map merges repeated opens, so this counts different files, while the length of the
    // sequence counts opens; the second being larger proves that at least one file was reopened.
    EXPECT_EQ(opens.size(), 16u);
    // The postamble opens the sixteen files in its order (cmbx12 first); the
    // thirteenth closes the earliest of the files used once, cmbx12, which
    // opens again when a page needs it.
    ASSERT_GT(seq.size(), 16u) << r.err;
    EXPECT_EQ(seq.front(), "fonts/300\\cmbx12.pk OK");
    // The sixteenth open is still the first open of the sixteenth file, so no file was reopened
    // while the postamble's definitions were being read.
    EXPECT_EQ(seq.at(15), "fonts/300\\cmr10.pk OK");
    EXPECT_GE(opens["fonts/300\\cmbx12.pk OK"], 2) << r.err;
    // Closed files give their whole-file buffers back; the reopened ones are
    // read the same.
    const std::string without = ws.tvk();
    // The second run has -a, which reads font files whole into memory. Its pages must match those
    // of the run that reads the files piecemeal.
    runresult whole = ws.run_file("a.dvi", {"-a"});
    ASSERT_TRUE(whole.exited(0)) << whole.describe();
    const std::string with = ws.tvk();
    // Compares only what lies between the header comments and the page table. If %%EndComments
    // were absent, the start would be npos and substr would throw, so a broken output cannot pass
    // as equal.
    auto body = [](const std::string& t) {
        const std::size_t a = t.find("%%EndComments"), b = t.find("%%PageTable");
        return t.substr(a, b - a);
    };
    EXPECT_EQ(body(with), body(without));
    EXPECT_EQ(ws.tvk().back(), '\004');
}

// An area in a font definition takes the place of the fonts/ directory, and the size folder goes
// in front of it: area "sub\" and name cmr10 give 300\sub\cmr10.pk.
TEST_F(fontsearch, AreaOfTheDefinitionReplacesTheFontDirectory) {
    // The second argument is the place of the link relative to fonts/, so "../" puts it outside
    // that directory, where only a search that honours the area can find it.
    ws.link_font("300/cmr10.pk", "../300/sub/cmr10.pk");
    runresult r = ws.run(one_page({{.name = "cmr10", .area = "sub\\"}}, [](dvibuilder& b) { b.text("A"); }), {"-d24"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto opens = font_opens(r.err);
    ASSERT_FALSE(opens.empty()) << r.err;
    EXPECT_EQ(opens.front(), "300\\sub\\cmr10.pk OK");
    EXPECT_TRUE(lacks(r.err, "fonts/300"));
    // The backslash of the area cannot stand in the PostScript name and becomes an underscore
    // there: sub\cmr10 at 1500 is sub_cmr10_1500.
    EXPECT_TRUE(has(ws.tvk(), "/sub_cmr10_1500 NF % 300\\sub\\cmr10.pk\r\n"));
}

// With -a and -d64 the program reports the buffer it fills for each font file. The document uses
// one font at three sizes, so there are three files and three reports, and the pages must equal
// those of a run without buffers.
TEST_F(fontsearch, WholeFileBuffersReportEachNewFileOnceAndReadTheSameBytes) {
    for (const char* f : {"300/cmr10.pk", "329/cmr10.pk", "360/cmr10.pk"}) ws.link_font(f);
    ws.put("a.dvi", fixture("magfont.dvi"));
    runresult plain = ws.run_file("a.dvi");
    ASSERT_TRUE(plain.exited(0)) << plain.describe();
    const std::string without = ws.tvk();
    runresult r = ws.run_file("a.dvi", {"-a", "-d64"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(count(r.err, "openfont(): Font file "), 3u) << r.err;
    for (const char* f : {"300/cmr10.pk", "329/cmr10.pk", "360/cmr10.pk"}) {
        const auto size = fs::file_size(fs::path(TAVREK_FIXTURES) / "fonts" / f);
        char len[32];
        // The tab after the number is part of what is looked for, so a reported length that merely
        // begins with the same digits does not match.
        std::snprintf(len, sizeof len, "buffer length 0x%lx\t", static_cast<unsigned long>(size));
        std::string name = std::string("fonts/") + f;
        // The search starts at index 6, just past "fonts/", so the slash after the size folder is
        // the one replaced: fonts/300/cmr10.pk becomes fonts/300\cmr10.pk.
        name.replace(name.find('/', 6), 1, "\\");
        EXPECT_TRUE(has(r.err, "[" + name + "] " + len)) << f;
    }
    const std::string with = ws.tvk();
    auto body = [](const std::string& t) {
        const std::size_t a = t.find("%%EndComments"), b = t.find("%%PageTable");
        return t.substr(a, b - a);
    };
    EXPECT_EQ(body(with), body(without));
}

// A length or an offset held in 16 bits would wrap on this file. The run with -a must still find
// the glyph and print it like the run without.
TEST_F(fontsearch, WholeFileBufferHoldsAFileOfMoreThan65535Bytes) {
    pkbuilder pk;
    // The special comes first, so the packet of 'A' starts beyond byte 70,000; a reader that lost
    // the high bits of the offset would land in the filler.
    pk.xxx(std::string(70000, 's'));
    pk.add(letter('A', 20, 12));
    const bytes font = pk.finish();
    ASSERT_GT(font.size(), 65536u);
    ws.put("fonts/300/big.pk", font);
    const bytes dvi = one_page({{.name = "big"}}, [](dvibuilder& b) { b.text("A"); });
    runresult plain = ws.run(dvi);
    ASSERT_TRUE(plain.exited(0)) << plain.describe();
    const std::string without = pstokens(ws.tvk());
    runresult r = ws.run(dvi, {"-a", "-d64"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    char len[40];
    std::snprintf(len, sizeof len, "buffer length 0x%lx\t", static_cast<unsigned long>(font.size()));
    EXPECT_TRUE(has(r.err, len));
    EXPECT_FALSE(ws.has_log()) << ws.log();
    const std::string with = pstokens(ws.tvk());
    // Only the first glyph download is compared, from "[ <" to its D operator. The two assertions
    // after this keep substr from being called with npos.
    const std::size_t a = without.find("[ <"), b = with.find("[ <");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(with.substr(b, with.find(" D ", b) - b), without.substr(a, without.find(" D ", a) - a));
}

// The name only decides which file is tried; the reader is chosen from the content. Each case puts
// a font under the extension of another format and expects the same glyph as from a properly named
// file.
TEST_F(fontsearch, FormatIsToldByTheFirstBytesWhateverTheName) {
    pxlbuilder pxl;
    pxl.add(letter('A'));
    struct {
        const char* what;
        std::string file;
        bytes content;
        const char* fontlist;
        std::string glyph;  // the download of A to expect, from a file of the proper name
    } cases[] = {
        {"PK named .gf", "300/cmr10.gf", fixture("fonts/300/cmr10.pk"), "GF", "300/cmr10.pk"},
        {"GF named .pk", "300/cmr10.pk", fixture("fonts/300/cmr10.gf"), "PK", "300/cmr10.gf"},
        {"PXL named .pk", "300/cmr10.pk", pxl.finish(), "PK", "1500/cmr10.pxl"},
    };
    const bytes dvi = one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); });
    for (const auto& c : cases) {
        workspace proper;
        // The expected glyph comes from a run of its own, in a second workspace where the same
        // font content has its proper name, so no raster needs to be written out in the test.
        proper.put("fonts/" + c.glyph, c.glyph == "1500/cmr10.pxl" ? c.content : fixture("fonts/" + c.glyph));
        runresult want = proper.run(dvi, {}, {{"FONTLIST", "PK-GF-PXL"}});
        ASSERT_TRUE(want.exited(0)) << want.describe();
        const std::string t = pstokens(proper.tvk());
        const std::string glyph = t.substr(t.find("[ <"), t.find(" 65 D") - t.find("[ <"));

        workspace w;
        w.put("fonts/" + c.file, c.content);
        // FONTLIST is limited to the one format whose extension the file bears, so the misnamed
        // file is the one that gets tried.
        runresult r = w.run(dvi, {}, {{"FONTLIST", c.fontlist}});
        ASSERT_TRUE(r.exited(0)) << c.what << ": " << r.describe();
        EXPECT_FALSE(w.has_log()) << c.what << ": " << w.log();
        // The size folder has three digits in these cases, so index 3 is the slash that the
        // program shows as a backslash.
        EXPECT_TRUE(has(w.tvk(), " NF % fonts/" + std::string(c.file).replace(3, 1, "\\") + "\r\n")) << c.what;
        EXPECT_TRUE(has(pstokens(w.tvk()), glyph + " 65 D")) << c.what;
    }
}

// A file that exists but is no font ends the run; the search does not go on to another size. The
// contents are plain text, a preamble byte 247 with the unknown id 90, the number 1000 where PXL
// has 1001, and nothing at all.
TEST_F(fontsearch, FileOfNoKnownFormatEndsTheRun) {
    const bytes cases[] = {
        bytes{'h', 'e', 'l', 'l', 'o', '\n'},
        bytes{247, 90, 0, 0, 0, 0, 0, 0},
        bytes{0, 0, 3, 0xE8, 0, 0, 0, 0},
        bytes{},
    };
    const bytes dvi = one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); });
    for (const bytes& junk : cases) {
        workspace w;
        w.put("fonts/300/cmr10.pk", junk);
        runresult r = w.run(dvi);
        // The run ends with status 1, and the message names the file, so the user can tell which
        // font to replace.
        EXPECT_TRUE(r.exited(1)) << r.describe();
        EXPECT_TRUE(
            has(r.err, ": FATAL--reldfont():  Font file [fonts/300\\cmr10.pk] is not a valid GF, PK, or PXL file\r\n"))
            << junk.size();
    }
}

// ============================================================================
// Font records, in this process
// ============================================================================

class fontrecords : public fontbench {
protected:
    // The base class goes first because it prepares the directory that putfile writes to. Only ra,
    // rb and rc get files; a test here that defines another name gets a font without a file.
    void SetUp() override {
        fontbench::SetUp();
        for (const char* n : {"ra", "rb", "rc"}) {
            pkbuilder pk;
            pk.add(letter('A'));
            putfile(std::string("300/") + n + ".pk", pk.finish());
        }
    }
};

// Both records stay in existence, but number 5 now leads to the newer one.
TEST_F(fontrecords, LaterDefinitionOfANumberWins) {
    font_entry* first = define_named("ra", 0, 5);
    font_entry* second = define_named("rb", 0, 5);
    ASSERT_NE(first, second);
    setfntnm(5);
    EXPECT_EQ(curfont, second);
    EXPECT_STREQ(curfont->fontname, "rb");
}

// The numbers are chosen to collide in 16 bits: 65537 has the same low half as 1, and -1 the same
// as 65535. With all 32 bits compared, each finds its own record, and 65535 is reported as
// undefined although -1 exists.
TEST_F(fontrecords, FontNumbersAreComparedInAllThirtyTwoBits) {
    font_entry* one = define_named("ra", 0, 1);
    font_entry* big = define_named("rb", 0, 65537);
    font_entry* neg = define_named("rc", 0, -1);
    setfntnm(1);
    EXPECT_EQ(curfont, one);
    setfntnm(65537);
    EXPECT_EQ(curfont, big);
    setfntnm(-1);
    EXPECT_EQ(curfont, neg);
    // The fatal exit is caught and its status returned, so the test process goes on and can look
    // at the message.
    EXPECT_EQ(expectfatal([] { setfntnm(65535); }), 1);
    EXPECT_TRUE(has(consoletext(), "FATAL--setfntnm():  font 65535 undefined"));
    // Either side of the numbers found by index, and a number below a
    // defined one that was never defined itself.
    font_entry* last = define_named("rd", 0, 1023);
    // No files exist for rd and re. A record is made for a missing font too, and it can be
    // selected by number like the others.
    font_entry* past = define_named("re", 0, 1024);
    setfntnm(1023);
    EXPECT_EQ(curfont, last);
    setfntnm(1024);
    EXPECT_EQ(curfont, past);
    EXPECT_EQ(expectfatal([] { setfntnm(7); }), 1);
    EXPECT_TRUE(has(consoletext(), "FATAL--setfntnm():  font 7 undefined"));
}

// Selection looks fonts up by number, an index kept beside fontchain: once
// the records are released (the end of a DVI file) no number selects one.
TEST_F(fontrecords, ReleasedFontsAreNoLongerSelected) {
    // One number on each side of 1024, so that both ways of looking a number up have to forget
    // their records.
    define_named("ra", 0, 5);
    define_named("rb", 0, 70000);
    freefonts();
    EXPECT_EQ(fontchain, nullptr);
    // The number is defined anew, and selection must give this record; a pointer left over from
    // the released one would lead to freed memory.
    font_entry* again = define_named("rc", 0, 70000);
    setfntnm(70000);
    EXPECT_EQ(curfont, again);
    EXPECT_EQ(expectfatal([] { setfntnm(5); }), 1);
    EXPECT_TRUE(has(consoletext(), "FATAL--setfntnm():  font 5 undefined"));
}

// The font space is the scaled size divided by 6 with the fraction dropped, on the unsigned value:
// 65541 / 6 = 10923.5 gives 10923 and 5 gives 0. The size -6 is taken as 4294967290, which gives
// 715827881.
TEST_F(fontrecords, DefinitionFieldsAndFontSpace) {
    struct {
        std::int32_t s;
        std::uint32_t space;
    } cases[] = {{65541, 10923}, {655360, 109226}, {6, 1}, {5, 0}, {-6, 715827881}};
    for (auto c : cases) {
        font_entry* f = define(dvifont{.k = 9, .name = "ra", .checksum = 0xDEADBEEF, .scaled = c.s, .design = 655360});
        EXPECT_EQ(f->fontspace, c.space) << c.s;
        EXPECT_EQ(f->scaledsize, static_cast<std::uint32_t>(c.s));
        EXPECT_EQ(f->checksum, 0xDEADBEEFu);
        EXPECT_EQ(f->fontnum, 9);
        // A new record goes to the head of the chain, even when its number was defined before.
        EXPECT_EQ(fontchain, f);
    }
}

// The record holds area and name as one string, with the length of the area kept beside it: "sub\"
// has 4 characters, so the bare name starts at index 4.
TEST_F(fontrecords, AreaAndNameAreJoinedAndAFullLengthNameIsKept) {
    font_entry* f = define(dvifont{.name = "cmr10", .area = "sub\\"});
    EXPECT_STREQ(f->fontname, "sub\\cmr10");
    EXPECT_EQ(f->arealen, 4);
    // The longest name a definition can give is held whole and searched for.
    const std::string area(255, 'a'), name(255, 'n');
    define(dvifont{.name = name, .area = area});
    EXPECT_EQ(std::string(curfont->fontname), area + name);
    EXPECT_TRUE(has(consoletext(), "Font file [" + area + name + " [mag 1500]] could not be opened"));
}

// The size looked for is the run's magnification times dvimag / 1000 times s / d. For the half
// step, 1500 x 717619 / 655360 is just under 1642.5, yet 1643 is expected, which is 1500 times the
// square root of 1.2 (1643.17) rounded. A design size of 0 must not be divided by and counts as
// unscaled.
TEST_F(fontrecords, RequestedMagnification) {
    struct {
        std::int32_t s, d, dvimag, runmag, want;
    } cases[] = {
        {655360, 655360, 1000, 1500, 1500}, {786432, 655360, 1000, 1500, 1800},  // s = 1.2 d
        {717619, 655360, 1000, 1500, 1643},                                      // \magstephalf
        {655360, 655360, 1200, 1500, 1800},                                      // the DVI file's magnification
        {655360, 655360, 1000, 1800, 1800},                                      // the run's
        {786432, 655360, 1200, 1000, 1440},                                      // 1000/1500 x 1.2 x 1.2
        {655360, 0, 1000, 1500, 1500},                                           // no design size: as if unscaled
        {655360, 0, 1000, 1800, 1800},
    };
    for (auto c : cases) {
        // Both magnifications are globals that the definition reads, so they must be set before
        // define() is called.
        dvimag = c.dvimag;
        runmag = c.runmag;
        font_entry* f = define(dvifont{.name = "nofont", .scaled = c.s, .design = c.d});
        EXPECT_EQ(f->reqmag, c.want) << c.s << "/" << c.d << " dvimag " << c.dvimag << " runmag " << c.runmag;
    }
}

// After a failed search the record has no PostScript number, no raster routine and no open file,
// so code that uses such a font must not call through rasterfn.
TEST_F(fontrecords, MissingFontKeepsEmptyCharactersWithZeroWidths) {
    font_entry* f = define_named("nofont");
    EXPECT_EQ(f->psfontnum, 0);
    EXPECT_EQ(f->rasterfn, nullptr);
    EXPECT_EQ(fontstream, nullptr);
    EXPECT_EQ(nopenfonts, 0);
    for (const char_entry& e : f->chars) {
        EXPECT_EQ(e.rasterpos, -1);
        EXPECT_EQ(e.tfmwidth, 0);
        EXPECT_EQ(e.pixwidth, 0);
        EXPECT_EQ(e.rasterw, 0);
    }
    // Loading a character of a missing font has to be a silent no-op; the output is compared
    // before and after the call.
    const std::string before = output();
    loadchar('A');
    EXPECT_EQ(output(), before);
    EXPECT_TRUE(has(consoletext(), "Proceeding with zero size characters for this font"));
}

class fontevict : public fontbench {};

// At most twelve files are open. When a thirteenth is needed, the entry with the smallest use
// count is taken, and among equals the earliest one.
TEST_F(fontevict, ThirteenthFileClosesTheLeastUsedAndTheOwnerReopensIt) {
    std::vector<font_entry*> f;
    for (int i = 0; i < 14; ++i) {
        pkbuilder pk;
        pk.add(letter('A'));
        putfile("300/f" + std::to_string(i) + ".pk", pk.finish());
    }
    for (int i = 0; i < 12; ++i) f.push_back(define_named("f" + std::to_string(i), 0, i));
    EXPECT_EQ(nopenfonts, 12);
    // f0 and f2 are used once more; f1 then has the smallest count of the
    // earliest entries.
    for (int i : {0, 2}) {
        curfont = f[i];
        // openfont() works on curfont, so the font is made current first; the call raises the use
        // count of its entry although the file is already open.
        openfont(f[i]->fontname);
    }
    // f1 and f3 to f11 now have one use each. f1 is the earliest of them and loses its entry to
    // f12, so the number of open files stays at 12.
    f.push_back(define_named("f12", 0, 12));
    EXPECT_EQ(nopenfonts, 12);
    EXPECT_EQ(f[1]->fontfile, nullptr) << "f1 was evicted";
    for (int i : {0, 2, 3, 11, 12}) EXPECT_NE(f[i]->fontfile, nullptr) << "f" << i;
    // f1's glyph needs its file again: it is reopened in place of the
    // earliest entry used once, the one f12 took over.
    curfont = f[1];
    const std::string before = output();
    // loadchar() finds the file of f1 closed and opens it again by itself. The victim is f12, not
    // f3: it sits in the early entry that f1 had and has been used only once.
    loadchar('A');
    EXPECT_NE(f[1]->fontfile, nullptr);
    EXPECT_EQ(f[12]->fontfile, nullptr);
    EXPECT_NE(f[3]->fontfile, nullptr);
    // The current stream and its owner have to change together; a stream still credited to another
    // font would make the next glyph come from the wrong file.
    EXPECT_EQ(fontstream, f[1]->fontfile);
    EXPECT_EQ(streamowner, f[1]);
    EXPECT_TRUE(has(pstokens(output().substr(before.size())), "] 65 D"));
    // Selecting the font that owns the stream opens nothing.
    pfile* same = fontstream;
    // The font already owns the stream, so the pointer must stay the same and the file must not be
    // opened a second time.
    openfont(f[1]->fontname);
    EXPECT_EQ(fontstream, same);
}

// With twelve files open, the search for nofont first frees an entry by closing f0, and then finds
// nothing to put in it. The count therefore drops to 11, and f0 stays closed until it is needed
// again.
TEST_F(fontevict, FontNotFoundGivesBackItsEntry) {
    std::vector<font_entry*> f;
    for (int i = 0; i < 12; ++i) {
        pkbuilder pk;
        pk.add(letter('A'));
        putfile("300/f" + std::to_string(i) + ".pk", pk.finish());
        f.push_back(define_named("f" + std::to_string(i), 0, i));
    }
    define_named("nofont", 0, 99);
    EXPECT_EQ(nopenfonts, 11);
    EXPECT_TRUE(has(consoletext(), "could not be opened; 11 font files are open"));
    EXPECT_EQ(f[0]->fontfile, nullptr) << "the entry was taken from the least used file first";
}

// ============================================================================
// PK reader
// ============================================================================

// A bench that reads a character's rows back from the font's reader.
class rasterbench : public fontbench {
protected:
    // Rows as art, checking the row numbers and the result on the way.
    std::vector<std::string> rows_of(font_entry* f, int code, int* result = nullptr) {
        // The log collects the number and the words of each row as the raster routine delivers
        // them.
        rowlog log;
        int r = raster(f, code, log);
        if (result) *result = r;
        // The expected numbers are 0, 1, 2 and so on, so a row that is skipped, repeated or out of
        // order fails here even when its pixels look right.
        std::vector<int> want(log.numbers.size());
        for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<int>(i);
        EXPECT_EQ(log.numbers, want) << "code " << code;
        // The words are turned into text with the width in the font record, so a wrong rasterw
        // shows up as a difference in the art as well.
        return art(log, f->chars[code].rasterw);
    }
};

class fontpk : public rasterbench {
protected:
    font_entry* loadpk(const std::string& name, const bytes& file, std::uint32_t checksum = 0) {
        // The bench runs at magnification 1500 unless a test changes it, so folder 300 holds the
        // first size that is looked for.
        putfile("300/" + name + ".pk", file);
        return define_named(name, checksum);
    }
};

// Glyphs that exercise the decoder: long runs across row ends, solid rows,
// repeated rows (once: repeat command 15; several times: 14 and a count),
// rows of 33 and 40 pixels that take a second word.
std::vector<glyph> pk_glyphs() {
    std::vector<glyph> g;
    g.push_back(with_width(
        make_glyph(1, {"..****..", ".*....*.", "*......*", "*......*", "********", "*......*", "*......*", "*......*"}),
        9));
    // This glyph supplies both repeat commands: rows 1 to 3 are one row repeated twice, and rows 4
    // and 5 one row repeated once. Its solid rows let a single run cross several row ends.
    g.push_back(with_width(make_glyph(2, 12, 10,
                                      [](int x, int y) {
                                          if (y == 0) return x > 8;
                                          if (y >= 1 && y <= 3) return x % 4 == 1;      // three equal rows
                                          if (y == 4 || y == 5) return x < 3 || x > 9;  // two equal rows
                                          if (y == 6 || y == 7) return true;            // solid black
                                          if (y == 8) return false;                     // solid white
                                          return x < 2;
                                      }),
                           13));
    // 40 pixels need two 32-bit words per row, the second with 8 pixels in use.
    g.push_back(with_width(make_glyph(3, 40, 6, [](int x, int y) { return (x * 7 + y * 3) % 11 < 4 || x == 39; }), 41));
    // At 33 pixels the second word holds a single pixel, column 32, which is black in each row, so
    // dropping that word cannot go unnoticed.
    g.push_back(
        with_width(make_glyph(4, 33, 5, [](int x, int y) { return x == 32 || x == 0 || (y == 2 && x > 20); }), 34));
    g.push_back(with_width(make_glyph(5, 40, 4, [](int, int y) { return y != 1; }), 41));  // solid rows of 40
    g.push_back(with_width(make_glyph(6, {"*"}), 2));
    g.push_back(
        with_width(make_glyph(7, 31, 3, [](int x, int) { return x >= 29; }), 32));  // black run into the next row
    return g;
}

// The same seven glyphs are written in 18 ways: a bitmap, run counts with dyn_f from 0 to 13, and
// three combinations that force a larger preamble form. The decoded rows must not depend on the
// way chosen.
TEST_F(fontpk, EveryEncodingDecodesToTheRowsWritten) {
    const std::vector<glyph> glyphs = pk_glyphs();
    // Bitmap, and run counts with every dyn_f, in the three preamble forms.
    struct enc {
        pkraster raster;
        int dyn_f;
        pkform form;
    };
    std::vector<enc> encodings;
    encodings.push_back({pkraster::bitmap, -1, pkform::smallest});
    for (int f = 0; f <= 13; ++f) encodings.push_back({pkraster::runs, f, pkform::smallest});
    encodings.push_back({pkraster::runs, 13, pkform::extended});
    encodings.push_back({pkraster::runs, 5, pkform::long_form});
    encodings.push_back({pkraster::bitmap, -1, pkform::long_form});
    bool saw14 = false, saw15 = false;
    // Looks at the items the writer makes for the second glyph: a repeat of more than 1 is written
    // with nybble 14, a repeat of 1 with nybble 15. Without both, the loops below would pass
    // without testing them.
    for (const pkitem& it : pk_items(glyphs[1])) {
        saw14 |= it.kind == pkitem::repeat && it.n > 1;
        saw15 |= it.kind == pkitem::repeat && it.n == 1;
    }
    ASSERT_TRUE(saw14 && saw15) << "the glyph set must hold both repeat commands";

    int n = 0;
    for (const enc& e : encodings) {
        pkbuilder pk;
        for (const glyph& g : glyphs) pk.add(g, {.raster = e.raster, .dyn_f = e.dyn_f, .form = e.form});
        const bytes file = pk.finish();
        // The reader of the test support checks the writer first, so that a failure further down
        // points to the program's reader and not to a badly written file.
        const pkfont ref = pk_read(file);
        // A new name for each encoding, so that no definition finds the file of an earlier one.
        const std::string name = "enc" + std::to_string(n++);
        font_entry* f = loadpk(name, file);
        ASSERT_NE(f->rasterfn, nullptr);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const glyph& g = glyphs[i];
            ASSERT_EQ(ref.chars.at(i).g.art(), g.art()) << "writer and reference reader disagree";
            const char_entry& c = f->chars[g.code];
            EXPECT_EQ(c.rasterw, g.w);
            EXPECT_EQ(c.rasterh, g.h);
            EXPECT_EQ(c.xoff, g.hoff);
            EXPECT_EQ(c.yoff, g.voff);
            // The record remembers where the packet starts in the file, and the raster routine
            // seeks there later to fetch the rows.
            EXPECT_EQ(c.rasterpos, static_cast<std::int32_t>(ref.chars[i].offset));
            // The readers return 0 or -1 in these tests, so -9 shows a result that was not filled
            // in.
            int result = -9;
            EXPECT_EQ(rows_of(f, static_cast<int>(g.code), &result), g.art())
                << name << " dyn_f " << e.dyn_f << " code " << g.code;
            EXPECT_EQ(result, 0);
        }
    }
    EXPECT_TRUE(lacks(consoletext(), "charpk()"));
}

TEST_F(fontpk, WidthsAndOffsetsOfThePacketForms) {
    glyph g = make_glyph(70, {"**", "**"}).offsets(-3, 9);
    // A TFM width of 2^20 stands for 1.0, so at a scaled size of 10 points the width in scaled
    // points comes to 10 << 16.
    g.tfm = 0x100000;  // the design size
    g.dx = 12 * 65536;
    glyph odd = g;
    odd.code = 71;
    // 12.5 pixels rounds up to 13 in pixwidth, while dx keeps the fraction. The two smaller packet
    // forms hold whole pixels and no vertical escapement, so this character needs the long form.
    odd.dx = 12 * 65536 + 32768;  // half a pixel: long form only
    odd.dy = 5 * 65536;
    // Neither offset fits in a signed byte. 40000 does not fit in the 16-bit field of the record
    // either and is kept as 40000 - 65536 = -25536.
    odd.offsets(-300, 40000);
    pkbuilder pk;
    pk.add(g, {.form = pkform::short_form});
    glyph e = g;
    e.code = 72;
    pk.add(e, {.form = pkform::extended});
    pk.add(odd);
    font_entry* f = loadpk("forms", pk.finish());
    for (int code : {70, 72}) {
        const char_entry& c = f->chars[code];
        EXPECT_EQ(c.tfmwidth, 10 << 16) << code;
        EXPECT_EQ(c.dx, 12 * 65536);
        EXPECT_EQ(c.dy, 0);
        EXPECT_EQ(c.pixwidth, 12);
        EXPECT_EQ(c.xoff, -3);
        EXPECT_EQ(c.yoff, 9);
    }
    const char_entry& c = f->chars[71];
    EXPECT_EQ(c.dx, 12 * 65536 + 32768);
    EXPECT_EQ(c.dy, 5 * 65536);
    EXPECT_EQ(c.pixwidth, 13);
    EXPECT_EQ(c.xoff, -300);
    EXPECT_EQ(c.yoff, static_cast<std::int16_t>(40000));
}

// Packet lengths that need the flag's low bits: a short-form packet of more
// than 255 bytes and an extended one of more than 65535.
TEST_F(fontpk, LongPacketsOfBothShortForms) {
    // 200 x 40 pixels take 1000 bytes as a bitmap. That is more than one length byte holds, so the
    // two low bits of the flag byte must carry the rest: 1000 = 3 x 256 + 232.
    const glyph shortg = make_glyph('S', 200, 40, [](int x, int y) { return (x ^ y) % 3 == 0; });
    // 1000 x 600 pixels take 75,000 bytes, which is above the 65,535 of the extended form's two
    // length bytes, so the flag bits are needed here too.
    const glyph extg = make_glyph('E', 1000, 600, [](int x, int y) { return (x * 5 + y * 3) % 7 < 2; });
    // A small glyph behind the two long ones: it is found only if both packet lengths were read in
    // full.
    const glyph after = letter('z');
    pkbuilder pk;
    pk.add(shortg, {.raster = pkraster::bitmap, .form = pkform::short_form});
    pk.add(extg, {.raster = pkraster::bitmap, .form = pkform::extended});
    pk.add(after);
    const bytes file = pk.finish();
    const pkfont ref = pk_read(file);
    ASSERT_EQ(ref.chars.size(), 3u);
    ASSERT_NE(file[ref.chars[0].offset] & 3, 0) << "short form with a length above 255";
    ASSERT_NE(file[ref.chars[1].offset] & 3, 0) << "extended form with a length above 65535";
    font_entry* f = loadpk("long", file);
    EXPECT_EQ(rows_of(f, 'S'), shortg.art());
    EXPECT_EQ(rows_of(f, 'E'), extg.art());
    EXPECT_EQ(rows_of(f, 'z'), after.art());
}

// The second packet replaces the first completely: box, width, offsets and file position. A record
// mixed from both would read the raster of one with the box of the other.
TEST_F(fontpk, CharacterInTwoPacketsTakesTheLast) {
    const glyph first = letter('A', 5, 5), second = with_width(make_glyph('A', {"*.*", ".*."}).offsets(1, 0), 4);
    pkbuilder pk;
    pk.add(first).add(second);
    const bytes file = pk.finish();
    font_entry* f = loadpk("twice", file);
    EXPECT_EQ(f->chars['A'].rasterw, 3);
    EXPECT_EQ(f->chars['A'].pixwidth, 4);
    EXPECT_EQ(f->chars['A'].xoff, 1);
    EXPECT_EQ(f->chars['A'].rasterpos, static_cast<std::int32_t>(pk_read(file).chars.at(1).offset));
    EXPECT_EQ(rows_of(f, 'A'), second.art());
}

// The output names its fonts F1 to F32767: the font after the 32,767th ends
// the run instead of taking a number that wraps (its text would vanish).
TEST_F(fontpk, FontBeyondTheLastPostScriptNumberIsFatal) {
    pkbuilder pk;
    pk.add(with_width(make_glyph('A', 3, 4, [](int, int) { return true; }), 4));
    const bytes file = pk.finish();
    // The next font gets the number after this one, so "last" becomes 32767 and the font after it
    // has none left.
    psfontseq = INT16_MAX - 1;
    font_entry* last = loadpk("last", file);
    EXPECT_EQ(last->psfontnum, INT16_MAX);
    EXPECT_EQ(expectfatal([&] { loadpk("over", file); }), 1);
    EXPECT_TRUE(
        has(consoletext(),
            "psfontdef():  Font [over] is one font too many: PostScript font numbers name at most 32767 fonts"));
    // The refused font must not have moved the counter on, as one more step would overflow 16
    // bits.
    EXPECT_EQ(psfontseq, INT16_MAX);
}

// A definition holds records up to the highest code of its font file, and
// none when the file is missing; codes beyond read as blank characters.
TEST_F(fontpk, RecordsReachTheHighestCodeOfTheFile) {
    pkbuilder pk;
    pk.add(with_width(make_glyph('A', 3, 4, [](int, int) { return true; }), 4));
    pk.add(with_width(make_glyph('+', 2, 2, [](int, int) { return true; }), 3));
    font_entry* f = loadpk("upto", pk.finish());
    // 'A' is code 65, so codes 0 to 65 give 66 records, although the file has only two characters.
    EXPECT_EQ(f->chars.held.size(), std::size_t('A' + 1));
    EXPECT_EQ(f->chars['A'].rasterw, 3);
    EXPECT_EQ(f->chars['+'].rasterw, 2);
    for (int code : {int('B'), int('z'), 255}) {
        EXPECT_EQ(f->chars[code].rasterw, 0) << code;
        EXPECT_EQ(f->chars[code].tfmwidth, 0) << code;
        EXPECT_EQ(f->chars[code].rasterpos, -1) << code;
    }
    // '+' is 43 and 'A' is 65. Codes inside the held range that have no packet need the position
    // -1, because 0 would look like a place in the file.
    EXPECT_EQ(f->chars['B'].rasterpos, -1) << "a code between the file's codes is blank too";
    font_entry* none = define_named("nofont");
    EXPECT_TRUE(none->chars.held.empty());
    EXPECT_EQ(none->chars['A'].tfmwidth, 0);
}

// A box with no columns or no rows, as for a space, is a valid character: it moves the position by
// its width, and reading it succeeds with no rows.
TEST_F(fontpk, EmptyBoxGetsItsWidthsButNoRows) {
    pkbuilder pk;
    pk.add(with_width(make_glyph(80, 0, 5, [](int, int) { return false; }), 6));
    glyph flat = with_width(make_glyph(81, 7, 0, [](int, int) { return false; }), 8);
    pk.add(flat);
    font_entry* f = loadpk("empty", pk.finish());
    for (int code : {80, 81}) {
        EXPECT_GT(f->chars[code].tfmwidth, 0);
        EXPECT_EQ(f->chars[code].pixwidth, code == 80 ? 6 : 8);
        int result = -9;
        EXPECT_TRUE(rows_of(f, code, &result).empty());
        EXPECT_EQ(result, 0);
    }
}

// Runs are not limited to 16 bits: a big glyph's blank or solid rows make one
// run across many rows (a large font's "=" at high resolution easily has a
// white run of more than 32767 pixels), and a run as long as the largest box
// of 2016 by 2016 pixels is valid.
TEST_F(fontpk, RunsLongerThanSixteenBitsDecode) {
    // The first count comes from the blank rows 3 to 296, 294 x 300 = 88,200, and the 11 white
    // pixels that start row 297. The second glyph's black splits at its one white pixel: 20 x 2016
    // + 5 = 40,325 before it, 120,954 after it.
    const std::vector<glyph> glyphs = {
        make_glyph(61, 300, 300, [](int x, int y) { return (y < 3 || y > 296) && x > 10; }),  // white run of 88,211
        make_glyph(62, 2016, 80, [](int x, int y) { return !(x == 5 && y == 20); }),      // black: 40,325 and 120,954
        make_glyph(63, 2016, 2016, [](int x, int y) { return x == 2015 && y == 2015; }),  // white run of 4,064,255
    };
    pkbuilder pk;
    for (const glyph& g : glyphs) {
        // Makes sure that the glyphs still contain a run above 16 bits after a change to their
        // shapes; otherwise the test would pass without trying anything.
        std::uint32_t longest = 0;
        for (const pkitem& it : pk_items(g))
            if (it.kind == pkitem::run) longest = std::max(longest, it.n);
        ASSERT_GT(longest, 65535u) << "code " << g.code;
        pk.add(g, {.raster = pkraster::runs});
    }
    const bytes file = pk.finish();
    font_entry* f = loadpk("long", file);
    for (const glyph& g : glyphs) {
        int result = -9;
        EXPECT_EQ(rows_of(f, static_cast<int>(g.code), &result), g.art()) << "code " << g.code;
        EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(lacks(consoletext(), "charpk()"));
}

// A row holds 63 words of 32 bits, which is 2016 pixels. One pixel more must be refused before the
// first row is delivered, as it would be written past the end of the row.
TEST_F(fontpk, WidestRowThatFitsAndOneBeyondIt) {
    pkbuilder pk;
    pk.add(make_glyph(65, 2016, 2, [](int x, int y) { return (x + y) % 5 == 0 || x == 2015; }),
           {.raster = pkraster::bitmap});
    pk.add(make_glyph(66, 2017, 1, [](int x, int) { return x % 2 == 0; }), {.raster = pkraster::bitmap});
    font_entry* f = loadpk("wide", pk.finish());
    // The first character is read through the raster routine directly, because the number of words
    // per row matters here and not only the pixels.
    rowlog log;
    EXPECT_EQ(raster(f, 65, log), 0);
    ASSERT_EQ(log.words.size(), 2u);
    EXPECT_EQ(log.words[0].size(), 63u);
    EXPECT_EQ(art(log, 2016)[0],
              make_glyph(65, 2016, 2, [](int x, int y) { return (x + y) % 5 == 0 || x == 2015; }).art()[0]);
    rowlog none;
    // The font itself loads; only the wide character is refused, with no rows and a message that
    // names it and the file.
    EXPECT_EQ(raster(f, 66, none), -1);
    EXPECT_TRUE(none.numbers.empty());
    EXPECT_TRUE(has(consoletext(), "\r\ncharpk():  Character 66 of font file [" + dir +
                                       "/300\\wide.pk] is 2017 pixels wide, more than the 2016 a row can hold\r\n"));
}

// A file with no packets is still a valid font: it gets a PostScript number and a definition in
// the output, and its characters are blank.
TEST_F(fontpk, FontWithoutCharactersIsStillDefined) {
    font_entry* f = loadpk("none", pkbuilder().finish());
    EXPECT_EQ(f->psfontnum, 1);
    EXPECT_EQ(f->rasterfn, charpk);
    for (const char_entry& e : f->chars) EXPECT_EQ(e.rasterpos, -1);
    EXPECT_TRUE(has(output(), "/none_1500 NF % " + dir + "/300\\none.pk\r\n/F1 {1 /none_1500 SF} bdf\r\n"));
}

TEST_F(fontpk, CharacterCodeOf256EndsTheRun) {
    pkbuilder pk;
    pk.add(letter('A'));
    // The long form has a four-byte character code, so 256 can be written in it; a font record has
    // room for codes 0 to 255 only.
    pk.raw(pk_packet(letter('B'), {.form = pkform::long_form, .cc = 256}));
    putfile("300/cc.pk", pk.finish());
    EXPECT_EQ(expectfatal([&] { define_named("cc"); }), 1);
    const std::string con = consoletext();
    EXPECT_TRUE(has(con, "\r\nreadpk():  PK font file character number is too big for me\r\n"));
    EXPECT_TRUE(has(con, "FATAL--reldfont():  Font file [" + dir + "/300\\cc.pk] is not a valid GF, PK, or PXL file"));
}

// Specials, numeric specials and no-ops may stand before, between and after the packets. The
// 300-byte special needs a two-byte length, so a reader that takes one length byte would lose its
// place.
TEST_F(fontpk, SpecialsAndNoOpsBetweenPacketsArePassedOver) {
    const glyph a = letter('A'), b = letter('B', 10, 7);
    pkbuilder pk;
    pk.xxx("before the first").yyy(-5).no_op().xxx(2, std::string(300, 'q'));
    pk.add(a);
    pk.no_op().xxx(3, "three").xxx(4, "four").yyy(7);
    pk.add(b);
    pk.no_op().xxx("before post");
    font_entry* f = loadpk("specials", pk.finish());
    EXPECT_EQ(rows_of(f, 'A'), a.art());
    EXPECT_EQ(rows_of(f, 'B'), b.art());
    EXPECT_EQ(f->psfontnum, 1);
}

// Tries a second preamble byte (247) and bytes that are no PK command, each behind a special, in
// front of the first packet as well as between two packets.
TEST_F(fontpk, BadCommandAmongTheSpecialsEndsTheRun) {
    for (std::uint8_t bad : {247, 248, 249, 250, 255}) {
        for (bool first : {true, false}) {
            // The round before ended in a fatal exit, so the bench is started afresh; this also
            // clears the console text, which could otherwise satisfy the check by itself.
            restart();
            pkbuilder pk;
            if (!first) pk.add(letter('A'));
            pk.xxx("x").raw({bad});
            pk.add(letter('B'));
            putfile("300/bad.pk", pk.finish());
            EXPECT_EQ(expectfatal([&] { define_named("bad"); }), 1) << int(bad);
            EXPECT_TRUE(has(consoletext(), "FATAL--skpkspec():  Bad PK font file [" + dir + "/300\\bad.pk]\r\n"))
                << int(bad) << (first ? " before the first packet" : " between packets");
        }
    }
}

TEST_F(fontpk, FileCutShortEndsTheRunAmongTheSpecials) {
    pkbuilder pk;
    pk.add(letter('A')).add(letter('B'));
    const bytes whole = pk.finish(0);
    // With no padding asked for, the last byte is the post command. Without it the reader meets
    // the end of the file where it expects a command, and must stop there and not read on.
    putfile("300/cut.pk", truncated(whole, whole.size() - 1));  // no post
    EXPECT_EQ(expectfatal([&] { define_named("cut"); }), 1);
    EXPECT_TRUE(has(consoletext(), "FATAL--skpkspec():  Bad PK font file [" + dir + "/300\\cut.pk]\r\n"));
}

TEST_F(fontpk, PreambleChecks) {
    struct {
        bytes file;
        const char* message;
    } cases[] = {
        {patched(pkbuilder().finish(), 1, 90), "readpk():  PK font file PRE byte not followed by ID byte"},
    };
    for (auto& c : cases) {
        putfile("300/pre.pk", c.file);
        EXPECT_EQ(expectfatal([&] { define_named("pre"); }), 1);
        EXPECT_TRUE(has(consoletext(), "reldfont():  Font file [" + dir + "/300\\pre.pk] is not a valid"));
    }
}

// The warning comes only when both checksums are given and differ; 0 on either side means that
// there is nothing to compare. Each checksum is printed in decimal, hexadecimal and octal.
TEST_F(fontpk, ChecksumWarningNamesBothChecksums) {
    struct {
        std::uint32_t file, dvi;
        bool warn;
    } cases[] = {{0x12345678, 0x9abcdef0, true},
                 {0, 0x9abcdef0, false},
                 {0x12345678, 0, false},
                 {0x12345678, 0x12345678, false}};
    for (auto c : cases) {
        restart();
        pkbuilder pk({.checksum = c.file});
        pk.add(letter('A'));
        font_entry* f = loadpk("sum", pk.finish(), c.dvi);
        EXPECT_EQ(f->psfontnum, 1) << "the font is used";
        const std::string msg =
            "\r\nreadpk():  font [" + dir +
            "/300\\sum.pk] has checksum = 10#0305419896 [16#12345678] [8#02215053170] different from DVI "
            "checksum = 10#2596069104 [16#9abcdef0] [8#23257157360].  TeX preloaded .fmt file is probably "
            "out-of-date with respect to new fonts.\r\n";
        if (c.warn)
            EXPECT_TRUE(has(consoletext(), msg));
        else
            EXPECT_TRUE(lacks(consoletext(), "checksum"));
    }
}

// The preamble holds pixels per point times 65536, with 72.27 points to the inch. 272046 / 65536 x
// 72.27 is 300 dpi, and five times that is 1500; 298012 gives 328.63 dpi and so 1643.
TEST_F(fontpk, MagnificationComesFromTheHorizontalResolution) {
    struct {
        std::int32_t hppp;
        std::int32_t actmag;
    } cases[] = {{272046, 1500}, {298012, 1643}, {326455, 1800}, {181364, 1000}};
    int n = 0;
    for (auto c : cases) {
        pkbuilder pk({.hppp = c.hppp});
        pk.add(letter('A'));
        // Looked for at its own size (a file of another resolution is
        // passed over), in the folder of that size.
        runmag = c.actmag;
        std::string name = "m" + std::to_string(n++);
        // The folder is the magnification divided by 5: (1643 + 3) / 5 is 329 in whole numbers,
        // while the exact multiples stay as they are, (1500 + 3) / 5 = 300.
        putfile(std::to_string((c.actmag + 3) / 5) + "/" + name + ".pk", pk.finish());
        font_entry* f = define_named(name);
        EXPECT_EQ(f->actmag, c.actmag) << c.hppp;
        EXPECT_TRUE(endswith(psfontname(f), "_" + std::to_string(c.actmag)));
    }
}

// The rasters here are wrong in ways that would write outside the box. The reader has to give up
// with -1 and a message, and must not have delivered more rows than the box has.
TEST_F(fontpk, MalformedRastersAreRefusedWithoutExtraRows) {
    // The box has 4 rows of 10 pixels, so the runs of a valid raster add up to exactly 40.
    const glyph box = with_width(make_glyph('A', 10, 4, [](int, int) { return false; }), 11);
    // A packed number's long form with far more nybbles than any count needs,
    // after the items given, and then runs enough for the box.
    auto hugecount = [](std::vector<pkitem> items) {
        // In a packed number, n zero nybbles announce n + 1 digits, so these 21 zeros call for the
        // 22 digits pushed next. That makes 88 bits, far more than a 32-bit count holds.
        for (int i = 0; i < 21; ++i) items.push_back(pknybble(0));
        for (int i = 0; i < 22; ++i) items.push_back(pknybble(9));
        items.push_back(pkrun(5));
        items.push_back(pkrun(30));
        return items;
    };
    struct {
        const char* what;
        pkpacket packet;
        const char* message;
    } cases[] = {
        {"run past the last row",
         {.items = std::vector<pkitem>{pkrun(20), pkrun(30)}},
         "charpk():  Bad PK font file--more bits than required"},
        {"last run one pixel too long",
         {.items = std::vector<pkitem>{pkrun(10), pkrun(31)}},
         "charpk():  Bad PK font file--more bits than required"},
        {"repeat count past the last row",
         {.items = std::vector<pkitem>{pkrun(10), pkrepeat(5), pkrun(10), pkrun(20)}},
         "charpk():  Bad PK font file--more bits than required"},
        {"repeat of the last row",
         {.items = std::vector<pkitem>{pkrun(30), pkrepeat(1), pkrun(10)}},
         "charpk():  Bad PK font file--more bits than required"},
        {"repeat given as a repeat (14 then 15)",
         {.items = std::vector<pkitem>{pkrun(10), pknybble(14), pknybble(15), pkrun(10), pkrun(10)}},
         "charpk():  Bad PK font file--repeat count without a run"},
        {"two repeat commands (15 then 15)",
         {.items = std::vector<pkitem>{pkrun(10), pknybble(15), pknybble(15), pkrun(10), pkrun(10)}},
         "charpk():  Bad PK font file--repeat count without a run"},
        {"repeat count then a repeat (14 1 then 15)",
         {.items = std::vector<pkitem>{pkrun(10), pknybble(14), pknybble(1), pknybble(15), pkrun(10), pkrun(10)}},
         "charpk():  Bad PK font file--repeat count without a run"},
        {"run of 21 zero nybbles and 22 digits (beyond 32 bits)",
         {.items = hugecount({})},
         "charpk():  Bad PK font file--more bits than required"},
        {"repeat count beyond 32 bits",
         {.items = hugecount({pkrun(5), pknybble(14)})},
         "charpk():  Bad PK font file--more bits than required"},
    };
    int n = 0;
    for (auto& c : cases) {
        pkpacket p = c.packet;
        // With dyn_f 13 a run of 1 to 13 is a single nybble and longer runs take the long form, so
        // the raw nybbles in the cases are read just as they are listed.
        p.dyn_f = 13;
        p.first_black = false;
        pkbuilder pk;
        pk.add(box, p);
        font_entry* f = loadpk("mal" + std::to_string(n++), pk.finish());
        // The console text grows from case to case, and several cases expect the same message, so
        // only what was added since this point is searched.
        const std::string before = consoletext();
        rowlog log;
        EXPECT_EQ(raster(f, 'A', log), -1) << c.what;
        // Rows finished before the fault may already have been delivered, but no more than the 4
        // of the box, and in order from 0.
        EXPECT_LE(log.numbers.size(), 4u) << c.what;
        for (std::size_t i = 0; i < log.numbers.size(); ++i) EXPECT_EQ(log.numbers[i], static_cast<int>(i)) << c.what;
        EXPECT_TRUE(has(consoletext().substr(before.size()), std::string("\r\n") + c.message + "\r\n")) << c.what;
    }
}

// The box needs 40 pixels. The byte 0x11 gives two runs of 1, and the bitmap case has one byte
// instead of five, so the reader comes to the end of the file even if it takes the postamble for
// raster data.
TEST_F(fontpk, RasterRunningPastTheEndOfTheFile) {
    const glyph box = with_width(make_glyph('A', 10, 4, [](int, int) { return false; }), 11);
    struct {
        const char* what;
        pkpacket packet;
    } cases[] = {
        {"run counts", {.dyn_f = 13, .raster_bytes = bytes{0x11}}},
        {"bitmap", {.dyn_f = 14, .raster_bytes = bytes{0xAA}}},
    };
    int n = 0;
    for (auto& c : cases) {
        pkbuilder pk;
        pk.add(box, c.packet);
        // Padding bytes after the postamble would be read as raster data too, so the file is
        // written without them.
        font_entry* f = loadpk("eof" + std::to_string(n++), pk.finish(0));
        const std::string before = consoletext();
        rowlog log;
        EXPECT_EQ(raster(f, 'A', log), -1) << c.what;
        EXPECT_LE(log.numbers.size(), 4u);
        EXPECT_TRUE(has(consoletext().substr(before.size()),
                        "\r\ncharpk():  Bad PK font file--raster runs past the end of the file\r\n"))
            << c.what;
    }
}

// A code outside 0 to 255 is refused with a message, while a code that merely has no packet is an
// empty character and succeeds. The GF reader differs: there a missing character gives -1.
TEST_F(fontpk, CodesOutsideTheFontAreRefused) {
    pkbuilder pk;
    pk.add(letter('A'));
    font_entry* f = loadpk("codes", pk.finish());
    rowlog log;
    EXPECT_EQ(raster(f, 256, log), -1);
    EXPECT_EQ(raster(f, -1, log), -1);
    EXPECT_TRUE(has(consoletext(), "charpk():  Character value out of range for PK font file"));
    EXPECT_EQ(raster(f, 'Z', log), 0) << "an absent character has an empty box";
    EXPECT_TRUE(log.numbers.empty());
}

// The fixture rasters: gftype's images of four cmr10 characters.
TEST_F(fontpk, FixtureFontMatchesTheGlyphImages) {
    // The checksum passed is the one in the fixture file, so the load has to stay silent about
    // checksums.
    font_entry* f = loadpk("cmr10", fixture("fonts/300/cmr10.pk"), 0x4bf16079);
    EXPECT_TRUE(lacks(consoletext(), "checksum"));
    for (int code : {65, 103, 106, 39}) {
        glyphtext t = read_glyphtext(fs::path(TAVREK_FIXTURES) / "glyphs" / ("cmr10-" + std::to_string(code) + ".txt"));
        std::map<std::string, long>& kv = t.kv;
        const std::vector<std::string>& want = t.rows;
        const char_entry& c = f->chars[code];
        EXPECT_EQ(c.rasterw, kv["width"]) << code;
        EXPECT_EQ(c.xoff, kv["hoff"]) << code;
        EXPECT_EQ(c.yoff, kv["voff"]) << code;
        EXPECT_EQ(c.dx, kv["dx"]) << code;
        // The TFM width is a fraction of the design size in units of 2^-20, so it is multiplied by
        // the scaled size, 10 << 16, and divided by 1048576.
        EXPECT_EQ(c.tfmwidth, static_cast<std::int32_t>(static_cast<double>(kv["tfm"]) * (10 << 16) / 1048576.0))
            << code;
        EXPECT_EQ(rows_of(f, code), want) << code;
    }
}

// ============================================================================
// GF reader
// ============================================================================

class fontgf : public rasterbench {
protected:
    font_entry* loadgf(const std::string& name, const bytes& file, std::uint32_t checksum = 0) {
        putfile("300/" + name + ".gf", file);
        return define_named(name, checksum);
    }
    // A glyph's rows as the GF box holds them: one blank column on the right
    // (the builder's max_m is one past the last column, as METAFONT writes).
    static std::vector<std::string> boxed(const glyph& g) {
        std::vector<std::string> a = g.art();
        // The dot is the extra blank column, so a 9-pixel glyph is expected as rows of 10
        // characters.
        for (auto& r : a) r += '.';
        return a;
    }
    // A character written with the low-level commands, and its char_loc.
    struct lowchar {
        gfbuilder gf;
        bytes locs;
        std::int32_t start = 0;
        // Call this before writing a character's commands: it notes the file position that loc()
        // later stores as the character's start. Specials written after it, but before the boc,
        // belong to the character.
        lowchar& begin() {
            start = static_cast<std::int32_t>(gf.size());
            return *this;
        }
        lowchar& loc(std::uint8_t c, int dm = 9) {
            // The arguments give an escapement of dm whole pixels, 9 by default, and a TFM width
            // of 0x80000, half the design size.
            bytes l = gf_char_loc0(c, static_cast<std::uint8_t>(dm), 0x80000, start);
            locs.insert(locs.end(), l.begin(), l.end());
            return *this;
        }
        // The builder's own locators are switched off, since it knows nothing of characters
        // written by low-level commands; the ones collected by loc() go in their place.
        bytes finish() const { return gf.finish({.char_locs = false, .before_post_post = locs}); }
    };
};

// A GF file ends with at least four bytes of 223, and their number varies. The reader has to step
// back over them to find the id byte, however many there are.
TEST_F(fontgf, TrailingBytesOfAnyCountFromFour) {
    const glyph g = letter('A', 9, 6);
    for (int pad : {4, 5, 6, 7, 8}) {
        gfbuilder gf;
        gf.add(g);
        font_entry* f = loadgf("pad" + std::to_string(pad), gf.finish({.padding = pad}));
        EXPECT_EQ(rows_of(f, 'A'), boxed(g)) << pad;
    }
}

TEST_F(fontgf, LongSkipsAndPaints) {
    // Between the two painted rows lie 299 blank ones, and the first row has 297 black pixels.
    // Both numbers are above 255, so the skip and the paint commands need their two-byte
    // arguments.
    const glyph tall = with_width(
        make_glyph('T', 300, 301, [](int x, int y) { return (y == 0 && x > 2) || (y == 300 && x < 290); }), 301);
    gfbuilder gf;
    gf.add(tall);
    font_entry* f = loadgf("tall", gf.finish());
    EXPECT_EQ(rows_of(f, 'T'), boxed(tall));
}

TEST_F(fontgf, CodesThatAreNotInTheFile) {
    gfbuilder gf;
    gf.add(letter('A'));
    font_entry* f = loadgf("absent", gf.finish());
    rowlog log;
    // Unlike the PK and PXL readers, this one reports a code without a character as an error and
    // returns -1.
    EXPECT_EQ(raster(f, 'Z', log), -1);
    EXPECT_TRUE(has(consoletext(), "\r\nchargf():  Requested character not found in GF font file\r\n"));
    EXPECT_EQ(raster(f, 256, log), -1);
    EXPECT_TRUE(has(consoletext(), "\r\nchargf():  Character value out of range for GF font file\r\n"));
    EXPECT_TRUE(log.numbers.empty());
}

// The box stands in the character's boc and the widths in the postamble's locators. Both are put
// in the record on loading, so text can be placed before a raster has been read.
TEST_F(fontgf, BoxesAndWidthsAreTakenWhenTheFontIsLoaded) {
    glyph g = letter('A', 9, 6).offsets(2, 4);
    glyph wide = letter('B', 3, 3);
    // A fraction of a pixel does not fit the one-byte escapement of the short locator. dx keeps
    // the full value, and pixwidth rounds it to 7.
    wide.dx = 7 * 65536 + 100;  // char_loc, not char_loc0
    wide.dy = 65536;
    gfbuilder gf;
    gf.add(g).add(wide);
    font_entry* f = loadgf("boxes", gf.finish());
    const char_entry& a = f->chars['A'];
    // Nine painted columns and the blank one on the right that GF boxes written by the builder
    // have.
    EXPECT_EQ(a.rasterw, 10);
    EXPECT_EQ(a.rasterh, 6);
    EXPECT_EQ(a.xoff, 2);
    EXPECT_EQ(a.yoff, 4);
    EXPECT_EQ(a.pixwidth, 10);
    EXPECT_EQ(a.tfmwidth, static_cast<std::int32_t>(static_cast<double>(g.tfm) * (10 << 16) / 1048576.0));
    EXPECT_EQ(f->chars['B'].dx, 7 * 65536 + 100);
    EXPECT_EQ(f->chars['B'].dy, 65536);
    EXPECT_EQ(f->chars['B'].pixwidth, 7);
    EXPECT_EQ(f->actmag, 1500);
    EXPECT_EQ(f->chars['C'].rasterpos, -1);
}

// GF locators hold the code modulo 256: 300 - 256 = 44, so both characters share one locator,
// which leads to the later one. The reader has to follow the back pointer in that character's boc
// to reach the real code 44.
TEST_F(fontgf, SameResidueFollowsTheBackChain) {
    const glyph low = letter(44, 6, 5);
    const glyph high = with_width(make_glyph(300, {"***", "*.*", "***"}), 4);
    gfbuilder gf;
    gf.xxx("title of the earlier character").no_op();  // the back pointer points here, before its boc
    gf.add(low).add(high);
    font_entry* f = loadgf("chain", gf.finish());
    EXPECT_EQ(f->chars[44].rasterw, 7) << "box of code 44, not of code 300";
    EXPECT_EQ(f->chars[44].rasterh, 5);
    EXPECT_EQ(rows_of(f, 44), boxed(low));
    EXPECT_TRUE(lacks(consoletext(), "chargf()"));
}

// Here the file has code 300 but no 44, so the chain must end in a warning. A pointer to the
// character itself would make a careless reader loop for ever, and one that points forward leads
// out of the file.
TEST_F(fontgf, BackChainWithoutTheCodeIsAWarning) {
    const glyph high = with_width(make_glyph(300, {"***", "*.*", "***"}), 4);
    struct {
        const char* what;
        std::optional<std::int32_t> pointer;
    } cases[] = {{"chain ends", std::nullopt}, {"points at itself", 0}, {"points forward", 100000}};
    int n = 0;
    for (auto& c : cases) {
        gfbuilder gf;
        std::optional<std::int32_t> p = c.pointer;
        // The value 0 in the table marks the self-reference case; it is replaced by the position
        // at which the character is about to be written.
        if (p && *p == 0) p = static_cast<std::int32_t>(gf.size());
        gf.add(high, {.boc = gfboc::long_form, .back_pointer = p});
        const std::string before = consoletext();
        font_entry* f = loadgf("nochain" + std::to_string(n++), gf.finish());
        EXPECT_TRUE(has(consoletext().substr(before.size()),
                        "\r\nchargf():\tRequested character not found in back chain in GF font file\r\n"))
            << c.what;
        EXPECT_EQ(f->chars[44].rasterw, 0) << c.what;
        EXPECT_GT(f->chars[44].tfmwidth, 0) << c.what << ": the widths remain";
        // n was raised when the name was made, so it is the number of fonts loaded so far: each of
        // them still got a PostScript number.
        EXPECT_EQ(f->psfontnum, n);
    }
}

TEST_F(fontgf, ShortBocOfAnotherCodeIsAWarning) {
    gfbuilder gf;
    // The character's boc will be written at this position. The short boc has the code in the next
    // byte and no back pointer, so changing that byte to 'B' leaves a locator for 'A' that leads
    // to the wrong character, with no chain to follow.
    const std::size_t at = gf.size();
    gf.add(letter('A', 5, 5), {.boc = gfboc::short_form});
    bytes file = gf.finish();
    ASSERT_EQ(file[at], gfop::boc1);
    file[at + 1] = 'B';
    font_entry* f = loadgf("boc1", file);
    EXPECT_TRUE(has(consoletext(), "\r\nchargf():\tRequested character not found in GF font file\r\n"));
    EXPECT_EQ(f->chars['A'].rasterw, 0);
}

// Columns and rows may run from -500 to 1500, and each limit is tested on its own. The widest box
// has 1500 + 500 + 1 = 2001 pixels, which still fits a row of 2016.
TEST_F(fontgf, LargestBoxIsAcceptedAndOneMoreIsNot) {
    struct {
        std::int32_t min_m, max_m, min_n, max_n;
        bool ok;
    } cases[] = {
        {-500, 1500, 0, 0, true}, {-500, 1501, 0, 0, false}, {-501, 1500, 0, 0, false},
        {0, 0, -500, 1500, true}, {0, 0, -501, 0, false},    {0, 0, 0, 1501, false},
    };
    int n = 0;
    for (auto c : cases) {
        lowchar lc;
        // The top row is painted black over its full width, and the rest of the box is left to the
        // reader, which has to supply the blank rows.
        lc.begin()
            .gf.boc('A', -1, c.min_m, c.max_m, c.min_n, c.max_n)
            .paint(0)
            .paint(static_cast<std::uint32_t>(c.max_m - c.min_m + 1))
            .eoc();
        lc.loc('A');
        const std::string before = consoletext();
        font_entry* f = loadgf("box" + std::to_string(n++), lc.finish());
        const std::string said = consoletext().substr(before.size());
        const int w = c.max_m - c.min_m + 1, h = c.max_n - c.min_n + 1;
        if (c.ok) {
            EXPECT_TRUE(lacks(said, "chargf()"));
            EXPECT_EQ(f->chars['A'].rasterw, w);
            EXPECT_EQ(f->chars['A'].rasterh, h);
            rowlog log;
            EXPECT_EQ(raster(f, 'A', log), 0);
            ASSERT_EQ(log.numbers.size(), static_cast<std::size_t>(h));
            // The pixels are rounded up to whole 32-bit words: 2001 gives 2032 / 32 = 63 words,
            // and a box one pixel wide gives 1.
            EXPECT_EQ(log.words[0].size(), static_cast<std::size_t>((w + 31) / 32));
            const auto rows = art(log, w);
            EXPECT_EQ(rows.front(), std::string(w, '*'));
            if (h > 1) {
                EXPECT_EQ(rows.back(), std::string(w, '.'));
            }
        } else {
            EXPECT_TRUE(has(said, "\r\nchargf():  GF font file character box too large for me\r\n"))
                << c.min_m << " " << c.max_m << " " << c.min_n << " " << c.max_n;
            EXPECT_EQ(f->chars['A'].rasterw, 0);
        }
    }
}

// A maximum one below the minimum means no columns for 'A' and no rows for 'B'. Both keep the
// escapement of 9 from their locators, but have nothing to draw or download.
TEST_F(fontgf, EmptyBoxDeliversNothing) {
    lowchar lc;
    lc.begin().gf.boc('A', -1, 5, 4, 0, 0).eoc();
    lc.loc('A');
    lc.begin().gf.boc('B', -1, 0, 3, 2, 1).eoc();
    lc.loc('B');
    font_entry* f = loadgf("emptybox", lc.finish());
    for (int code : {'A', 'B'}) {
        EXPECT_TRUE(f->chars[code].rasterw <= 0 || f->chars[code].rasterh <= 0) << code;
        int result = -9;
        EXPECT_TRUE(rows_of(f, code, &result).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(f->chars[code].pixwidth, 9);
    }
    const std::string before = output();
    curfont = f;
    loadchar('A');
    EXPECT_EQ(output(), before);
}

// Specials and no-ops may stand before the boc and also between the paint commands of a row.
// Passing over them must not change the column reached or the colour that comes next.
TEST_F(fontgf, SpecialsBetweenPaintCommandsArePassedOver) {
    lowchar lc;
    lc.begin();
    lc.gf.xxx("before the boc").no_op();
    // The first paint of a row is white: 2 white and 3 black give "..***...". new_row(1) starts
    // the next row after one white pixel with black to follow, so 4 more give ".****...".
    lc.gf.boc('A', -1, 0, 7, 0, 1).paint(2).xxx("title").paint(3).yyy(7).no_op().new_row(1).paint(4);
    lc.gf.xxx(2, std::string(300, 'z')).eoc();
    lc.loc('A');
    font_entry* f = loadgf("gfxxx", lc.finish());
    EXPECT_EQ(rows_of(f, 'A'), (std::vector<std::string>{"..***...", ".****..."}));
    gfbuilder gf;
    const glyph g = letter('B', 7, 4);
    gf.add(g, {.specials = {"one", "two"}, .before_eoc = bytes{gfop::no_op, gfop::yyy, 0, 0, 0, 1}});
    f = loadgf("gfxxx2", gf.finish());
    EXPECT_EQ(rows_of(f, 'B'), boxed(g));
}

// These bytes are commands that belong outside a character, or no commands at all. Loading goes on
// with a warning, and only the character is left empty.
TEST_F(fontgf, UnexpectedByteInsideACharacter) {
    for (std::uint8_t bad : {245, 246, 247, 248, 249, 255}) {
        restart();
        lowchar lc;
        lc.begin().gf.boc('A', -1, 0, 3, 0, 0).paint(0).paint(2);
        // The reported position is that of the byte after the bad one, since the reader has
        // already consumed it when it finds it unusable.
        const std::size_t pos = lc.gf.size() + 1;
        lc.gf.op(bad).paint(1).eoc();
        lc.loc('A');
        font_entry* f = loadgf("unexp", lc.finish());
        char msg[128];
        std::snprintf(msg, sizeof msg, "\r\nchargf():  Unexpected byte %d (0x%02x) in GF font file at position %zu\r\n",
                      bad, bad, pos);
        EXPECT_TRUE(has(consoletext(), msg));
        EXPECT_EQ(f->chars['A'].rasterw, 0);
    }
}

// The same kind of byte directly after a special is met by the routine that skips specials, and
// that ends the run, while the paint loop of the test before only warns.
TEST_F(fontgf, BadCommandAmongTheSpecialsEndsTheRun) {
    struct {
        const char* what;
        bool inside;
    } cases[] = {{"before the boc", false}, {"after a special inside the character", true}};
    for (auto c : cases) {
        restart();
        lowchar lc;
        lc.begin();
        if (!c.inside) lc.gf.xxx("x").op(gfop::char_loc);
        lc.gf.boc('A', -1, 0, 3, 0, 0).paint(0).paint(2);
        if (c.inside) lc.gf.xxx("x").op(gfop::char_loc);
        lc.gf.eoc();
        lc.loc('A');
        putfile("300/badxxx.gf", lc.finish());
        EXPECT_EQ(expectfatal([&] { define_named("badxxx"); }), 1) << c.what;
        EXPECT_TRUE(has(consoletext(), "FATAL--skgfspec():  Bad GF font file [" + dir + "/300\\badxxx.gf]\r\n"))
            << c.what;
    }
}

// Row commands stop at the last painted row, but the caller counts on one call for each row of the
// box, so the reader has to deliver the remaining rows as blank ones.
TEST_F(fontgf, RowsBelowTheLastPaintedOneAreDeliveredEmpty) {
    const glyph g =
        with_width(make_glyph('A', {"*..*", "....", "....", ".**.", "...."}), 5);  // skips and a blank bottom
    gfbuilder gf;
    // The box runs from row -6 to row 4, which makes 4 + 6 + 1 = 11 rows of 5 columns.
    gf.add(g, {.box = std::array<std::int32_t, 4>{0, 4, -6, 4}});  // three more rows below
    font_entry* f = loadgf("tail", gf.finish());
    EXPECT_EQ(f->chars['A'].rasterh, 11);
    const auto rows = rows_of(f, 'A');
    ASSERT_EQ(rows.size(), 11u) << "one call per row of the box";
    EXPECT_EQ(rows[0], "*..*.");
    EXPECT_EQ(rows[3], ".**..");
    for (int r : {1, 2, 4, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(rows[r], ".....") << r;
}

// The box has 4 columns and 2 rows. In the first case 2 white and 3 black pixels reach column 5;
// in the second the row starts at column 3 and paints 2 more; the last two cases go below row 0.
// The character is dropped, and the font stays usable.
TEST_F(fontgf, PaintingOutsideTheBoxLeavesTheCharacterEmpty) {
    struct {
        const char* what;
        std::function<void(gfbuilder&)> cmds;
    } cases[] = {
        {"paint past max_m", [](gfbuilder& g) { g.boc('A', -1, 0, 3, 0, 1).paint(2).paint(3).eoc(); }},
        {"paint past max_m after new_row",
         [](gfbuilder& g) { g.boc('A', -1, 0, 3, 0, 1).paint(1).new_row(3).paint(2).eoc(); }},
        {"skip below min_n", [](gfbuilder& g) { g.boc('A', -1, 0, 3, 0, 1).paint(1).skip(5).paint(1).eoc(); }},
        {"new_row below min_n",
         [](gfbuilder& g) { g.boc('A', -1, 0, 3, 0, 1).paint(1).new_row(0).paint(1).new_row(0).paint(1).eoc(); }},
    };
    int n = 0;
    for (auto& c : cases) {
        lowchar lc;
        lc.begin();
        c.cmds(lc.gf);
        lc.loc('A');
        const std::string before = consoletext();
        font_entry* f = loadgf("outside" + std::to_string(n++), lc.finish());
        EXPECT_TRUE(has(consoletext().substr(before.size()),
                        "\r\nchargf():  GF font file character paints outside its box\r\n"))
            << c.what;
        EXPECT_EQ(f->chars['A'].rasterw, 0) << c.what;
    }
}

TEST_F(fontgf, ChecksumWarningNamesBothChecksums) {
    gfbuilder gf;
    gf.add(letter('A'));
    loadgf("gsum", gf.finish({.checksum = 0x12345678}), 0x9abcdef0);
    EXPECT_TRUE(
        has(consoletext(), "\r\nreadgf():  font [" + dir +
                               "/300\\gsum.gf] has checksum = 10#0305419896 [16#12345678] [8#02215053170] different "
                               "from DVI checksum = 10#2596069104 [16#9abcdef0] [8#23257157360].  TeX preloaded "
                               ".fmt file is probably out-of-date with respect to new fonts.\r\n"));
}

TEST_F(fontgf, BrokenTrailersEndTheRun) {
    gfbuilder gf;
    gf.add(letter('A'));
    const bytes good = gf.finish();
    std::size_t id = good.size() - 1;
    while (good[id] == 223) --id;
    // The file ends with the post_post byte, a four-byte pointer to the postamble, the id byte and
    // the 223 padding. The id was found by stepping back over the padding, so post_post is 5 bytes
    // before it and the pointer starts at pp + 1.
    const std::size_t pp = id - 5;  // post_post
    ASSERT_EQ(good[pp], gfop::post_post);
    struct {
        bytes file;
        const char* message;
    } cases[] = {
        {patched(good, pp + 5, 130), "readgf():  GF font file ID byte not found"},
        {patched(good, pp, 248), "readgf():  GF font file POSTPOST byte not found"},
        {patched(good, pp + 1, 4, 3), "readgf():  GF font file POST byte not found"},
        {bytes{247, 131}, "readgf():  FSEEK() failed--GF font file may be empty"},
        {bytes{247, 131, 223, 223, 223, 223}, "readgf():  FSEEK() failed to find GF font file POSTPOST byte"},
        {bytes{247, 131, 0, 131, 223, 223, 223}, "readgf():  FSEEK() failed to find GF font file POSTPOST byte"},
    };
    for (auto& c : cases) {
        // Each case ends in a fatal exit and uses the same file name, so each needs a fresh bench.
        restart();
        putfile("300/trail.gf", c.file);
        EXPECT_EQ(expectfatal([&] { define_named("trail"); }), 1) << c.message;
        EXPECT_TRUE(has(consoletext(), std::string("\r\n") + c.message + "\r\n"));
        EXPECT_TRUE(has(consoletext(), "reldfont():  Font file [" + dir + "/300\\trail.gf] is not a valid"));
    }
}

// The same Metafont font as GF and as PK: every character decodes to the
// same black pixels around its reference point, with the same widths.
TEST_F(fontgf, FixtureGfAndPkHoldTheSamePixels) {
    putfile("300/gcmr.gf", fixture("fonts/300/cmr10.gf"));
    putfile("300/pcmr.pk", fixture("fonts/300/cmr10.pk"));
    font_entry* g = define_named("gcmr", 0x4bf16079, 1);
    font_entry* p = define_named("pcmr", 0x4bf16079, 2);
    // The readers' messages have the form "name():", so this finds a complaint from either of
    // them, whatever it says.
    EXPECT_TRUE(lacks(consoletext(), "():"));
    using pixels = std::set<std::pair<int, int>>;
    // Collects the black pixels as distances from the reference point. The two formats may give
    // the same character boxes of different size, so rows cannot be compared directly, but
    // positions relative to the reference point must agree.
    auto black = [&](font_entry* f, int code, std::size_t& rowcount) {
        rowlog log;
        EXPECT_EQ(raster(f, code, log), 0);
        rowcount = log.numbers.size();
        pixels s;
        const char_entry& c = f->chars[code];
        const auto rows = art(log, c.rasterw);
        for (std::size_t y = 0; y < rows.size(); ++y) {
            EXPECT_EQ(rows[y].find('!'), std::string::npos) << "bits right of the raster, code " << code;
            for (int x = 0; x < c.rasterw; ++x)
                if (rows[y][x] == '*') s.emplace(x - c.xoff, c.yoff - static_cast<int>(y));
        }
        return s;
    };
    int compared = 0;
    for (int code = 0; code < 256; ++code) {
        // Both files must hold the same set of codes; a code that is absent from both is passed
        // over by the next line.
        EXPECT_EQ(g->chars[code].rasterpos < 0, p->chars[code].rasterpos < 0) << code;
        if (p->chars[code].rasterpos < 0) continue;
        EXPECT_EQ(g->chars[code].tfmwidth, p->chars[code].tfmwidth) << code;
        EXPECT_EQ(g->chars[code].dx, p->chars[code].dx) << code;
        EXPECT_EQ(g->chars[code].pixwidth, p->chars[code].pixwidth) << code;
        std::size_t gr = 0, pr = 0;
        const pixels a = black(g, code, gr), b = black(p, code, pr);
        // The number of rows delivered has to match the height in the record, with a negative
        // height counted as none.
        EXPECT_EQ(gr, static_cast<std::size_t>(std::max<int>(g->chars[code].rasterh, 0))) << code;
        EXPECT_EQ(pr, static_cast<std::size_t>(std::max<int>(p->chars[code].rasterh, 0))) << code;
        EXPECT_TRUE(a == b) << "code " << code << ": GF " << a.size() << " pixels, PK " << b.size();
        ++compared;
    }
    // Guards against a loop that compared nothing, for instance because neither font had any
    // characters.
    EXPECT_EQ(compared, 128);
}

// ============================================================================
// PXL reader
// ============================================================================

class fontpxl : public fontbench {
protected:
    font_entry* loadpxl(const std::string& name, const bytes& file, std::uint32_t checksum = 0,
                        std::int32_t scaled = 10 << 16) {
        // PXL folders are named by magnification, hence 1500 where PK and GF have 300. The scaled
        // and the design size are equal, so the size looked for stays that of the run whatever
        // scaled size a test chooses.
        putfile("1500/" + name + ".pxl", file);
        return define(dvifont{.name = name, .checksum = checksum, .scaled = scaled, .design = scaled});
    }
};

TEST_F(fontpxl, DirectoryFillsTheCharacters) {
    const glyph a = letter('A', 8, 8).offsets(-1, 7);
    const glyph b = with_width(make_glyph('B', 33, 3, [](int x, int y) { return x == 0 || x == 32 || y == 1; }), 34);
    pxlbuilder pxl;
    pxl.add(a).add(b, {.pad_ones = true});
    pxl.entry('C', {.w = 0, .h = 5, .raster = 0, .tfm = 0x80000});
    font_entry* f = loadpxl("dir", pxl.finish());
    EXPECT_EQ(f->rasterfn, charpxl);
    EXPECT_EQ(f->actmag, 1500);
    const char_entry& ca = f->chars['A'];
    EXPECT_EQ(ca.rasterw, 8);
    EXPECT_EQ(ca.rasterh, 8);
    EXPECT_EQ(ca.xoff, -1);
    EXPECT_EQ(ca.yoff, 7);
    // The first raster follows the four-byte id at the start of the file.
    EXPECT_EQ(ca.rasterpos, 4);
    // PXL has no pixel escapements, so dx and dy are 0, and the pixel width has to be worked out
    // from the TFM width.
    EXPECT_EQ(ca.dx, 0);
    EXPECT_EQ(ca.dy, 0);
    rowlog la;
    EXPECT_EQ(raster(f, 'A', la), 0);
    EXPECT_EQ(art(la, 8), a.art());
    // 33 pixels: two words a row, the padding bits as the file holds them.
    rowlog lb;
    EXPECT_EQ(raster(f, 'B', lb), 0);
    ASSERT_EQ(lb.words.size(), 3u);
    for (const auto& w : lb.words) {
        ASSERT_EQ(w.size(), 2u);
        // Only the top bit of the second word is a pixel, column 32. The other 31 are padding,
        // which this file has as ones, and the reader passes them on unmasked.
        EXPECT_EQ(w[1] & 0x7FFFFFFF, 0x7FFFFFFFu) << "padding kept";
    }
    // Row 0 has black only in columns 0 and 32: the first is the top bit of this word, the second
    // lies in the next word. Row 1 is solid, so its first word is all ones.
    EXPECT_EQ(lb.words[0][0], 0x80000000u);
    EXPECT_EQ(lb.words[1][0], 0xFFFFFFFFu);
    // A zero width is an empty character, although its pointer is 0.
    EXPECT_EQ(f->chars['C'].rasterw, 0);
    rowlog lc;
    EXPECT_EQ(raster(f, 'C', lc), 0);
    EXPECT_TRUE(lc.numbers.empty());
    // Codes 128 and above do not exist in the format.
    for (int code : {128, 200, 255}) {
        EXPECT_EQ(f->chars[code].rasterpos, -1);
        EXPECT_EQ(f->chars[code].tfmwidth, 0);
        EXPECT_EQ(f->chars[code].pixwidth, 0);
        EXPECT_EQ(f->chars[code].rasterw, 0);
    }
    const std::string before = output();
    curfont = f;
    // Code 200 has no directory entry and 'C' has no width; neither may write anything to the
    // output.
    loadchar(200);
    loadchar('C');
    EXPECT_EQ(output(), before);
}

// The directory covers codes 0 to 127. A blank entry and a code from 128 to 255 both count as
// empty characters, and only a code that no font record can hold is an error.
TEST_F(fontpxl, CodesThatAreNotInTheFile) {
    pxlbuilder pxl;
    pxl.add(letter('A'));
    font_entry* f = loadpxl("pabsent", pxl.finish());
    rowlog log;
    EXPECT_EQ(raster(f, 'Z', log), 0) << "an all-zero entry is an empty character";
    EXPECT_EQ(raster(f, 200, log), 0);
    EXPECT_EQ(raster(f, 300, log), -1);
    EXPECT_TRUE(has(consoletext(), "\r\ncharpxl():  Character value out of range for PXL font file\r\n"));
    EXPECT_TRUE(log.numbers.empty());
}

TEST_F(fontpxl, PixelWidthComesFromTheTfmWidth) {
    // The widths are computed while the font is loaded, so the factor has to be set before that.
    dvitopix = 0.25;
    struct {
        std::int32_t tfm;
        std::int16_t pixwidth;
    } cases[] = {{5, 1}, {6, 2}, {7, 2}, {9, 2}, {10, 3}, {400, 100}};
    pxlbuilder pxl;
    std::uint32_t code = 'a';
    for (auto c : cases) {
        glyph g = letter(code++, 4, 4);
        g.tfm = c.tfm;
        pxl.add(g);
    }
    // With a scaled size of 2^20 the TFM widths come through unchanged, so the small numbers in
    // the table are the tfmwidth values too.
    font_entry* f = loadpxl("pw", pxl.finish(), 0, 1 << 20);
    code = 'a';
    for (auto c : cases) {
        EXPECT_EQ(f->chars[code].tfmwidth, c.tfm);
        EXPECT_EQ(f->chars[code].pixwidth, c.pixwidth) << "tfm " << c.tfm;
        ++code;
    }
}

// The magnification comes from the trailer at the end of the file. It goes into the PostScript
// name, and the checksum beside it is compared with that of the DVI file.
TEST_F(fontpxl, TrailerMagnificationAndChecksum) {
    pxlbuilder pxl;
    pxl.add(letter('A'));
    runmag = 1643;  // looked for at the size the trailer gives
    putfile("1643/tr.pxl", pxl.finish({.checksum = 0x12345678, .mag = 1643}));
    font_entry* f = define(dvifont{.name = "tr", .checksum = 0x9abcdef0, .scaled = 10 << 16, .design = 10 << 16});
    EXPECT_EQ(f->actmag, 1643);
    EXPECT_STREQ(psfontname(f), "tr_1643");
    EXPECT_TRUE(
        has(consoletext(), "\r\nreadpxl():  font [" + dir +
                               "/1643\\tr.pxl] has checksum = 10#0305419896 [16#12345678] [8#02215053170] "
                               "different from DVI checksum = 10#2596069104 [16#9abcdef0] [8#23257157360].  TeX "
                               "preloaded .fmt file is probably out-of-date with respect to new fonts.\r\n"));
    EXPECT_EQ(f->psfontnum, 1);
}

// The trailer is intact, but its pointer to the directory leads beyond the end of the file. No
// character can be read without the directory, so the run ends.
TEST_F(fontpxl, DirectoryOutsideTheFileEndsTheRun) {
    pxlbuilder pxl;
    pxl.add(letter('A'));
    putfile("1500/far.pxl", pxl.finish({.directory_pointer = 999999}));
    EXPECT_EQ(expectfatal([&] { define_named("far"); }), 1);
    EXPECT_TRUE(has(consoletext(), "\r\nreadpxl():  FSEEK() did not find PXL font file character directory\r\n"));
    EXPECT_TRUE(has(consoletext(), "FATAL--reldfont():  Font file [" + dir + "/1500\\far.pxl] is not a valid"));
}

TEST_F(fontpxl, FileTooShortForATrailerEndsTheRun) {
    bytewriter w;
    // Eight bytes with 1001 at both ends: enough to be recognised as PXL by the first bytes, but
    // too short to hold a trailer.
    w.s32(1001).s32(1001);
    putfile("1500/short.pxl", w.data());
    EXPECT_EQ(expectfatal([&] { define_named("short"); }), 1);
    EXPECT_TRUE(has(consoletext(), "\r\nreadpxl():  FSEEK() failed--PXL font file may be empty\r\n"));
    EXPECT_TRUE(has(consoletext(), "FATAL--reldfont():  Font file [" + dir + "/1500\\short.pxl] is not a valid"));
}

// A bad raster pointer spoils one character only. It is reported while the font is loaded and its
// box is emptied, so that later reads have nothing to fetch, and the character after it still
// delivers its 8 rows.
TEST_F(fontpxl, RasterOutsideTheFileLeavesTheCharacterEmpty) {
    pxlbuilder pxl;
    pxl.add(letter('A'), {.raster_pointer = 999999}).add(letter('B'));
    font_entry* f = loadpxl("rfar", pxl.finish());
    EXPECT_TRUE(has(consoletext(), "\r\nreadpxl():  Raster of character 65 lies outside PXL font file [" + dir +
                                       "/1500\\rfar.pxl]\r\n"));
    EXPECT_EQ(f->chars['A'].rasterw, 0);
    rowlog log;
    EXPECT_EQ(raster(f, 'A', log), 0);
    EXPECT_TRUE(log.numbers.empty());
    EXPECT_EQ(raster(f, 'B', log), 0);
    EXPECT_EQ(log.numbers.size(), 8u);
}

TEST_F(fontpxl, CharacterWiderThanARowIsRefused) {
    pxlbuilder pxl;
    pxl.add(make_glyph('A', 2017, 1, [](int x, int) { return x % 3 == 0; }))
        .add(make_glyph('B', 2016, 1, [](int x, int) { return x > 2000; }));
    font_entry* f = loadpxl("pwide", pxl.finish());
    EXPECT_TRUE(has(consoletext(), "Character 65 of font file [" + dir +
                                       "/1500\\pwide.pxl] is 2017 pixels wide, more than the 2016 a row can hold\r\n"));
    rowlog log;
    // Two outcomes are accepted: if the record keeps the width, reading must fail with -1; if the
    // width was cleared on loading, the character is empty and reading gives 0. No row may be
    // delivered in either case.
    EXPECT_EQ(raster(f, 'A', log), f->chars['A'].rasterw > 0 ? -1 : 0);
    EXPECT_TRUE(log.numbers.empty());
    EXPECT_EQ(raster(f, 'B', log), 0);
    ASSERT_EQ(log.words.size(), 1u);
    EXPECT_EQ(log.words[0].size(), 63u);
}

// The format order of FONTLIST decides which file of a font is opened.
TEST(fontlist, OrderPicksTheFileToOpen) {
    pxlbuilder pxl;
    pxl.add(letter('A'));
    const bytes pxlfile = pxl.finish();
    struct {
        const char* fontlist;
        std::vector<std::string> files;
        std::vector<std::string> opens;
    } cases[] = {
        {"PXL", {"1500/cmr10.pxl", "300/cmr10.pk"}, {"fonts/1500\\cmr10.pxl OK"}},
        {"GF-PK", {"300/cmr10.gf", "300/cmr10.pk"}, {"fonts/300\\cmr10.gf OK"}},
        {"PK-GF", {"300/cmr10.gf", "300/cmr10.pk"}, {"fonts/300\\cmr10.pk OK"}},
        {"PXL-PK", {"300/cmr10.pk"}, {"fonts/1500\\cmr10.pxl FAILED", "fonts/300\\cmr10.pk OK"}},
        {"gf-pxl", {"300/cmr10.pk", "1500/cmr10.pxl", "300/cmr10.gf"}, {"fonts/300\\cmr10.gf OK"}},
        {"PXL-GF-PK", {"300/cmr10.pk", "300/cmr10.gf"}, {"fonts/1500\\cmr10.pxl FAILED", "fonts/300\\cmr10.gf OK"}},
    };
    const bytes dvi = one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); });
    for (const auto& c : cases) {
        workspace w;
        for (const std::string& f : c.files) {
            // The PXL file is built in the test and written out, while the PK and GF files are
            // linked from the fixtures.
            if (f.find(".pxl") != std::string::npos)
                w.put("fonts/" + f, pxlfile);
            else
                w.link_font(f);
        }
        runresult r = w.run(dvi, {"-d24"}, {{"FONTLIST", c.fontlist}});
        ASSERT_TRUE(r.exited(0)) << r.describe();
        // The trace with -d24 includes failed opens, so the comparison also shows that no other
        // name was tried before the file was found.
        EXPECT_EQ(font_opens(r.err), c.opens) << c.fontlist;
        EXPECT_TRUE(has(pstokens(w.tvk()), "] 65 D")) << c.fontlist;
    }
}

// A DVI file that sets code 200 in a PXL font: nothing is downloaded and
// the position does not move.
TEST(fontlist, CodeAbove127InAPxlFontIsEmpty) {
    pxlbuilder pxl;
    pxl.add(letter('A'));
    workspace w;
    w.put("fonts/1500/px.pxl", pxl.finish());
    runresult r =
        w.run(one_page({{.name = "px"}}, [](dvibuilder& b) { b.set(1, 200).text("A"); }), {}, {{"FONTLIST", "PXL"}});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_FALSE(w.has_log()) << w.log();
    // The tokens are searched for code 200 and for the number of downloads: one D operator in all,
    // which is that of 'A'.
    const std::string t = pstokens(w.tvk());
    EXPECT_TRUE(lacks(t, " 200 D"));
    EXPECT_EQ(count(t, " D "), 1u);
    const auto pages = ps_pages(w.tvk());
    ASSERT_EQ(pages.size(), 1u);
    // The A stands at 300 3000, where the text of the page begins, so code 200 has taken no space
    // in front of it.
    EXPECT_EQ(text_block(pages[0]), "F1 (A) 300 3000 S");
}

}  // namespace
