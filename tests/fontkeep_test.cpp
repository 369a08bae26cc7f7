// A font's file opened again by the name it was found under, and glyphs
// sent again from the bitmaps kept in memory.
//
// The re-open is checked through the platform layer's count of open system
// calls: one open, none failing, where a search would first try the name
// with its DOS backslash. The kept glyphs are checked against the program
// with nothing kept (keepcap 0): the same calls give the same bytes, also
// when the font's file has gone from the disk by the time of the re-send.
#include <algorithm>
#include <filesystem>
#include <random>

#include "drivework.h"
#include "dvi/motion.h"
#include "fonts/glyphkeep.h"
#include "support/charmodel.h"
#include "support/gfbuild.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"

namespace tavrek::test {
namespace {

using tavrek::test::fontbench;

glyph letter(std::uint32_t code, int w, int h) {
    return with_width(make_glyph(code, w, h, [&](int x, int y) { return (x * 3 + y + code) % 5 < 2 || y == 0; }),
                      w + 1);
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class fontkeep : public fontbench {
protected:
    void TearDown() override {
        keepcap = KEEPCAP;
        fontbench::TearDown();
    }
    // Twelve more fonts with a file each, defined after the one under test,
    // so that the last of them takes the open file of the earliest.
    void fillers() {
        for (int i = 0; i < MAXOPEN; ++i) {
            pkbuilder pk;
            pk.add(letter('A', 8, 8));
            putfile("300/filler" + std::to_string(i) + ".pk", pk.finish());
            define_named("filler" + std::to_string(i), 0, 100 + i);
        }
    }
};

TEST_F(fontkeep, ReopenedFileOpensTheNameItWasFoundUnderAtOnce) {
    pkbuilder pk;
    pk.add(letter('A', 12, 10));
    putfile("300/mine.pk", pk.finish());
    font_entry* f = define_named("mine");
    EXPECT_EQ(f->filename, dir + "/300\\mine.pk") << "the name as the program builds it";
    EXPECT_EQ(f->foundpath, dir + "/300/mine.pk") << "the name the system opened";
    fillers();
    ASSERT_EQ(f->fontfile, nullptr) << "the thirteenth file closed the first";

    debugcode = 8 | 16;
    const std::string before = consoletext();
    long opens = preadopens, fails = preadopenfails;
    curfont = f;
    loadchar('A');
    EXPECT_EQ(preadopens - opens, 1);
    EXPECT_EQ(preadopenfails - fails, 0);
    EXPECT_EQ(fontstream, f->fontfile);
    EXPECT_NE(fontstream, nullptr);
    // The trace names the file as the search named it.
    EXPECT_EQ(consoletext().substr(before.size()), "%Open [" + dir + "/300\\mine.pk] mode [rb]--[OK]\r\n");
    EXPECT_EQ(f->filename, dir + "/300\\mine.pk");
}

TEST_F(fontkeep, ReopenOfAFileAtAnotherSizeGivesTheSearchsWarningAgain) {
    pkbuilder pk(pkpre{.hppp = 298000});  // made for 329 dpi (magnification number 1643)
    pk.add(letter('A', 12, 10));
    putfile("329/near.pk", pk.finish());
    font_entry* f = define_named("near");
    const std::string warning = "---using nearest neighbor [" + dir + "/329\\near.pk [mag 1643]] instead.";
    EXPECT_EQ(count(consoletext(), warning), 1) << consoletext();
    fillers();
    ASSERT_EQ(f->fontfile, nullptr);

    long opens = preadopens, fails = preadopenfails;
    curfont = f;
    loadchar('A');
    EXPECT_EQ(preadopens - opens, 1) << "no search";
    EXPECT_EQ(preadopenfails - fails, 0);
    EXPECT_EQ(count(consoletext(), warning), 2) << "said again, as a search would say it";
}

// A kept glyph needs no file, but its font's file is made current all the
// same, so that the open files are used and re-opened, with what those
// say, as when glyphs were read from the file every time.
TEST_F(fontkeep, KeptGlyphOfAClosedFileStillReopensItWithItsWarning) {
    reloadperpage = true;
    pkbuilder pk(pkpre{.hppp = 298000});
    pk.add(letter('A', 12, 10));
    putfile("329/near.pk", pk.finish());
    font_entry* f = define_named("near");
    const std::string warning = "---using nearest neighbor [" + dir + "/329\\near.pk [mag 1643]] instead.";
    curfont = f;
    std::string before = output();
    loadchar('A');
    const std::string first = output().substr(before.size());
    ASSERT_NE(keptrows(f, 'A'), nullptr);
    fillers();
    ASSERT_EQ(f->fontfile, nullptr);
    long opens = preadopens;
    curfont = f;
    before = output();
    loadchar('A');
    EXPECT_EQ(output().substr(before.size()), first);
    EXPECT_EQ(preadopens - opens, 1);
    EXPECT_EQ(f->fontfile, fontstream);
    EXPECT_EQ(count(consoletext(), warning), 2);
}

TEST_F(fontkeep, ReopenOfAFileThatWentAwaySearchesAfresh) {
    pkbuilder pk;
    pk.add(letter('A', 12, 10));
    putfile("300/gone.pk", pk.finish());
    font_entry* f = define_named("gone");
    fillers();
    std::filesystem::remove(dir + "/300/gone.pk");
    curfont = f;
    const std::string before = output();
    loadchar('A');
    EXPECT_EQ(output(), before);
    EXPECT_TRUE(has(consoletext(), "Font file [gone [mag 1500]] could not be opened; "));
}

// Sends the glyphs of `codes` of f at each starting column of `columns`,
// twice over, on two "pages" (with -v every page's glyphs are sent again);
// between the rounds the font's file is closed for others and, when
// `spoilfile`, overwritten with zeros.
class keptsend : public fontkeep {
protected:
    struct font {
        std::string file;  // under the font folder
        bytes content;
    };
    font_entry* sentfont = nullptr;  // the font of the last sendall
    std::string sendall(const font& ff, const std::vector<uint8_t>& codes, size_t cap, bool spoilfile) {
        restart();
        keepcap = cap;
        reloadperpage = true;
        putfile(ff.file, ff.content);
        std::string name = std::filesystem::path(ff.file).stem().string();
        font_entry* f = sentfont = define_named(name);
        const std::vector<int> columns = {0, 1, 7, 33, 60, 66, 69, 70, 71, 75};
        for (int round = 0; round < 2; ++round) {
            for (int col : columns)
                for (uint8_t c : codes) {
                    textmode = false;
                    textchr('\n');
                    for (int i = 0; i < col; ++i) textchr(i % 10 == 9 ? ' ' : 'x');
                    curfont = f;
                    loadchar(c);
                    f->chars[c].loaded = 0;
                }
            // Inside a string the glyph goes out the long way.
            textchr('(');
            curfont = f;
            loadchar(codes[0]);
            textchr(')');
            if (round == 0) {
                fillers();
                // A file read again would now give other rows, or none.
                if (spoilfile) write_file(dir + "/" + ff.file, bytes(ff.content.size(), 0));
            }
        }
        // The folder's name differs from one restart to the next.
        std::string all = output() + consoletext();
        for (size_t at; (at = all.find(dir)) != std::string::npos;) all.replace(at, dir.size(), "DIR");
        return all;
    }
};

TEST_F(keptsend, GlyphsSentAgainFromMemoryAreTheBytesReadFromTheFile) {
    // Rows of 12, 33 and 70 pixels (one, two and three words), a glyph of
    // 150 rows whose digits run over many lines, in the three formats.
    std::vector<glyph> glyphs = {letter('A', 12, 10), letter('B', 33, 7), letter('C', 70, 3), letter('D', 20, 150)};
    pkbuilder pk;
    gfbuilder gf;
    pxlbuilder pxl;
    for (const glyph& g : glyphs) pk.add(g), gf.add(g), pxl.add(g);
    struct {
        const char* what;
        font ff;
    } cases[] = {
        {"PK", {"300/kpk.pk", pk.finish()}},
        {"GF", {"300/kgf.gf", gf.finish()}},
        {"PXL", {"1500/kpxl.pxl", pxl.finish()}},
    };
    for (auto& c : cases) {
        const std::string want = sendall(c.ff, {'A', 'B', 'C', 'D'}, 0, false);
        EXPECT_EQ(count(want, "[<"), 2 * (10 * 4 + 1)) << c.what;
        const std::string got = sendall(c.ff, {'A', 'B', 'C', 'D'}, KEEPCAP, true);
        EXPECT_EQ(got, want) << c.what << ": the second round was sent from memory, the file being spoilt";
        EXPECT_TRUE(lacks(got, "could not be opened") && lacks(got, "():  ")) << c.what << got;
        EXPECT_NE(keptrows(sentfont, 'D'), nullptr) << c.what;
    }
}

TEST_F(keptsend, GlyphOfMoreBytesThanAStringIsSentInTheSameBands) {
    // 250 bytes a row by 300 rows: more than a PostScript string holds, so
    // the rows go as strings of whole rows.
    pkbuilder pk;
    pk.add(letter('E', 2000, 300));
    font ff{"300/wide.pk", pk.finish()};
    const std::string want = sendall(ff, {'E'}, 0, false);
    EXPECT_TRUE(has(want, "[[<")) << "banded";
    const std::string got = sendall(ff, {'E'}, KEEPCAP, true);
    EXPECT_EQ(got, want);
    EXPECT_NE(keptrows(sentfont, 'E'), nullptr);
}

TEST_F(keptsend, GlyphsBeyondTheBoundAreReadFromTheFileEachTime) {
    pkbuilder pk;
    for (uint8_t c = 'A'; c <= 'H'; ++c) pk.add(letter(c, 24, 24));  // 72 bytes of rows each
    font ff{"300/bound.pk", pk.finish()};
    std::vector<uint8_t> codes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    const std::string want = sendall(ff, codes, 0, false);
    // Room for the rows of three glyphs, and for no text.
    const size_t cap = 3 * 72 + 10;
    const std::string got = sendall(ff, codes, cap, false);
    EXPECT_EQ(got, want);
    EXPECT_EQ(keptbytes, (size_t)3 * 72);
    for (uint8_t c : {'A', 'B', 'C'}) EXPECT_NE(keptrows(sentfont, c), nullptr) << c;
    for (uint8_t c : {'D', 'E', 'H'}) EXPECT_EQ(keptrows(sentfont, c), nullptr) << c << " is beyond the bound";
    EXPECT_TRUE(sentfont->kept.sent.empty() || sentfont->kept.sent['A'].empty()) << "no room for texts";
}

TEST_F(keptsend, DamagedRasterIsNotKeptAndIsReportedAtEachSend) {
    glyph box = letter('A', 16, 16);
    pkbuilder pk;
    pk.add(box, {.dyn_f = 13, .raster_bytes = bytes{0x11}});
    font ff{"300/damaged.pk", pk.finish(0)};
    const std::string want = sendall(ff, {'A'}, 0, false);
    const std::string got = sendall(ff, {'A'}, KEEPCAP, false);
    EXPECT_EQ(got, want);
    EXPECT_EQ(count(got, "charpk():  Bad PK font file"), 2 * 11) << got;
}

// A character larger than the size limit goes out in a frame of its own at
// every setting: "BB ", the glyph, its string, position and "S", "BE  ".
// From every column up to 75 and with a string, a hexadecimal string or a
// comment open, alone (setchar) and in a run (setrun, whose string ends its
// line), each frame is checked against the pieces written one by one by the
// character model, around the glyph text that a second font of the same
// file, which keeps nothing, writes at the column the model comes to. The
// columns go in a shuffled order, twice, so that a glyph's text kept at one
// column is met again at others before its own comes back.
TEST_F(keptsend, OneTimeBitmapFramesAreTheCharacterWritersAtEveryColumn) {
    pkbuilder pk;
    const std::vector<uint8_t> codes = {'A', '\\', 200};  // as itself, escaped, octal
    for (uint8_t c : codes) pk.add(letter(c, 14 + c % 7, 9 + c % 5));
    std::vector<int> columns;
    for (int col = 0; col <= 75; ++col) columns.push_back(col);
    std::mt19937 rng(20261228);
    std::shuffle(columns.begin(), columns.end(), rng);
    font_entry *mine = nullptr, *plain = nullptr;
    int cases = 0, kepttexts = 0;
    for (int round = 0; round < 2; ++round)
        for (int col : columns)
            for (char open : {'\0', '(', '<', '%'})
                for (uint8_t c : codes)
                    for (bool inrun : {false, true}) {
                        if (cases++ % 120 == 0) {
                            // A fresh output now and then keeps it short.
                            restart();
                            putfile("300/big.pk", pk.finish());
                            charsizelimit = 0;
                            mine = define_named("big", 0, 0);
                            plain = define_named("big", 0, 1);
                        }
                        textmode = false;
                        incomment = instring = inhexstring = false;
                        textchr('\n');
                        for (int i = 0; i < col; ++i) textchr('x');
                        if (open) textchr(open);
                        charmodel m;
                        m.col = outcol, m.comment = incomment, m.str = instring, m.hex = inhexstring;
                        xoffpix = yoffpix = 300;
                        hh = (col % 3 == 0) ? 300 : 4000 + col;
                        vv = (col % 2 == 0) ? 300 : 3299;
                        h = v = 0;
                        // The font's file current, as after its last glyph.
                        curfont = mine;
                        openfont(mine->fontname);
                        charmodel pre = m;
                        pre.piece("BB");
                        pre.chr(' ');
                        if (!open && sentglyph(c, pre.col)) ++kepttexts;
                        size_t before = output().size();
                        if (inrun)
                            setrun(&c, 1);
                        else
                            setchar(c, false);
                        const std::string frame = output().substr(before);
                        const int col2 = outcol;
                        const bool comment2 = incomment, str2 = instring, hex2 = inhexstring;

                        m.piece("BB");
                        m.chr(' ');
                        // The glyph's text from the file, at the model's column.
                        textmode = false;
                        outcol = (int16_t)m.col, incomment = m.comment, instring = m.str, inhexstring = m.hex;
                        keepcap = 0;
                        curfont = plain;
                        before = output().size();
                        loadchar(c);
                        plain->chars[c].loaded = 0;
                        keepcap = KEEPCAP;
                        std::string want = m.out + output().substr(before);
                        m.out.clear();
                        m.col = outcol, m.comment = incomment, m.str = instring, m.hex = inhexstring;
                        m.chr('(');
                        m.strchar(c);
                        m.chr(')');
                        m.num(psx);
                        m.num(psy);
                        if (inrun) {
                            m.piece("S\n");
                        } else {
                            m.chr('S');
                            m.chr(' ');
                        }
                        m.piece("BE");
                        m.chr(' ');
                        m.chr(' ');
                        want += m.out;
                        ASSERT_EQ(frame, want) << "column " << col << ", open " << (open ? open : '-') << ", code "
                                               << (int)c << (inrun ? ", in a run" : "") << ", round " << round;
                        ASSERT_EQ(col2, m.col);
                        ASSERT_EQ(comment2, m.comment);
                        ASSERT_EQ(str2, m.str);
                        ASSERT_EQ(hex2, m.hex);
                        ASSERT_EQ(mine->chars[c].loaded, 0);
                    }
    EXPECT_GT(kepttexts, (int)columns.size() * (int)codes.size()) << "the second round's frames, in one piece";
}

TEST_F(fontkeep, OnlyGlyphsThatWillBeSentAgainAreKept) {
    pkbuilder pk;
    pk.add(letter('A', 12, 10)).add(letter('B', 40, 40));
    putfile("300/once.pk", pk.finish());
    charsizelimit = 30;  // B goes out as a one-time bitmap at every setting
    font_entry* f = define_named("once");
    curfont = f;
    loadchar('A');
    loadchar('B');
    EXPECT_EQ(keptrows(f, 'A'), nullptr) << "sent once for the document";
    ASSERT_NE(keptrows(f, 'B'), nullptr);
    EXPECT_EQ(keptbytes, (size_t)5 * 40) << "B's rows: 5 bytes by 40";
}

}  // namespace
}  // namespace tavrek::test
