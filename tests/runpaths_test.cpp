// The two paths of a run of characters held together: the one-pass path
// (postscript/textline.h) and the general two passes must write the same bytes. Each
// document is translated in this process twice, with the one-pass path
// switched on and off (onepass, and nothing else: no trace switch is
// involved), and the outputs are compared whole: real TeX documents under
// several switches, and a table of hand-built edge pages, for which the
// count of one-pass runs shows that the first translation took that path
// for the runs the case is about (the runs off every edge of the page
// among them, so that the one-pass path meets off-page characters).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "drivework.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"
#include "support/pkbuild.h"
#include "support/vfbuild.h"

namespace tavrek::test {
namespace {

// The font "edg": every code 0 to 127 a glyph of 3 by 3 pixels, 4 apart,
// so that every escape of a string is met; code 127 is 40 pixels wide.
bytes edge_font() {
    pkbuilder pk;
    for (std::uint32_t c = 0; c < 128; ++c)
        pk.add(with_width(make_glyph(c, 3, 3, [&](int x, int y) { return (x + y + (int)c) % 2 == 0; }),
                          c == 127 ? 40 : 4));
    return pk.finish();
}

// The font "far": a, a glyph whose reference point lies 31,000 pixels right
// of its raster, 4 pixels wide with the TFM width of 5.5, so that the drift
// limit keeps it 2 pixels behind its exact place; b, a character without a
// raster; c, a glyph of 3 by 3 pixels, 4 apart.
bytes far_font() {
    auto box = [](std::uint32_t c) { return make_glyph(c, 3, 3, [](int, int) { return true; }); };
    glyph a = with_width(box('a'), 4);
    a.hoff = 31000;
    a.tfm = static_cast<std::int32_t>(std::llround(5.5 / tex_dvitopix * 1048576.0 / (10 * 65536.0)));
    glyph b = with_width(make_glyph('b', std::vector<std::vector<bool>>{}), 4);
    pkbuilder pk;
    pk.add(a).add(b).add(with_width(box('c'), 4));
    return pk.finish();
}

// DVI units of n pixels at the test files' scale.
std::int32_t px(double n) { return sp_px(n); }

// The virtual font "ved" over edg at its size: a to z each edg's own
// character, of its width (their runs go to the output as runs of edg); A
// two of edg's characters, D sixty of them (runs within a packet, one of
// more than a run holds); B a character moved by a pixel (set on its own).
bytes edge_vf() {
    auto fw = [](int pixels) {
        return static_cast<std::int32_t>(std::llround(pixels / tex_dvitopix * 1048576.0 / (10 * 65536.0)));
    };
    vfbuilder v;
    v.pre().fontdef({.k = 0, .name = "edg"});
    for (int c = 'a'; c <= 'z'; ++c) v.character(c, fw(4), packet().set_char(c).data());
    v.character('A', fw(8), packet().set_char('b').set_char('c').data());
    v.character('B', fw(4), packet().push().right(px(1)).set_char('d').pop().data());
    dvibuilder sixty = packet();
    for (int i = 0; i < 60; ++i) sixty.set_char('e');
    v.character('D', fw(240), sixty.data());
    return v.finish();
}

struct edgecase {
    const char* name;
    std::function<void(dvibuilder&)> body;
    int onepassruns;              // at least this many of the case's runs are written by the one-pass path
    const char* shows = nullptr;  // a string the output must hold, if any
};

// Where two outputs first differ, with the line there in each.
std::string difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    auto around = [&](const std::string& s) {
        size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
        from = from == std::string::npos ? 0 : from + 1;
        return s.substr(from, std::min<size_t>(120, s.size() - std::min(from, s.size())));
    };
    return "first difference at byte " + std::to_string(at) + "\n  one pass:   " + around(a) +
           "\n  two passes: " + around(b);
}

std::string all_codes() {
    std::string s;
    for (int c = 0; c < 128; ++c) s += (char)c;
    return s;
}

const std::vector<edgecase>& edgecases() {
    static const std::vector<edgecase> cases = {
        {"every code, so every escape", [](dvibuilder& b) { b.down(px(100)).text(all_codes()); }, 1},
        {"parentheses and backslashes alone", [](dvibuilder& b) { b.down(px(100)).text("((\\))\\(").text(")"); }, 1},
        // Runs starting at every pixel around each edge of the page: some
        // character ends or starts exactly on it. The origin is 300 pixels
        // (1 inch) from the left and top edges.
        // Every run across the left and right edges is written by the
        // one-pass path, off-page characters and all; of the runs across the
        // top and bottom edges only those whose line is on the page are (the
        // line's page test is made once for the run, and a run on a line off
        // the page goes the general way).
        {"runs across the left edge",
         [](dvibuilder& b) {
             b.down(px(100));
             for (int x = -30; x <= 6; ++x) b.push().right(px(-300 + x)).text("abcdef").pop().down(px(4));
         },
         37},
        {"runs across the right edge",
         [](dvibuilder& b) {
             b.down(px(100));
             for (int x = -30; x <= 6; ++x) b.push().right(px(4224 - 300 - 20 + x)).text("abcdef").pop().down(px(4));
         },
         37},
        {"runs across the top edge",
         [](dvibuilder& b) {
             b.push().down(px(-310));
             for (int y = 0; y < 16; ++y) b.push().text("abcd").pop().down(px(1));
             b.pop();
         },
         6},
        {"runs across the bottom edge",
         [](dvibuilder& b) {
             b.push().down(px(3300 - 300 - 8));
             for (int y = 0; y < 16; ++y) b.push().text("abcd").pop().down(px(1));
             b.pop();
         },
         8},
        {"a run at a position beyond 16 bits of pixels",
         [](dvibuilder& b) { b.down(px(100)).push().right(0x3fffffff).text("abc").pop().text("de"); }, 1},
        {"runs of 56, 57, 58, 114 and 200 characters",
         [](dvibuilder& b) {
             b.down(px(100));
             for (int n : {56, 57, 58, 114, 200}) b.push().text(std::string((size_t)n, 'c')).pop().down(px(10));
         },
         5},
        {"a wide character within runs", [](dvibuilder& b) { b.down(px(100)).text(std::string("ab\177cd\177\177e")); },
         1},
        {"a font changing between runs",
         [](dvibuilder& b) {
             b.down(px(100)).text("ab").font(1).text("cd").font(0).text("ef").font(1).text("g").font(0).text("h");
         },
         3},
        {"a missing font", [](dvibuilder& b) { b.down(px(100)).font(1).text("abcdef"); }, 0},
        // One line of text goes on across its fonts, pushes, pops and
        // vertical motions: a font of glyphs and back (its first run sends
        // the glyph), a missing font, a virtual one, a move below the page
        // and back, a push down and a pop, a move above the page and back.
        // Its runs ab, cd, aa, ef, gh, i, lm, n, op and r are on the page.
        {"a line going on across fonts and vertical motions",
         [](dvibuilder& b) {
             b.down(px(100)).text("ab").font(3).text("a").font(0).text("cd").font(3).text("aa").font(0).text("ef");
             b.font(1).text("xy").font(0).text("gh").font(2).text("aB").font(0).text("i");
             b.down(px(4000)).text("jk").down(px(-4000)).text("lm").push().down(px(-2)).text("n").pop().text("op");
             b.down(px(-200)).text("q").down(px(200)).text("r");
         },
         10},
        // Characters without a raster end a string and are passed over; the
        // first run sends c.
        {"characters without a raster within runs",
         [](dvibuilder& b) {
             b.down(px(100)).font(3).text("c");
             for (const char* t : {"bcb", "cbc", "bb", "cbbc", "b"}) b.push().right(px(20)).text(t).pop().down(px(4));
         },
         5, "(c)"},
        // A glyph on the page although its pixel position lies beyond maxpos
        // (32767 at 300 dpi), the raster far to its left: only the exact
        // place of each character decides, 2 pixels ahead of its pixel
        // position, at each pixel around the last one on the page. The first
        // run on the page sends the glyph.
        {"a glyph set from beyond the page's range of positions",
         [](dvibuilder& b) {
             b.down(px(100)).font(3);
             for (int x = -16; x <= 8; ++x) b.push().right(px(32767 - 300 + x)).text("aaaa").pop().down(px(4));
         },
         20},
        // Runs of a virtual font's characters, across the page's edges too.
        {"virtual characters as runs",
         [](dvibuilder& b) {
             b.down(px(100)).font(2).text("abc defAgBhA").font(0).text("x").font(2).text(std::string(60, 'q'));
             b.down(px(10)).text("DaD");
             for (int x = -30; x <= 6; x += 3) b.push().right(px(-300 + x)).text("abAcBd").pop().down(px(4));
             for (int x = -30; x <= 6; x += 3)
                 b.push().right(px(4224 - 300 - 20 + x)).text("abAcBdD").pop().down(px(4));
         },
         1, "(abc)"},
        // Thousands of runs of every length from 1 to 60, with motions
        // between them: runs straddle the file's read window at many
        // offsets, and the text buffer fills and is written out many times,
        // so that runs meet it nearly full.
        {"thousands of runs through windows and full text buffers",
         [](dvibuilder& b) {
             b.down(px(50));
             for (int i = 0; i < 4000; ++i) {
                 int n = 1 + i % 60;
                 std::string t;
                 for (int k = 0; k < n; ++k) t += (char)(32 + (i * 7 + k * 13) % 95);
                 b.push().right(px(i % 900)).text(t).pop();
                 if (i % 3 == 0) b.down(px(1 + i % 5));
                 if (i % 11 == 0) b.xxx("");
                 if (i % 700 == 699) b.down(px(-2400));
             }
         },
         100},
    };
    return cases;
}

class stringpaths : public ::testing::Test {
protected:
    workspace ws;
    std::string cwd;
    void SetUp() override {
        ws.put("fonts/300/edg.pk", edge_font());
        ws.put("fonts/vf/ved.vf", edge_vf());
        ws.put("fonts/300/far.pk", far_font());
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        cwd = here;
        ASSERT_EQ(chdir(ws.dir.str().c_str()), 0);
        setenv("TEXFONTS", "fonts/", 1);
        setenv("TEXINPUTS", "nowhere/", 1);
        setenv("SOURCE_DATE_EPOCH", "0", 1);
    }
    void TearDown() override {
        onepass = true;
        pconsole = stderr;
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }
    // `file` translated in this process with `switches` and the one-pass
    // path on or off; the output, with the count of one-pass runs in `runs`.
    std::string translate(bool quick, std::int64_t& runs, const std::string& file = "a.dvi",
                          std::vector<std::string> switches = {}) {
        onepass = quick;
        onepassruns = 0;
        FILE* console = tmpfile();
        pconsole = console;
        std::vector<std::string> words = {"tavrek"};
        words.insert(words.end(), switches.begin(), switches.end());
        words.push_back(file);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int code = runmain((int)words.size(), argv.data());
        resetrun();
        pconsole = stderr;
        std::fclose(console);
        runs = onepassruns;
        EXPECT_EQ(code, 0) << file;
        return read_text(ws.dir / (file.substr(0, file.size() - 4) + ".tvk"));
    }
};

// Real TeX documents, with the switches that change which glyphs are in
// the printer when a run comes (-v, -s20): the same bytes either way, and
// without a switch runs of each written by the one-pass path.
TEST_F(stringpaths, OnePassAndTwoPassRunsWriteTheSameTextOfRealDocuments) {
    const fs::path src = TAVREK_SOURCE_DIR;
    fs::copy_file(src / "tests" / "fixtures" / "fig.ps", ws.dir / "fig.ps");
    struct {
        const char* dvi;  // in the source tree
        const char* fonts;
    } docs[] = {{"tests/fixtures/plain.dvi", "tests/fixtures/fonts/"},
                {"tests/fixtures/latex.dvi", "tests/fixtures/fonts/"},
                {"tests/fixtures/longdoc.dvi", "tests/fixtures/fonts/"},
                {"tests/fixtures/figure.dvi", "tests/fixtures/fonts/"},
                {"examples/sample.dvi", "examples/fonts/"}};
    for (const auto& d : docs) {
        const fs::path dvi = src / d.dvi;
        fs::copy_file(dvi, ws.dir / dvi.filename().string(), fs::copy_options::overwrite_existing);
        setenv("TEXFONTS", (src / d.fonts).c_str(), 1);
        for (const std::vector<std::string>& sw : {std::vector<std::string>{}, {"-v"}, {"-s20"}}) {
            const std::string label = dvi.filename().string() + (sw.empty() ? "" : " " + sw[0]);
            std::int64_t quickruns = 0, generalruns = 0;
            const std::string quick = translate(true, quickruns, dvi.filename().string(), sw);
            const std::string general = translate(false, generalruns, dvi.filename().string(), sw);
            ASSERT_FALSE(quick.empty()) << label;
            EXPECT_TRUE(quick == general) << label << ": " << difference(quick, general);
            // (With -s20 a document of large type may have no run whose
            // glyphs all stay in the printer.)
            if (sw.empty()) {
                EXPECT_GT(quickruns, 0) << label;
            }
            EXPECT_EQ(generalruns, 0) << label;
        }
    }
}

TEST_F(stringpaths, OnePassAndTwoPassesWriteTheSameBytesOnEdgePages) {
    for (const edgecase& c : edgecases()) {
        // Every glyph is sent first, by a line of all the codes: the
        // one-pass path only writes runs whose glyphs are all in the printer.
        ws.put("a.dvi", one_page({{.k = 0, .name = "edg"},
                                  {.k = 1, .name = "missing"},
                                  {.k = 2, .name = "ved"},
                                  {.k = 3, .name = "far"}},
                                 [&](dvibuilder& b) {
                                     b.push().down(px(10)).text(all_codes()).pop();
                                     c.body(b);
                                 }));
        std::int64_t quickruns = 0, generalruns = 0;
        const std::string quick = translate(true, quickruns);
        const std::string general = translate(false, generalruns);
        ASSERT_FALSE(quick.empty()) << c.name;
        EXPECT_TRUE(quick == general) << c.name << ": " << difference(quick, general);
        // The line of all the codes sends the glyphs, and so goes the general
        // way: every one-pass run is the case's own.
        EXPECT_GE(quickruns, c.onepassruns) << c.name << ": the one-pass path wrote too few of its runs";
        if (c.shows) {
            EXPECT_NE(quick.find(c.shows), std::string::npos) << c.name << ": no " << c.shows;
        }
        EXPECT_EQ(generalruns, 0) << c.name;
    }
    // The page of thousands of runs is more than two read windows (64 KiB) long.
    EXPECT_GT(fs::file_size(ws.dir / "a.dvi"), 2u << 16);
}

}  // namespace
}  // namespace tavrek::test
