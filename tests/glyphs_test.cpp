// Font definitions and glyph downloads, and the strings and rule boxes of
// the page text.
//
// The download text is checked in this process, byte for byte.  Strings,
// oversize characters and rules are checked end to end on the .tvk files of
// hand-made DVI files, as PostScript tokens (pstokens in drivework.h), so
// that where the output rules break lines does not matter.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <regex>

#include "drivework.h"
#include "dvi/motion.h"
#include "postscript/download.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"

using namespace tavrek;
using namespace tavrek::test;
using tavrek::test::fontbench;

namespace {

// ============================================================================
// Glyph download text, in this process
// ============================================================================

class glyphtext : public fontbench {};

// Checks the complete text that loadchar() writes for one glyph: the rows in hexadecimal, then x
// offset, y offset plus one, width, height, advance and character code. Offsets (-3, -2) on a
// raster 30 wide and 2 high thus give "-3 -1 30 2". Rows are padded with zero bits to whole bytes,
// so 30 black pixels become FFFFFFFC.
TEST_F(glyphtext, DefinitionOfEachGlyph) {
    struct {
        const char* what;
        glyph g;
        // Width in DVI units. Multiplied by dvitopix it gives the advance, printed to seven
        // places: 25 times 1/3 is 8.3333333, and 1 times 1e-7 still shows as 0.0000001.
        std::int32_t tfm;
        double dvitopix;
        std::string text;
    } cases[] = {
        {"8 by 8",
         make_glyph(66,
                    {"********", "*......*", "*.****.*", "*.*..*.*", "*.*..*.*", "*.****.*", "*......*", "********"}),
         25, 1 / 3.0, "[<FF81BDA5A5BD81FF>0 8 8 8 8.3333333]66 D "},
        {"whole advance", make_glyph(67, {"*.", ".*"}), 125, 0.25, "[<8040>0 2 2 2 31.2500000]67 D "},
        {"30 wide, offsets below zero",
         make_glyph(68, {"******************************", "*............................*"}).offsets(-3, -2), 4, 0.5,
         "[<FFFFFFFC80000004>-3 -1 30 2 2.0000000]68 D "},
        {"9 wide", make_glyph(69, {"*.......*"}).offsets(4, 0), 1, 1e-7, "[<8080>4 1 9 1 0.0000001]69 D "},
        {"code 200, reference point right of the raster", make_glyph(200, {"***"}).offsets(7, 3), 3, 1.0,
         "[<E0>7 4 3 1 3.0000000]200 D "},
    };
    int n = 0;
    for (auto& c : cases) {
        restart();
        glyph g = c.g;
        g.tfm = c.tfm;
        pkbuilder pk;
        pk.add(g);
        // A new name for each case gives each one its own font file, so no case can pick up the
        // glyph of the one before.
        const std::string name = "t" + std::to_string(n++);
        putfile("300/" + name + ".pk", pk.finish());
        // A scaled size of 1 << 20 cancels the 2^20 denominator of the widths in a PK file, so the
        // width in the font record equals the number put into the glyph. The assertion below
        // confirms this before the advance is compared.
        font_entry* f = define(dvifont{.name = name, .scaled = 1 << 20, .design = 1 << 20});
        ASSERT_EQ(f->chars[g.code].tfmwidth, c.tfm);
        // Set after define(), so that this case's factor is the one in force when loadchar() works
        // out the advance.
        dvitopix = c.dvitopix;
        const std::size_t before = output().size();
        // With no font noted as last, the test can see loadchar() set lastfont to the font's
        // number. It writes no font selection itself: the expected texts begin directly with the
        // bracket.
        lastfont = 0;
        loadchar(static_cast<std::uint8_t>(g.code));
        EXPECT_EQ(output().substr(before), c.text) << c.what;
        EXPECT_EQ(f->chars[g.code].loaded, 1) << c.what;
        EXPECT_EQ(lastfont, f->psfontnum) << c.what;
    }
}

// PXL rows carry the padding bits of the file; only (w + 7) / 8 bytes of a
// row are sent, here 5 of the 8 that two words hold.
TEST_F(glyphtext, PaddingBitsWithinTheLastByteAreSentAsTheFileHoldsThem) {
    // The first row has pixels 0 and 32 black. Its fifth byte is 80 from the raster plus seven
    // padding ones, 7F, which makes FF; the blank second row ends in 7F. The three further bytes
    // that fill the second word must not appear in the text.
    const glyph g = make_glyph('B', std::vector<std::string>{"*" + std::string(31, '.') + "*", std::string(33, '.')});
    pxlbuilder pxl;
    pxl.add(g, {.pad_ones = true});
    putfile("1500/pad.pxl", pxl.finish());
    define(dvifont{.name = "pad", .scaled = 1 << 20, .design = 1 << 20});
    // The glyph's width comes to 524288 DVI units, half of 1 << 20, and 524288 / 1024 is the
    // 512.0000000 expected below.
    dvitopix = 1 / 1024.0;
    const std::size_t before = output().size();
    loadchar('B');
    EXPECT_EQ(output().substr(before), "[<80000000FF000000007F>0 2 33 2 512.0000000]66 D ");
}

// The raster is 64 by 6 pixels, 48 bytes or 96 digits, more than fits on one line of 72. The test
// rebuilds the digits from the glyph's own picture, compares them with the string once its line
// ends are removed, and then measures the lines.
TEST_F(glyphtext, LongHexStringIsBrokenOnlyAfterDigits) {
    const glyph g = make_glyph('Z', 64, 6, [](int x, int y) { return (x * y) % 7 == 1; });
    pkbuilder pk;
    pk.add(g);
    putfile("300/long.pk", pk.finish());
    define_named("long");
    const std::size_t before = output().size();
    loadchar('Z');
    const std::string text = output().substr(before);
    std::string hex;
    for (const auto& row : g.art())
        for (std::size_t i = 0; i < row.size(); i += 4) {
            // Four pixels make one digit, the leftmost being the highest bit: "*..*" gives 9. A
            // row of 64 pixels divides evenly, so no padding is needed here.
            int v = 0;
            for (int k = 0; k < 4; ++k) v = v * 2 + (row[i + k] == '*');
            hex += "0123456789ABCDEF"[v];
        }
    ASSERT_EQ(text.substr(0, 2), "[<");
    const std::size_t close = text.find('>');
    std::string got;
    // A PostScript hexadecimal string may contain line ends, so they are dropped before the
    // comparison. Any other stray character would stay in and make it fail.
    for (char ch : text.substr(2, close - 2))
        if (ch != '\r' && ch != '\n') got += ch;
    EXPECT_EQ(got, hex);
    std::size_t from = 0;
    // Looks at the lines that end inside the string. The first is measured from the start of the
    // text, so its "[<" counts towards the 72; the line holding the closing '>' is not measured.
    for (std::size_t eol = text.find("\r\n"); eol != std::string::npos && eol < close; eol = text.find("\r\n", from)) {
        EXPECT_LE(eol - from, 72u) << "line of the hexadecimal string";
        from = eol + 2;
    }
}

// A PostScript string holds at most 65535 bytes. A raster of more (a glyph
// at thousands of dots per inch: cmr10 at 8000 dpi has glyphs of 1100 x
// 1100 pixels) goes as an array of strings of whole rows, each within it,
// which the prolog's BuildChar paints band by band; up to the limit it is
// one string as before.
TEST_F(glyphtext, RasterBeyondOneStringGoesInBandsOfWholeRows) {
    // A band holds as many whole rows as fit in 65535 bytes. At 150 bytes a row that is 436 rows
    // (65400 bytes), since 437 would need 65550; the other 64 of the 500 rows go into the second
    // string.
    struct {
        int w, h;
        std::vector<int> bands;  // rows of each string
    } cases[] = {
        {680, 771, {771}},       // 85 x 771 = 65535 bytes: one string
        {680, 772, {771, 1}},    // one byte row more
        {1200, 500, {436, 64}},  // 150 bytes a row
    };
    int n = 0;
    for (const auto& c : cases) {
        const glyph g = make_glyph('W', c.w, c.h, [](int x, int y) { return (x * 7 + y * 3) % 11 == 0; });
        pkbuilder pk;
        pk.add(g);
        const std::string name = "band" + std::to_string(n++);
        putfile("300/" + name + ".pk", pk.finish());
        define_named(name);
        const std::size_t before = output().size();
        loadchar('W');
        // The text without its line ends, which may fall within a string or
        // between two numbers; `spaced` with a blank for each.
        std::string text, spaced;
        for (char ch : output().substr(before)) {
            if (ch != '\r' && ch != '\n') text += ch;
            if (ch != '\r') spaced += ch == '\n' ? ' ' : ch;
        }
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
        const bool banded = c.bands.size() > 1;
        ASSERT_EQ(text.substr(0, banded ? 3 : 2), banded ? "[[<" : "[<") << what;
        // In the banded form a '>' ends each string, so only ">]" marks the end of the array. In
        // the single form the first '>' is already the end.
        const std::size_t end = text.find(banded ? ">]" : ">");
        ASSERT_NE(end, std::string::npos) << what;
        std::vector<std::string> strings;
        // Collects the digits between each '<' and its '>', stopping at the end of the raster, so
        // the list has one entry for each band.
        for (std::size_t at = text.find('<'); at != std::string::npos && at < end; at = text.find('<', at + 1))
            strings.push_back(text.substr(at + 1, text.find('>', at) - at - 1));
        std::string hex;
        for (const auto& row : g.art()) {
            // Fills a row up to a whole byte. The outer % 8 makes the filler empty for a width
            // that is already a multiple of 8, as 680 and 1200 are; without it such a row would
            // gain eight blank pixels.
            std::string r = row + std::string((8 - row.size() % 8) % 8, '.');
            for (std::size_t i = 0; i < r.size(); i += 4) {
                int v = 0;
                for (int k = 0; k < 4; ++k) v = v * 2 + (r[i + k] == '*');
                hex += "0123456789ABCDEF"[v];
            }
        }
        ASSERT_EQ(strings.size(), c.bands.size()) << what;
        // Digits in one row, two for each byte: 170 for a width of 680 and 300 for 1200. A
        // string's length must be this times its number of rows, which proves that no row is split
        // between two strings.
        const std::size_t rowhex = 2 * (std::size_t)((c.w + 7) / 8);
        std::string joined;
        for (std::size_t i = 0; i < strings.size(); ++i) {
            EXPECT_LE(strings[i].size() / 2, 65535u) << what << ", string " << i;
            EXPECT_EQ(strings[i].size(), rowhex * (std::size_t)c.bands[i]) << what << ", string " << i;
            joined += strings[i];
        }
        // Joined in order, the bands must give the whole raster again, with no row lost, repeated
        // or moved at a boundary.
        EXPECT_EQ(joined, hex) << what;
        // Its size as before: w and h after the offsets.
        EXPECT_TRUE(has(spaced.substr(spaced.rfind('>')), " " + std::to_string(c.w) + " " + std::to_string(c.h) + " "))
            << what;
    }
}

// Each byte of the name that is not a letter or digit becomes one underscore, and another
// underscore comes before the magnification. The two-byte UTF-8 letter therefore leaves three in
// "caf___1643". The magnification is written as a signed 16-bit number: 70000 - 65536 is 4464, and
// 40000 - 65536 is -25536.
TEST_F(glyphtext, PostScriptFontNames) {
    struct {
        const char* name;
        std::int32_t actmag;
        const char* ps;
    } cases[] = {
        {"cmr10", 1500, "cmr10_1500"},
        {"fonts:my-font", 1500, "fonts_my_font_1500"},
        {"caf\xe9", 1500, "caf__1500"},
        {"caf\xc3\xa9", 1643, "caf___1643"},
        {"sub\\CMR10", 1643, "sub_CMR10_1643"},
        {"a.b c", 1000, "a_b_c_1000"},
        {"x", 70000, "x_4464"},
        {"x", 40000, "x_-25536"},
    };
    for (auto& c : cases) {
        // The record is zeroed and only the name and magnification are filled in, so the expected
        // names depend on these two fields alone.
        font_entry f{};
        std::snprintf(f.fontname, sizeof f.fontname, "%s", c.name);
        f.actmag = c.actmag;
        EXPECT_STREQ(psfontname(&f), c.ps) << c.name;
    }
}

// Defines four fonts in turn and compares the whole output. Each definition writes two lines: one
// that creates the font under its PostScript name, with the file's path as a comment, and one that
// binds the short name /F1, /F2 and so on.
TEST_F(glyphtext, EachFontReadIsDefinedUnderTheNextNumber) {
    for (const char* n : {"fa", "fb", "fc", "cmr10"}) {
        pkbuilder pk;
        pk.add(with_width(make_glyph('A', {"*"}), 2));
        putfile(std::string("300/") + n + ".pk", pk.finish());
    }
    std::string want;
    int k = 0;
    for (const char* n : {"fa", "fb", "fc", "cmr10"}) {
        // The number passed in counts from 0 while psfontnum counts from 1. After the increment k
        // is the PostScript number expected for this font, and it is used as such in the lines
        // below.
        font_entry* f = define_named(n, 0, k++);
        EXPECT_EQ(f->psfontnum, k);
        want += std::string("/") + n + "_1500 NF % " + dir + "/300\\" + n + ".pk\r\n";
        want += "/F" + std::to_string(k) + " {1 /" + n + "_1500 SF} bdf\r\n";
    }
    EXPECT_EQ(output(), want);
    EXPECT_EQ(psfontseq, 4);
}

// A definition line longer than a line of the output starts a new line and
// is continued as a comment.
TEST_F(glyphtext, LongDefinitionLineIsContinuedAsAComment) {
    const std::string name = "averyveryverylongfontname";
    pkbuilder pk;
    pk.add(with_width(make_glyph('A', {"*"}), 2));
    putfile("300/" + name + ".pk", pk.finish());
    define_named(name);
    // The length of this line depends on the scratch folder's path, so the two assertions check it
    // first. Above 72 characters it has to be split, and below 139 what is left after the first 71
    // fits on a single continuation line. In a folder with a much longer path the test stops here,
    // not at a confusing mismatch.
    const std::string full = "/" + name + "_1500 NF % " + dir + "/300\\" + name + ".pk";
    ASSERT_GT(full.size(), 72u);
    ASSERT_LT(full.size(), 71u + 68u);
    EXPECT_EQ(output(),
              "\r\n" + full.substr(0, 71) + "-\r\n%-" + full.substr(71) + "\r\n/F1 {1 /" + name + "_1500 SF} bdf\r\n");
}

// Whether a glyph has been sent is kept in each font record, not by file name. A second record for
// the same file starts with nothing loaded, gets the next PostScript number and needs its own
// download, because the first one went into another PostScript font.
TEST_F(glyphtext, SecondDefinitionOfAFontIsReadAndDownloadedAgain) {
    pkbuilder pk;
    pk.add(with_width(make_glyph('A', {"**", "**"}), 3));
    putfile("300/twice.pk", pk.finish());
    font_entry* one = define_named("twice", 0, 0);
    loadchar('A');
    EXPECT_EQ(one->chars['A'].loaded, 1);
    font_entry* two = define_named("twice", 0, 1);
    ASSERT_NE(one, two);
    EXPECT_EQ(one->psfontnum, 1);
    EXPECT_EQ(two->psfontnum, 2);
    EXPECT_EQ(two->chars['A'].loaded, 0);
    const std::size_t before = output().size();
    loadchar('A');
    // Two rows of two black pixels are C0 C0. The advance is formatted here from the record's own
    // width, so the check does not depend on how that width was rounded when the font was read.
    EXPECT_EQ(output().substr(before), "[<C0C0>0 2 2 2 " + std::string([&] {
                                           char b[32];
                                           std::snprintf(b, sizeof b, "%.7f", two->chars['A'].tfmwidth * tex_dvitopix);
                                           return std::string(b);
                                       }()) +
                                           "]65 D ");
    EXPECT_EQ(lastfont, 2);
}

// A glyph whose file cannot be opened any more when it is needed: nothing
// is downloaded and the character stays not loaded, but setchar still
// writes its string.
TEST_F(glyphtext, GlyphWhoseFileIsGoneIsNotDownloaded) {
    pkbuilder pk;
    pk.add(with_width(make_glyph('A', {"**", "**"}), 3));
    const std::string path = putfile("300/gone.pk", pk.finish());
    font_entry* f = define_named("gone");
    // The font file may still be open from the definition, and on a POSIX system a removed file
    // stays readable through an open descriptor. Closing it first makes the download open the file
    // again, and that has to fail.
    closeopenfonts();
    std::filesystem::remove(path);
    curfont = f;
    // Sets up the page position by hand, since no DVI file is run here: one inch in from the
    // corner at 300 dots per inch. The y written to the output counts up from the bottom, 3300 -
    // vv, hence 3000 in the string below.
    xoffpix = yoffpix = 300;
    hh = vv = 300;
    h = v = 0;
    fontchanged = false;
    lastfont = 0;
    const std::size_t before = output().size();
    // Downloads go straight to the output, while strings collect in textbuf. The test therefore
    // looks for the missing glyph in the one and for the string in the other.
    setchar('A', true);
    const std::string direct = output().substr(before);
    EXPECT_EQ(direct.find("[<"), std::string::npos) << direct;
    EXPECT_EQ(f->chars['A'].loaded, 0);
    EXPECT_TRUE(has(consoletext(), "could not be opened"));
    EXPECT_TRUE(has(std::string(textbuf, textbuf + textptr), "(A)300 3000 S\n"));
    // The position moves by the glyph's width of 3 pixels although no glyph was sent, so the text
    // after it stays in place.
    EXPECT_EQ(hh, 303);
    // A run of such characters leaves them out.
    const int text_before = textptr;
    const uint8_t run[] = {'A', 'A'};
    setrun(run, 2);
    EXPECT_EQ(std::string(textbuf + text_before, textbuf + textptr).find('('), std::string::npos)
        << std::string(textbuf + text_before, textbuf + textptr);
    EXPECT_EQ(output().find("[<"), std::string::npos);
    EXPECT_EQ(f->chars['A'].loaded, 0);
    // Two more characters of 3 pixels each: 303 + 6 is 309.
    EXPECT_EQ(hh, 309) << "the position moves past the run";
}

// A file size limit (ulimit -f) stops the output as a full disk does: the
// glyph whose writes fail ends the run with the full-disk message, rather
// than the run going on to the end with every later write lost.
TEST(glyphspace, FileSizeLimitStopsTheRunAtTheGlyph) {
    workspace ws;
    pkbuilder pk;
    // At 2016 by 400 pixels the glyph takes 201600 digits, about twice the limit of 100 KiB, so
    // the writes must fail in the middle of this glyph.
    pk.add(with_width(make_glyph('B', 2016, 400, [](int x, int y) { return (x + y) % 7 == 0; }), 2017));
    ws.put("fonts/300/big.pk", pk.finish());
    ws.put("a.dvi", one_page({{.name = "big"}}, [](dvibuilder& b) { b.down(pt(100)).right(pt(10)).text("BB"); }));
    // 100 KiB; the glyph alone is 400 rows of 504 digits.
    runresult r = ws.run_limited(100);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "FATAL--loadchar():  Output error -- disk storage probably full\r\n")) << r.err;
    // The message must come from the glyph's own download. One naming dviterm() would mean that
    // the failure was noticed in a different place.
    EXPECT_TRUE(lacks(r.err, "dviterm()")) << r.err;
}

// ============================================================================
// Strings, oversize characters and rules, end to end
// ============================================================================

// The test font "tst": letters 8 by 8, 9 pixels apart; x without a raster,
// 5 pixels wide; W 151 pixels wide and H 151 high (larger than the default
// limit of 150); V 150 by 150, just within it; r with its reference point
// 20 pixels right of its raster.
bytes tst_font() {
    // Widths are given in whole pixels, so the tests can add up positions by hand: a letter moves
    // the position by 9, x by 5, W by 152, H by 3 and V by 151.
    pkbuilder pk;
    for (char c : std::string("abcde"))
        pk.add(with_width(
            make_glyph(static_cast<std::uint32_t>(c), 8, 8, [&](int x, int y) { return (x * 3 + y + c) % 4 == 0; }),
            9));
    pk.add(with_width(make_glyph('x', 0, 0, [](int, int) { return false; }), 5));
    pk.add(with_width(make_glyph('W', 151, 2, [](int x, int) { return x % 2 == 0; }), 152));
    pk.add(with_width(make_glyph('H', 2, 151, [](int, int y) { return y % 2 == 0; }), 3));
    pk.add(with_width(make_glyph('V', 150, 150, [](int x, int y) { return x == y; }), 151));
    pk.add(with_width(make_glyph('r', {"****", "*..*", "****"}).offsets(20, 2), 9));
    return pk.finish();
}

// Runs the real program on a one-page DVI file that uses the font tst. Tests look at the page in
// two parts: direct_part() for what is written at once (downloads, rules, oversize groups) and
// text_block() for the strings collected for the page. Text starts at 300 3000.
class glyphrun : public ::testing::Test {
protected:
    workspace ws;
    void SetUp() override { ws.put("fonts/300/tst.pk", tst_font()); }
    // Runs the one-page file and returns its single page.
    std::string page(const std::function<void(dvibuilder&)>& body, std::vector<std::string> switches = {},
                     runresult* result = nullptr) {
        runresult r = ws.run(one_page({{.name = "tst"}}, body), switches);
        EXPECT_TRUE(r.exited(0)) << r.describe();
        // A run without errors leaves no log file, so an unexpected complaint fails the test even
        // when the exit code is 0.
        EXPECT_FALSE(ws.has_log()) << ws.log();
        if (result) *result = r;
        const auto pages = ps_pages(ws.tvk());
        EXPECT_EQ(pages.size(), 1u);
        // With no page the expectation above has already failed. An empty string lets the test go
        // on to its own checks without indexing an empty vector.
        return pages.empty() ? "" : pages[0];
    }
    // Searches anywhere in the text; a pattern that must cover all of it carries its own ^ and $.
    static bool matches(const std::string& s, const std::string& re) { return std::regex_search(s, std::regex(re)); }
};

// S takes x and y, T only x, for a string on the baseline of the one before. After "ab" the
// position is 300 + 18 + 50 = 368, so "cd" uses T; the move down by 40 makes "e" use S with 2960.
// The rule is drawn 11 wide, from 424 to 435, and the string after it is written with S again
// although its baseline is unchanged.
TEST_F(glyphrun, StringsOnOneBaselineUseT) {
    const std::string p = page([](dvibuilder& b) {
        b.text("ab").right(sp_px(50)).text("cd").down(sp_px(40)).text("e").right(sp_px(20)).text("a");
        b.rule(sp_px(2.6), sp_px(10.4)).text("b");
    });
    const std::string t = text_block(p);
    EXPECT_TRUE(matches(t, R"(^F1 \(ab\) 300 3000 S \(cd\) 368 T \(e\) 386 2960 S \(a\) 415 T \(b\) 435 2960 S$)"))
        << t;
    // Rule sizes are rounded up to whole pixels: 10.4 by 2.6 becomes 11 by 3.
    EXPECT_TRUE(has(direct_part(p), "424 2960 M 11 3 B")) << direct_part(p);
}

// A string is closed after 57 characters. The rest starts at 300 + 57 * 9 = 813 on the same
// baseline, and the glyph is still downloaded once.
TEST_F(glyphrun, RunOfSixtyCharactersIsTwoStrings) {
    const std::string p = page([](dvibuilder& b) { b.text(std::string(60, 'a')); });
    EXPECT_EQ(text_block(p), "F1 (" + std::string(57, 'a') + ") 300 3000 S (aaa) 813 T");
    EXPECT_EQ(count(direct_part(p), " 97 D"), 1u);
}

TEST_F(glyphrun, RunCutAtTheRightEdge) {
    // The run starts at 300 + 3893 = 4193. The c ends at 4193 + 27 = 4220, within the limit of
    // 4224; the d would end at 4229, so it and the e are dropped. The message about it needs -d32
    // and is silenced by -q.
    auto body = [](dvibuilder& b) { b.right(sp_px(3893)).text("abcde"); };
    runresult r;
    std::string p = page(body, {"-d32"}, &r);
    EXPECT_EQ(text_block(p), "F1 (abc) 4193 3000 S");
    const std::string d = direct_part(p);
    for (const char* code : {" 97 D", " 98 D", " 99 D"}) EXPECT_TRUE(has(d, code));
    for (const char* code : {" 100 D", " 101 D"}) EXPECT_TRUE(lacks(d, code)) << "off the page: not downloaded";
    EXPECT_TRUE(has(r.err, "setstr(): Text [abcde] truncated at page boundaries.\r\n"));
    p = page(body, {}, &r);
    EXPECT_TRUE(lacks(r.err, "truncated"));
    p = page(body, {"-d32", "-q"}, &r);
    EXPECT_TRUE(lacks(r.err, "truncated"));
}

// The x has a width but no pixels: it is neither downloaded nor put into a string, yet it moves
// the position from 318 to 323, where the next string starts. Leaving it out does not count as
// truncation.
TEST_F(glyphrun, CharacterWithoutRasterBreaksTheString) {
    runresult r;
    const std::string p = page([](dvibuilder& b) { b.text("abxcd"); }, {"-d32"}, &r);
    EXPECT_EQ(text_block(p), "F1 (ab) 300 3000 S (cd) 323 T");
    EXPECT_TRUE(lacks(r.err, "truncated"));
    EXPECT_TRUE(lacks(direct_part(p), " 120 D"));
}

TEST_F(glyphrun, BigCharacterIsSentEachTimeItIsSet) {
    // Reaches the big character in both ways: through a run of set_char commands and through set1,
    // which is handled one character at a time. The positions are 300, then 452 after a width of
    // 152, then 613 after another W and an a.
    const std::string p = page([](dvibuilder& b) { b.text("W").set(1, 'W').text("aW"); });
    const std::string d = direct_part(p);
    EXPECT_EQ(count(d, "] 87 D"), 3u) << d;
    EXPECT_EQ(count(d, "BB "), 3u);
    const std::string group = R"(BB \[ <[0-9A-F]+> 0 2 151 2 [0-9.]+ \] 87 D \(W\) )";
    EXPECT_TRUE(matches(d, group + R"(300 3000 S BE)")) << d;
    EXPECT_TRUE(matches(d, group + R"(452 3000 S BE)")) << d;
    EXPECT_TRUE(matches(d, R"(\] 97 D BB \[ <[0-9A-F]+> 0 2 151 2 [0-9.]+ \] 87 D \(W\) 613 3000 S BE)")) << d;
    // The groups leave the text: a string breaks before the big character.
    EXPECT_EQ(text_block(p), "F1 (a) 604 3000 S");
    // The setstr form ends its string line before BE; setchar's stays on one line.
    const std::string raw = p;
    EXPECT_TRUE(has(raw, "(W)300 3000 S\r\nBE  ")) << raw;
    EXPECT_TRUE(has(raw, "(W)452 3000 S BE  ")) << raw;
}

// The limit applies to width and height separately, and 150 itself is still within it. H is 2 wide
// but 151 high and goes into a group of its own; V, 150 both ways, is downloaded once and used
// twice in an ordinary string.
TEST_F(glyphrun, SizeLimitOnEitherSide) {
    const std::string p = page([](dvibuilder& b) { b.text("HV").text("V"); });
    const std::string d = direct_part(p);
    EXPECT_EQ(count(d, "] 72 D"), 1u);
    EXPECT_TRUE(matches(d, R"(BB \[ <[0-9A-F]+> 0 151 2 151 [0-9.]+ \] 72 D \(H\) 300 3000 S BE)")) << d;
    EXPECT_EQ(count(d, "] 86 D"), 1u) << "150 by 150 is downloaded once";
    EXPECT_EQ(text_block(p), "F1 (VV) 303 3000 S");
}

// With a limit of 0 even an 8 by 8 letter is oversize. The second a is sent again, and the page
// text is left with nothing but the font selection.
TEST_F(glyphrun, SizeLimitOfZeroSendsEveryCharacterInItsOwnGroup) {
    const std::string p = page([](dvibuilder& b) { b.text("ab").set(1, 'a'); }, {"-s0"});
    const std::string d = direct_part(p);
    EXPECT_EQ(count(d, "BB "), 3u);
    EXPECT_EQ(count(d, "] 97 D"), 2u);
    EXPECT_TRUE(matches(
        d,
        R"(\] 97 D \(a\) 300 3000 S BE BB \[ <[0-9A-F]+> [-0-9 .]+\] 98 D \(b\) 309 3000 S BE BB .* \] 97 D \(a\) 318 3000 S BE)"))
        << d;
    EXPECT_EQ(text_block(p), "F1");
}

// Fonts A and B: after an oversize character of A (B's glyph being the
// last download), a character of A that is not loaded yet is downloaded
// after A has been selected again, since the group left B selected.
TEST_F(glyphrun, FontIsSelectedAgainAfterAnOversizeGroup) {
    ws.put("fonts/300/tsb.pk", tst_font());
    bytes dvi = one_page({{.k = 0, .name = "tst"}, {.k = 1, .name = "tsb"}}, [](dvibuilder& b) {
        // Positions: a at 300, b at 309, W at 318, the second a at 318 + 152 = 470, and c at 479 +
        // 20 = 499. Only c still needs a download after the group, so the F1 expected before it
        // shows the new selection.
        b.text("a").font(1).text("b").font(0).set(1, 'W').text("a").right(sp_px(20)).text("c");
    });
    runresult r = ws.run(dvi);
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto pages = ps_pages(ws.tvk());
    ASSERT_EQ(pages.size(), 1u);
    const std::string d = direct_part(pages[0]);
    EXPECT_TRUE(
        matches(d, R"(^BOP F1 \[ <[0-9A-F]+> [-0-9 .]+\] 97 D F2 \[ <[0-9A-F]+> [-0-9 .]+\] 98 D )"
                   R"(BB \[ <[0-9A-F]+> [-0-9 .]+\] 87 D \(W\) 318 3000 S BE F1 \[ <[0-9A-F]+> [-0-9 .]+\] 99 D )"))
        << d;
    // The page text has its own run of font selections, separate from those among the downloads:
    // F1, F2 and F1 again, one at each change.
    EXPECT_EQ(text_block(pages[0]), "F1 (a) 300 3000 S F2 (b) 309 T F1 (a) 470 T (c) 499 T");
}

// Q draws a rule of the size last given to B. Only one size is remembered: after the rule 5 high,
// the one 3 high needs M and B again. The move down by 100 keeps the size, so Q is enough there. A
// new page starts without a remembered size, as the second page shows.
TEST_F(glyphrun, RuleOfTheSameSizeAsTheLastIsAQ) {
    const std::int32_t h = sp_px(2.6), h2 = sp_px(4.3), w = sp_px(10.4);
    dvibuilder b;
    b.pre().bop();
    b.put_rule(h, w)
        .right(sp_px(30))
        .put_rule(h, w)
        .put_rule(h2, w)
        .put_rule(h, w)
        .push()
        .down(sp_px(100))
        .put_rule(h, w)
        .pop();
    b.eop().bop().put_rule(h, w).eop();
    runresult r = ws.run(b.finish(), {"-b"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto pages = ps_pages(ws.tvk());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pstokens(pages[0]),
              "BOP 300 3000 M 11 3 B 330 3000 Q 330 3000 M 11 5 B 330 3000 M 11 3 B 330 2900 Q 1 EOP");
    EXPECT_EQ(pstokens(pages[1]), "BOP 300 3000 M 11 3 B 1 EOP");
}

// Unlike characters, rules are written even when they lie wholly off the page, and so with
// negative coordinates. The conversion of a negative distance to pixels lands one higher than
// plain subtraction: 300 - 1000 is written as -699.
TEST_F(glyphrun, RulesAreNotClippedToThePage) {
    dvibuilder b;
    b.pre().bop().right(sp_px(-1000)).down(sp_px(5000)).put_rule(sp_px(2.6), sp_px(10.4)).eop();
    runresult r = ws.run(b.finish());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto pages = ps_pages(ws.tvk());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pstokens(pages[0]), "BOP -699 -2000 M 11 3 B 1 EOP");
}

// Code 200 is not in the font. It is traced with its octal and decimal codes, but it has no width,
// so the c after it is traced at the same 318. The traces give vv as counted from the top, not the
// 3000 of the output.
TEST_F(glyphrun, TracesOfCharactersAndStrings) {
    runresult r;
    page([](dvibuilder& b) { b.text("ab").set(1, 200).set(1, 'c'); }, {"-d128"}, &r);
    EXPECT_TRUE(has(r.err, "setstr(\"ab\") (hh,vv) = (300,300) font name <tst>\r\n"));
    EXPECT_TRUE(has(r.err, "setchar('\\310'<200>) (hh,vv) = (318,300) font name <tst>\r\n"));
    EXPECT_TRUE(has(r.err, "setchar('c'<99>) (hh,vv) = (318,300) font name <tst>\r\n"));
}

TEST_F(glyphrun, EmptyRulesDrawNothingButSetRuleAdvances) {
    const std::int32_t w = sp_px(10.4);
    struct {
        const char* what;
        std::function<void(dvibuilder&)> rule;
        const char* text;
    } cases[] = {
        {"set_rule of height 0", [&](dvibuilder& b) { b.rule(0, w); }, "F1 (a) 311 3000 S"},
        {"set_rule of negative height", [&](dvibuilder& b) { b.rule(-5, w); }, "F1 (a) 311 3000 S"},
        {"set_rule of width 0", [&](dvibuilder& b) { b.rule(sp_px(3), 0); }, "F1 (a) 300 3000 S"},
        {"put_rule of height 0", [&](dvibuilder& b) { b.put_rule(0, w); }, "F1 (a) 300 3000 S"},
        {"set_rule drawn", [&](dvibuilder& b) { b.rule(sp_px(2.6), w); }, "F1 (a) 311 3000 S"},
    };
    for (auto& c : cases) {
        const std::string p = page([&](dvibuilder& b) {
            c.rule(b);
            b.text("a");
        });
        EXPECT_EQ(text_block(p), c.text) << c.what;
        const bool drawn = std::string(c.what) == "set_rule drawn";
        EXPECT_EQ(has(direct_part(p), " B "), drawn) << c.what << ": " << direct_part(p);
    }
}

// The put commands leave the position where it was, so a and b share 300, and d and e share 318.
// Characters set by commands with a parameter each get their own string, even where they follow on
// directly like b and c.
TEST_F(glyphrun, PutSetsWithoutMovingAndSetMoves) {
    const std::string p = page([](dvibuilder& b) { b.put(1, 'a').set(1, 'b').set(1, 'c').put(2, 'd').text("e"); });
    EXPECT_EQ(text_block(p), "F1 (a) 300 3000 S (b) 300 T (c) 309 T (d) 318 T (e) 318 T");
}

TEST_F(glyphrun, CharactersOffThePageAreNotSet) {
    // Moves are in pixels from 300, and a negative one lands one higher than the plain sum, so
    // -301 reaches 0 and -302 reaches -1. The right edge is the position less the x offset plus
    // the advance: for r, 11 - 20 + 9 = 0 is just on the page; for a at 4215 it is 4224, the last
    // one allowed.
    struct {
        const char* what;
        double right, down;
        bool on;
        char code = 'a';
    } cases[] = {
        {"right edge of r at 0", -290, 0, true, 'r'},
        {"right edge of r at -1", -291, 0, false, 'r'},
        {"left edge", -301, 0, true},
        {"left of the page", -302, 0, false},
        {"top edge", 0, -301, true},
        {"above the page", 0, -302, false},
        {"bottom edge", 0, 3000, true},
        {"below the page", 0, 3001, false},
        {"right edge at 4224", 3915, 0, true},
        {"right edge at 4225", 3916, 0, false},
    };
    for (auto& c : cases) {
        // set1 and a run of set_char take different routes and report a dropped character in
        // different words, so each edge is tried with both. On either route a character off the
        // page must be neither set nor downloaded.
        for (bool single : {true, false}) {
            runresult r;
            const std::string p = page(
                [&](dvibuilder& b) {
                    b.right(sp_px(c.right)).down(sp_px(c.down));
                    if (single)
                        b.set(1, static_cast<unsigned char>(c.code));
                    else
                        b.text(std::string(1, c.code));
                },
                {"-d32"}, &r);
            const std::string what = std::string(c.what) + (single ? " (set1)" : " (set_char)");
            const std::string code = std::to_string(static_cast<int>(c.code));
            EXPECT_EQ(has(text_block(p), std::string("(") + c.code + ")"), c.on) << what << ": " << text_block(p);
            EXPECT_EQ(has(direct_part(p), " " + code + " D"), c.on) << what;
            char note[80];
            std::snprintf(note, sizeof note, "setchar(): Char %c [10#%3d 8#%03o 16#%02x] off page.\r\n", c.code, c.code,
                          c.code, c.code);
            if (c.on) {
                EXPECT_TRUE(lacks(r.err, "off page")) << what;
                EXPECT_TRUE(lacks(r.err, "truncated")) << what;
            } else if (single) {
                EXPECT_TRUE(has(r.err, note)) << what;
            } else {
                EXPECT_TRUE(
                    has(r.err, std::string("setstr(): Text [") + c.code + "] truncated at page boundaries.\r\n"))
                    << what;
            }
        }
    }
    // A code that is not printable ASCII shows as '?' in the message, with its number in decimal,
    // octal and hexadecimal beside it.
    runresult r;
    page([](dvibuilder& b) { b.right(sp_px(5000)).set(1, 200); }, {"-d32"}, &r);
    EXPECT_TRUE(has(r.err, "setchar(): Char ? [10#200 8#310 16#c8] off page.\r\n"));
}

TEST_F(glyphrun, GlyphsAreSentAgainOnEveryPageWithReloading) {
    dvibuilder b;
    b.pre().bop().fontdef({.name = "tst"}).font(0).text("ab").eop();
    b.bop().font(0).text("a").eop();
    const bytes dvi = b.finish();
    // Without -v a glyph sent on page 1 stays available, so page 2 has no download, though its
    // text selects the font again.
    runresult r = ws.run(dvi, {"-b"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    auto pages = ps_pages(ws.tvk());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(count(pstokens(ws.tvk()), "] 97 D"), 1u);
    EXPECT_EQ(text_block(pages[1]), "F1 (a) 300 3000 S");
    EXPECT_TRUE(matches(direct_part(pages[1]), R"(^BOP 1 EOP$)")) << direct_part(pages[1]);
    EXPECT_TRUE(lacks(ws.tvk(), "SaveImage"));

    // With -v each page is wrapped in save and restore. The restore discards whatever the page
    // defined, glyphs included, so each page has to download what it uses and select its fonts
    // anew; relying on page 1's downloads would leave glyphs missing.
    r = ws.run(dvi, {"-b", "-v"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.tvk();
    pages = ps_pages(out);
    ASSERT_EQ(pages.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(pages[i].rfind("%%Page: " + n + " " + n + " \r\n/SaveImage save def() pop\r\nBOP\r\n", 0), 0u)
            << pages[i];
        EXPECT_TRUE(has(pages[i], "\r\n1 EOP\r\nSaveImage restore() pop\r\n\f")) << i;
        EXPECT_EQ(count(pstokens(pages[i]), "] 97 D"), 1u) << "downloaded again on page " << n;
        EXPECT_EQ(text_block(pages[i]).substr(0, 2), "F1") << "selected again on page " << n;
    }
    EXPECT_EQ(text_block(pages[1]), "F1 (a) 300 3000 S");
    EXPECT_TRUE(matches(direct_part(pages[1]), R"(BOP F1 \[ <[0-9A-F]+> [-0-9 .]+\] 97 D 1 EOP)"))
        << direct_part(pages[1]);
}

TEST_F(glyphrun, EachDviFileOfARunHasItsOwnFontsAndDownloads) {
    // The DVI file calls the font number 3, but the PostScript name is F1: numbers follow the
    // order of definition. Both outputs must start again at F1 and hold their own two downloads,
    // since each has to print without the other.
    const bytes dvi = one_page({{.k = 3, .name = "tst"}}, [](dvibuilder& b) { b.text("ab"); });
    ws.put("b.dvi", dvi);
    runresult r = ws.run(dvi, {"b.dvi"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    for (const char* base : {"a", "b"}) {
        const std::string out = ws.tvk(base);
        EXPECT_EQ(count(out, " NF % "), 1u) << base;
        EXPECT_TRUE(has(out, "/F1 {1 /tst_1500 SF} bdf\r\n")) << base;
        const auto pages = ps_pages(out);
        ASSERT_EQ(pages.size(), 1u) << base;
        EXPECT_EQ(count(direct_part(pages[0]), " D "), 2u) << base;
        EXPECT_EQ(text_block(pages[0]), "F1 (ab) 300 3000 S") << base;
    }
}

TEST_F(glyphrun, SecondDefinitionGetsItsOwnFontAndDownloads) {
    // Returning to font 0 for the third a brings no new download, because the first record still
    // has its glyph marked as loaded. The direct part therefore holds two downloads for three
    // characters.
    bytes dvi = one_page({{.k = 0, .name = "tst"}, {.k = 1, .name = "tst"}},
                         [](dvibuilder& b) { b.text("a").font(1).text("a").font(0).text("a"); });
    runresult r = ws.run(dvi);
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.tvk();
    EXPECT_TRUE(has(out,
                    "/tst_1500 NF % fonts/300\\tst.pk\r\n/F1 {1 /tst_1500 SF} bdf\r\n"
                    "/tst_1500_2 NF % fonts/300\\tst.pk\r\n/F2 {1 /tst_1500_2 SF} bdf\r\n"))
        << "the second record's font would replace the first's under the same name";
    const auto pages = ps_pages(out);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(matches(direct_part(pages[0]),
                        R"(BOP F1 \[ <[0-9A-F]+> [-0-9 .]+\] 97 D F2 \[ <[0-9A-F]+> [-0-9 .]+\] 97 D 1 EOP)"))
        << direct_part(pages[0]);
    EXPECT_EQ(text_block(pages[0]), "F1 (a) 300 3000 S F2 (a) 309 T F1 (a) 318 T");
}

}  // namespace

namespace {

// The advance of a glyph is written by fixed7, which must give exactly what
// snprintf's "%.7f" gives: on the values where rounding is hardest (ties at
// the seventh place, values just either side of them, negative zero, the
// largest values it handles itself and the first it leaves to snprintf)
// and on random values of every magnitude.
TEST(fixedseven, WritesWhatPrintfWrites) {
    auto printf7 = [](double x) {
        // Large enough for the longest value tested: the greatest double has 309 digits before the
        // point, so with sign, point and seven decimals it needs 318 characters and the end byte.
        char b[512];
        std::snprintf(b, sizeof b, "%.7f", x);
        return std::string(b);
    };
    auto ours = [](double x) {
        char b[512];
        tavrek::fixed7(b, sizeof b, x);
        return std::string(b);
    };
    // Near 1e11 neighbouring doubles are about 0.000015 apart, so 99999999999.9999999 is stored as
    // 1e11 itself, and 1e11 - 0.001 is the entry that lies just below that bound.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.00000005,
                                  0.00000015,
                                  0.00000025,
                                  -0.00000005,
                                  1e-300,
                                  -1e-300,
                                  0.5,
                                  9.99999995,
                                  99999999999.9999999,
                                  1e11,
                                  -1e11,
                                  1e11 - 0.001,
                                  123456.78901234,
                                  4.9999999500000001,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min()};
    // Ties at the seventh decimal place and their neighbours.
    for (int i = 0; i < 2000; ++i) {
        // An odd multiple of 0.00000005 lies halfway between two results. None of these 2000 is
        // exact in binary, so the stored value is slightly to one side, and that side decides the
        // last digit. All are far below 1, so nextafter towards 1.0 gives the next larger double.
        double tie = (2 * i + 1) * 0.5e-7;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1.0));
        values.push_back(-tie);
    }
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261226);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng();
        double x;
        // Takes the random bits as a double, which spreads the values over the whole range of
        // exponents, tiny numbers and both signs included.
        std::memcpy(&x, &bits, sizeof x);
        // Values beyond 1e12, infinities and NaN are replaced by a 53-bit integer divided by a
        // power of two from 2^0 to 2^99. This puts many more values at ordinary magnitudes, with
        // all their bits in use.
        if (std::fabs(x) > 1e12 || std::isnan(x)) x = std::ldexp((double)(bits >> 11), -(int)(rng() % 100));
        values.push_back(x);
    }
    // Stops at the first difference, as one fault could otherwise report thousands. The value is
    // printed in hexadecimal floating point, which shows the exact double where a decimal might
    // round it.
    for (double x : values) ASSERT_EQ(ours(x), printf7(x)) << "x = " << std::hexfloat << x;
}

}  // namespace
