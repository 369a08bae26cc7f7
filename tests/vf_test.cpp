// Virtual fonts, end to end.
//
// Hand-made VF files over the fixtures' cmr10 (support/vfbuild.h) show the
// edge cases: a packet's characters, rules, moves and specials print exactly
// as the same commands set directly in the base font would (both pages
// rendered by Ghostscript, compared pixel for pixel), a character the VF
// lacks, a VF naming itself or nesting too deep, a local font that is
// missing, and damaged files. A real virtual font made by vptovf from
// vf/tvkvf.vpl, used by a plain TeX document, is rendered next to the peer
// driver's rendering of the same DVI file with the same PK fonts.
//
// The tests that render are skipped when gs is not installed, and the real
// document when tex, vptovf or the peer are not.
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>

#include "drivework.h"
#include "interp/interp.h"
#include "support/pnm.h"
#include "support/vfbuild.h"

using namespace tavrek::test;

namespace {

// The virtual fonts here are used at 10pt, so a fix_word f stands for
// f * 10 * 2^16 / 2^20 DVI units: 5/8 of it, exactly for multiples of 8.
constexpr std::int32_t tenpt = 10 * 65536;
std::int32_t sized(std::int32_t f) { return static_cast<std::int32_t>((std::int64_t{f} * tenpt) >> 20); }

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        const fs::path p = fs::path(d) / name;
        if (!d.empty() && access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

#define REQUIRE_PROGRAM(name)                                                        \
    do {                                                                             \
        if (find_program(name).empty()) GTEST_SKIP() << name << " is not installed"; \
    } while (0)

// A page image at 300 dpi, 1 = black, row by row from the top.
struct page {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    bool black(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && px[std::size_t(y) * w + x]; }
    long ink() const { return std::count(px.begin(), px.end(), 1); }
    bool operator==(const page& o) const { return w == o.w && h == o.h && px == o.px; }
};

page read_pbm(const fs::path& p) {
    const pnmimage im = read_pnm(p);
    page g;
    if (im.magic != "P4") return g;
    g.w = im.w;
    g.h = im.h;
    const int row = (g.w + 7) / 8;
    const auto* r = reinterpret_cast<const unsigned char*>(im.raster.data());
    g.px.assign(std::size_t(g.w) * g.h, 0);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::size_t i = std::size_t(y) * row + x / 8;
            g.px[std::size_t(y) * g.w + x] = i < im.raster.size() && (r[i] >> (7 - x % 8) & 1);
        }
    return g;
}

// The first page of a PostScript file as Ghostscript draws it on letter paper.
page render(const fs::path& ps) {
    const fs::path out = ps.parent_path() / (ps.filename().string() + ".pbm");
    const runresult r =
        run_program(find_program("gs"),
                    {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pbmraw", "-r300", "-sPAPERSIZE=letter",
                     "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + out.string(), ps.string()},
                    {.timeout = std::chrono::milliseconds(60000)});
    EXPECT_TRUE(r.exited(0)) << "gs " << ps << ": " << r.describe();
    return fs::exists(out) ? read_pbm(out) : page{};
}

// The first page in colour, as the bytes of Ghostscript's raw PPM file.
bytes colour_render(const fs::path& ps) {
    const fs::path out = ps.parent_path() / (ps.filename().string() + ".ppm");
    const runresult r =
        run_program(find_program("gs"),
                    {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=ppmraw", "-r300", "-sPAPERSIZE=letter",
                     "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + out.string(), ps.string()},
                    {.timeout = std::chrono::milliseconds(60000)});
    EXPECT_TRUE(r.exited(0)) << "gs " << ps << ": " << r.describe();
    return fs::exists(out) ? read_file(out) : bytes{};
}

// A scratch folder with cmr10 at 300 and 360 dpi (and cmr7 at 300), and the
// virtual fonts put in fonts/vf/.
struct vfspace : workspace {
    vfspace() {
        link_font("300/cmr10.pk");
        link_font("300/cmr7.pk");
        link_font("360/cmr10.pk");
        fs::create_directories(dir / "fonts" / "vf");
    }
    void vf(const std::string& name, const bytes& file) const { put("fonts/vf/" + name + ".vf", file); }
    // Translates doc into NAME.tvk and renders it.
    page pixels(const std::string& name, const bytes& doc, std::vector<std::string> switches = {}) const {
        put(name + ".dvi", doc);
        const runresult r = run_file(name + ".dvi", std::move(switches));
        EXPECT_TRUE(r.exited(0)) << r.describe();
        return render(dir / (name + ".tvk"));
    }
};

// A virtual font over cmr10 (local font 0) whose character 'A' has the
// given packet, 'C' the packet "set C", both of width 0.5.
bytes onechar_vf(const bytes& packet_a, std::vector<vflocal> extra = {}) {
    vfbuilder v;
    v.pre().fontdef({.k = 0, .name = "cmr10"});
    for (const vflocal& f : extra) v.fontdef(f);
    v.character('A', fix(0.5), packet_a);
    v.character('C', fix(0.5), packet().set_char('C').data());
    return v.finish();
}

// A page that sets `code` of font 1 (the virtual font vfa at 10pt) at
// 1in, 1in after the DVI commands `before`.
bytes vf_page(std::uint8_t code = 'A', const std::function<void(dvibuilder&)>& before = {}) {
    return one_page({{.k = 1, .name = "vfa"}}, [&](dvibuilder& b) {
        b.right(pt(72)).down(pt(72));
        if (before) before(b);
        b.set_char(code);
    });
}

// ============================================================================
// Packets print as their commands set directly
// ============================================================================

class vfpackets : public ::testing::Test {
protected:
    vfspace ws;
    void SetUp() override {
        if (find_program("gs").empty()) GTEST_SKIP() << "gs is not installed";
    }
};

TEST_F(vfpackets, PrintExactlyAsTheSameCommandsInTheBaseFont) {
    // Each case writes its commands twice: once into the packet, with
    // fix_words, and once into a page in cmr10, with the DVI units they stand
    // for, inside a push and pop as the packet runs.
    struct {
        const char* what;
        std::function<void(dvibuilder&, std::function<std::int32_t(std::int32_t)>)> cmds;
    } cases[] = {
        {"a remapped character", [](dvibuilder& b, auto) { b.set_char('B'); }},
        {"moves, rules and two characters",
         [](dvibuilder& b, auto u) {
             b.push().right(u(fix(0.25))).down(u(fix(-0.125))).set_char('B').pop();
             b.rule(u(fix(0.05)), u(fix(0.5))).right(u(fix(0.0625))).set_char('C');
             b.down(u(fix(0.25))).put_rule(u(fix(0.5)), u(fix(0.05))).put_char('D');
         }},
        {"the spacing registers, 4-byte moves and set1",
         [](dvibuilder& b, auto u) {
             b.w(u(fix(0.125))).set_char('B').w0().x(u(fix(0.25))).set(1, 'C').x0();
             b.y(u(fix(0.5))).set_char('D').y0().z(4, u(fix(-1.0))).set_char('E').z0().right(4, u(fix(0.5)));
             b.set_char('F');
         }},
        {"a character far below the baseline and pushes nested three deep",
         [](dvibuilder& b, auto u) {
             b.push().push().push().down(u(fix(3.0))).set_char('B').pop().right(u(fix(2.0))).set_char('C').pop();
             b.pop().set_char('D');
         }},
    };
    const std::function<std::int32_t(std::int32_t)> asfix = [](std::int32_t f) { return f; };
    const std::function<std::int32_t(std::int32_t)> asdvi = sized;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dvibuilder p = packet();
        c.cmds(p, asfix);
        ws.vf("vfa", onechar_vf(p.data()));
        const page virt = ws.pixels("virt", vf_page());
        const page direct = ws.pixels("direct", one_page({{.k = 0, .name = "cmr10"}}, [&](dvibuilder& b) {
                                          b.right(pt(72)).down(pt(72)).push();
                                          c.cmds(b, asdvi);
                                          b.pop();
                                      }));
        EXPECT_GT(direct.ink(), 100);
        EXPECT_TRUE(virt == direct) << "ink " << virt.ink() << " against " << direct.ink();
    }
}

TEST_F(vfpackets, RegistersStartAtZeroAndThePositionIsRestored) {
    // The page's w, x, y and z are the page's: the packet starts with its own
    // at 0. After the packet the page goes on from where the character began.
    dvibuilder p = packet();
    p.w0().x0().y0().z0().set_char('B').down(pt(20)).right(pt(20));
    ws.vf("vfa", onechar_vf(p.data()));
    const page virt =
        ws.pixels("virt", one_page({{.k = 1, .name = "vfa"}, {.k = 0, .name = "cmr10"}}, [](dvibuilder& b) {
                      b.right(pt(72)).down(pt(72));
                      b.w(pt(30)).x(pt(40)).y(pt(50)).z(pt(60));
                      b.right(pt(-70)).down(pt(-110));
                      b.put_char('A').font(0).set_char('C');
                  }));
    const page direct = ws.pixels("direct", one_page({{.k = 0, .name = "cmr10"}}, [](dvibuilder& b) {
                                      b.right(pt(72)).down(pt(72)).put_char('B').set_char('C');
                                  }));
    EXPECT_TRUE(virt == direct) << "ink " << virt.ink() << " against " << direct.ink();
}

TEST_F(vfpackets, CharactersOfPacketsTakeTheColourOfThePageAndTheirOwn) {
    // 'A' is cmr10's 'B'; 'C' sets cmr10's 'C' in a colour of its own. The
    // page sets both in red: 'B' prints red, 'C' blue, as set directly.
    vfbuilder v;
    v.pre().fontdef({.k = 0, .name = "cmr10"});
    v.character('A', fix(0.5), packet().set_char('B').data());
    v.character('C', fix(0.5), packet().xxx("color push rgb 0 0 1").set_char('C').xxx("color pop").data());
    ws.vf("vfa", v.finish());
    ws.put("virt.dvi", one_page({{.k = 1, .name = "vfa"}}, [](dvibuilder& b) {
               b.right(pt(72)).down(pt(72)).xxx("color push rgb 1 0 0").put_char('A').right(pt(30)).put_char('C');
               b.xxx("color pop").right(pt(30)).put_char('A');
           }));
    ws.put("direct.dvi", one_page({{.k = 0, .name = "cmr10"}}, [](dvibuilder& b) {
               b.right(pt(72)).down(pt(72)).xxx("color push rgb 1 0 0").put_char('B').right(pt(30));
               b.push().xxx("color push rgb 0 0 1").set_char('C').xxx("color pop").pop();
               b.xxx("color pop").right(pt(30)).put_char('B');
           }));
    for (const char* name : {"virt", "direct"}) {
        const runresult r = ws.run_file(std::string(name) + ".dvi");
        ASSERT_TRUE(r.exited(0)) << r.describe();
    }
    const bytes virt = colour_render(ws.dir / "virt.tvk"), direct = colour_render(ws.dir / "direct.tvk");
    ASSERT_FALSE(direct.empty());
    EXPECT_TRUE(virt == direct);
    // Red, blue and black ink are all there.
    bool red = false, blue = false, black = false;
    for (std::size_t i = direct.size() % 3; i + 2 < direct.size(); i += 3) {
        red = red || (direct[i] > 200 && direct[i + 1] < 50 && direct[i + 2] < 50);
        blue = blue || (direct[i] < 50 && direct[i + 1] < 50 && direct[i + 2] > 200);
        black = black || (direct[i] < 50 && direct[i + 1] < 50 && direct[i + 2] < 50);
    }
    EXPECT_TRUE(red && blue && black);
}

TEST_F(vfpackets, LocalFontsThatAreVirtualAgainAndOtherSizes) {
    // outer's 'A' is inner's 'A' is cmr10's 'B'; at 12pt the chain reaches
    // cmr10 at 12pt, 360 dpi. Local font 1 of outer is cmr10 at 1.2 times.
    ws.vf("inner", onechar_vf(packet().set_char('B').data()));
    vfbuilder v;
    v.pre().fontdef({.k = 7, .name = "inner"}).fontdef({.k = 300, .name = "cmr10", .at = fix(1.2)}, 2);
    v.character('A', fix(0.75), packet().put_char('A').right(fix(0.5)).fnt(2, 300).set_char('C').data());
    ws.vf("outer", v.finish());
    for (const int size : {10, 12}) {
        SCOPED_TRACE(size);
        const page virt =
            ws.pixels("virt", one_page({{.k = 1, .name = "outer", .scaled = size * 65536}},
                                       [](dvibuilder& b) { b.right(pt(72)).down(pt(72)).put_char('A'); }));
        const page direct = ws.pixels(
            "direct",
            one_page({{.k = 0, .name = "cmr10", .scaled = size * 65536},
                      {.k = 1, .name = "cmr10", .scaled = size * 65536 * 6 / 5}},
                     [&](dvibuilder& b) {
                         b.right(pt(72)).down(pt(72)).put_char('B').right(size * 65536 / 2).font(1).set_char('C');
                     }));
        EXPECT_GT(direct.ink(), 100);
        EXPECT_TRUE(virt == direct) << "ink " << virt.ink() << " against " << direct.ink();
    }
}

// ============================================================================
// Widths, specials, missing characters and fonts, without rendering
// ============================================================================

class vffonts : public ::testing::Test {
protected:
    vfspace ws;
};

// The glyphs an output downloads.
std::size_t downloads(const std::string& tvk) {
    const std::string t = pstokens(tvk);
    static const std::regex re(R"(\] \d+ D( |$))");
    return std::distance(std::sregex_iterator(t.begin(), t.end(), re), std::sregex_iterator());
}

// The pixel positions of the base characters in the -d128 trace: of each
// character set alone, or of the first of a run.
std::vector<int> traced_columns(const std::string& console, const std::string& font) {
    std::vector<int> out;
    const std::regex re(R"(set(?:char\('.'<\d+>\)|str\(".*?"\)) \(hh,vv\) = \((-?\d+),(-?\d+)\) font name <)" + font +
                        ">");
    for (std::sregex_iterator it(console.begin(), console.end(), re), end; it != end; ++it)
        out.push_back(std::stoi((*it)[1].str()));
    return out;
}

TEST_F(vffonts, WidthsComeFromTheVirtualFontAndAMissingCharacterSetsNothing) {
    // 'A' (width 0.5, 5pt: 20.76 pixels) is set, then 'Z', which the VF lacks,
    // then 'A' again: the second lands one width of 'A' further on.
    ws.vf("vfa", onechar_vf(packet().set_char('B').data()));
    const runresult r =
        ws.run(one_page({{.k = 1, .name = "vfa"}}, [](dvibuilder& b) { b.right(pt(72)).down(pt(72)).text("AZA"); }),
               {"-d128"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_FALSE(ws.has_log()) << ws.log();
    const std::vector<int> cols = traced_columns(r.err, "cmr10");
    ASSERT_EQ(cols.size(), 2u) << r.err;
    EXPECT_EQ(cols[1] - cols[0], 21);
    EXPECT_EQ(count(pstokens(ws.tvk()), "] 66 D"), 1u);
}

TEST_F(vffonts, SpecialsInPacketsAreHandedOn) {
    ws.vf("vfa", onechar_vf(packet().xxx("from the packet").set_char('B').data()));
    const runresult r = ws.run(vf_page('A', [](dvibuilder& b) { b.set_char('A'); }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(count(r.err, "[TeX \\special{from the packet} command not understood]"), 2u) << r.err;
}

// A special's text is held to one rule wherever it comes from: PostScript
// code in a packet is kept to LITERALMAX like the same code on a page, not
// cut at SPECIALMAX.
TEST_F(vffonts, PostScriptInAPacketIsKeptLikeOnAPage) {
    const std::string code = "ps: " + std::string(6000, ' ') + "1 2 add pop";
    ASSERT_GT(code.size(), (std::size_t)tavrek::SPECIALMAX);
    ws.vf("vfa", onechar_vf(packet().xxx(code).set_char('B').data()));
    const runresult r = ws.run(vf_page('A', [](dvibuilder& b) { b.set_char('A'); }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(lacks(r.err, "longer than DVI driver limit")) << r.err;
    EXPECT_EQ(count(pstokens(ws.tvk()), "1 2 add pop"), 2u);  // the page sets the character twice
}

TEST_F(vffonts, LocalFontsAreSharedAndLoadedOnce) {
    // Two virtual fonts over cmr10 and the page's own cmr10: one PostScript
    // font, and each glyph sent once.
    ws.vf("vfa", onechar_vf(packet().set_char('B').data()));
    ws.vf("vfb", onechar_vf(packet().set_char('B').data()));
    const runresult r = ws.run(
        one_page({{.k = 0, .name = "cmr10"}, {.k = 1, .name = "vfa"}, {.k = 2, .name = "vfb"}}, [](dvibuilder& b) {
            b.right(pt(72)).down(pt(72)).text("B").font(1).text("A");
            b.font(2).text("AC");
        }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.tvk();
    EXPECT_EQ(count(out, " NF % "), 1u) << out;
    EXPECT_EQ(count(pstokens(out), "] 66 D"), 1u);
    EXPECT_EQ(count(pstokens(out), "] 67 D"), 1u);
}

TEST_F(vffonts, TheDviFilesFontNumbersNeverSelectLocalFonts) {
    // vfa's cmr10 is its font 0; the page defines no font 0 of its own.
    ws.vf("vfa", onechar_vf(packet().set_char('B').data()));
    const runresult r = ws.run(vf_page('A', [](dvibuilder& b) { b.font(0).text("A"); }));
    ASSERT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "FATAL--setfntnm():  font 0 undefined")) << r.err;
}

TEST_F(vffonts, BitmapAtTheFontsOwnSizeWinsOverAVirtualFont) {
    // A bitmap at the font's own size wins over a VF of the same name.
    ws.vf("cmr10", onechar_vf(packet().set_char('B').data()));
    const runresult r = ws.run(one_page({{.k = 0, .name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); }), {"-d24"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(lacks(r.err, ".vf]"));
    EXPECT_TRUE(has(pstokens(ws.tvk()), "] 65 D"));
}

TEST_F(vffonts, AVirtualFontAtASizeBeyondTheStepsIsVirtualThere) {
    // At five times its size the font has no bitmap at exactly that size:
    // its VF file is looked for next, before any step, and its cmr10 is
    // then looked for at 50pt, falling back to the nearest there is.
    ws.vf("vfa", onechar_vf(packet().set_char('B').data()));
    const runresult r = ws.run(
        one_page({{.k = 1, .name = "vfa", .scaled = 50 * 65536}}, [](dvibuilder& b) { b.down(pt(72)).text("A"); }),
        {"-d24"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::size_t vf = r.err.find("fonts/vf\\vfa.vf] mode [rb]--[OK]");
    ASSERT_NE(vf, std::string::npos) << r.err;
    EXPECT_EQ(count(r.err.substr(0, vf), "vfa."), 3u) << "only the exact size's names before the VF file";
    EXPECT_TRUE(has(r.err, "Font file [cmr10 [mag 7500]] could not be opened."));
    EXPECT_TRUE(has(pstokens(ws.tvk()), "] 66 D"));
}

TEST_F(vffonts, LocalFontThatIsMissingLeavesOnlyItsCharactersBlank) {
    vfbuilder v;
    v.pre().fontdef({.k = 0, .name = "nosuch"}).fontdef({.k = 1, .name = "cmr10"});
    v.character('A', fix(0.5), packet().set_char('A').data());
    v.character('C', fix(0.5), packet().fnt_num(1).set_char('C').data());
    ws.vf("vfa", v.finish());
    const runresult r = ws.run(vf_page('A', [](dvibuilder& b) { b.text("CA"); }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(has(nocr(r.err),
                    "Font file [nosuch [mag 1500]] could not be opened; 0 font files are open\n"
                    "Proceeding with zero size characters for this font"));
    EXPECT_EQ(count(r.err, "could not be opened"), 1u);
    EXPECT_TRUE(has(r.err, " [OK] [2 characters printed blank: nosuch at mag 1500 (2)]")) << r.err;
    EXPECT_EQ(downloads(ws.tvk()), 1u);
    EXPECT_TRUE(has(pstokens(ws.tvk()), "] 67 D"));
}

// A chain of n virtual fonts v0 -> v1 -> ... -> v(n-1) -> cmr10, each 'A'
// the next one's 'A', the last cmr10's 'B'.
void chain(const vfspace& ws, int n) {
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        vfbuilder v;
        v.pre().fontdef({.k = 0, .name = last ? "cmr10" : "v" + std::to_string(i + 1)});
        v.character('A', fix(0.5), packet().set_char(last ? 'B' : 'A').data());
        ws.vf("v" + std::to_string(i), v.finish());
    }
}

TEST_F(vffonts, FontsThatWouldNestWithoutEndAreLeftBlank) {
    struct {
        const char* what;
        std::function<void(const vfspace&)> make;
        std::string warning;  // empty: prints 'B'
    } cases[] = {
        {"ten deep", [](const vfspace& w) { chain(w, 10); }, ""},
        {"eleven deep", [](const vfspace& w) { chain(w, 11); },
         "readvf():  Virtual font file [fonts/vf\\v10.vf] lies more than 10 virtual fonts deep; its characters are "
         "left blank"},
        {"naming itself",
         [](const vfspace& w) {
             vfbuilder v;
             v.pre().fontdef({.k = 0, .name = "v0"}).fontdef({.k = 1, .name = "cmr10"});
             v.character('A', fix(0.5), packet().set_char('A').fnt_num(1).set_char('B').data());
             w.vf("v0", v.finish());
         },
         "readvf():  Virtual font file [fonts/vf\\v0.vf] uses its own font as a local font; its characters are left "
         "blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(ws.dir / "fonts" / "vf")) fs::remove(e.path());
        c.make(ws);
        const runresult r = ws.run(one_page({{.k = 0, .name = "v0"}}, [](dvibuilder& b) { b.text("AA"); }));
        ASSERT_TRUE(r.exited(0)) << r.describe();
        const std::string tokens = pstokens(ws.tvk());
        if (c.warning.empty()) {
            EXPECT_TRUE(lacks(r.err, "readvf()"));
            EXPECT_EQ(count(tokens, "] 66 D"), 1u);
        } else {
            EXPECT_EQ(count(nocr(r.err), "\n" + c.warning + "\n"), 1u) << r.err;
            // The refused font's characters are counted blank in the closing line.
            EXPECT_TRUE(has(r.err, std::string(" [OK] [2 characters printed blank: ") +
                                       (std::string(c.what) == "naming itself" ? "v0" : "v10") + " at mag 1500 (2)]"))
                << r.err;
            // Naming itself: the font's own second character still prints, from
            // cmr10; its packet's first one is blank.
            EXPECT_EQ(count(tokens, "] 66 D"), std::string(c.what) == "naming itself" ? 1u : 0u);
        }
    }
}

// ============================================================================
// Damaged VF files
// ============================================================================

TEST_F(vffonts, DamagedFilesAreReportedWithoutHarm) {
    const bytes good = onechar_vf(packet().set_char('B').data());
    std::size_t post = good.size();
    while (good[post - 1] == vfbuilder::post) --post;
    auto with_a = [](const bytes& pkt) { return onechar_vf(pkt); };
    const std::string file = "[fonts/vf\\vfa.vf]";
    struct {
        const char* what;
        bytes vf;
        std::string warning;
        int exit;  // 1: the whole file is refused (fatal); 0: only 'A' is blank
    } cases[] = {
        {"no VF at all", patched(good, 1, 89),
         "readvf():  No PRE and ID byte at the start in virtual font file " + file, 1},
        {"empty", {}, "readvf():  No PRE and ID byte at the start in virtual font file " + file, 1},
        {"comment past the end", truncated(good, 10), "readvf():  Preamble cut short in virtual font file " + file, 1},
        {"cut inside a packet", truncated(good, post - 3),
         "readvf():  Character packet cut short in virtual font file " + file, 1},
        {"no post", truncated(good, post), "readvf():  No POST at the end in virtual font file " + file, 1},
        {"a font definition cut short", truncated(vfbuilder().pre().fontdef({}).finish(), 30),
         "readvf():  Font definition cut short in virtual font file " + file, 1},
        {"a stray command between packets", inserted(good, post, {249}),
         "readvf():  Command that is no character packet in virtual font file " + file, 1},
        {"bop in a packet", with_a(packet().op(dviop::bop).set_char('B').data()),
         "readvf():  Character 65 of virtual font file " + file + " has a bad packet", 0},
        {"fnt_def in a packet", with_a(packet().fnt_def(1, {.k = 3}).data()),
         "readvf():  Character 65 of virtual font file " + file + " has a bad packet", 0},
        {"pop without push", with_a(packet().set_char('B').op(dviop::pop).data()),
         "readvf():  Character 65 of virtual font file " + file + " has a bad packet", 0},
        {"a parameter past the packet's end", with_a(packet().set_char('B').op(dviop::right1 + 3).data()),
         "readvf():  Character 65 of virtual font file " + file + " has a bad packet", 0},
        {"a special past the packet's end", with_a(bytes{dviop::xxx1, 40, 'x'}),
         "readvf():  Character 65 of virtual font file " + file + " has a bad packet", 0},
        {"pushes deeper than 100", with_a(bytes(101, dviop::push)),
         "readvf():  Character 65 of virtual font file " + file + " has a bad packet", 0},
        {"a font it does not define", with_a(packet().fnt_num(5).set_char('B').data()),
         "readvf():  Character 65 of virtual font file " + file + " uses a font the file does not define", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws.vf("vfa", c.vf);
        const runresult r = ws.run(vf_page('A', [](dvibuilder& b) { b.text("C"); }));
        ASSERT_TRUE(r.exited(c.exit)) << r.describe();
        // A fatal error shows the log again on the console.
        EXPECT_EQ(count(nocr(r.err), "\n" + c.warning + "\n"), c.exit == 1 ? 2u : 1u) << r.err;
        if (c.exit == 1) {
            EXPECT_TRUE(has(r.err, "reldfont():  Font file [fonts/vf\\vfa.vf] is not a valid VF file"));
        } else {
            EXPECT_EQ(downloads(ws.tvk()), 1u);  // only 'C'
            EXPECT_TRUE(has(pstokens(ws.tvk()), "] 67 D"));
        }
    }
}

// ============================================================================
// A real virtual font beside the peer's rendering
// ============================================================================

// The 8-connected pieces of ink of a page.
struct blob {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    std::vector<std::pair<int, int>> px;
    bool solid() const { return px.size() == std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1); }
};

std::vector<blob> blobs(const page& p) {
    std::vector<blob> out;
    std::vector<std::uint8_t> seen(p.px.size(), 0);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (!p.black(x, y) || seen[std::size_t(y) * p.w + x]) continue;
            blob b;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[std::size_t(y) * p.w + x] = 1;
            while (!todo.empty()) {
                auto [cx, cy] = todo.back();
                todo.pop_back();
                b.px.push_back({cx, cy});
                b.x0 = std::min(b.x0, cx), b.x1 = std::max(b.x1, cx), b.y0 = std::min(b.y0, cy),
                b.y1 = std::max(b.y1, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (p.black(cx + dx, cy + dy) && !seen[std::size_t(cy + dy) * p.w + cx + dx]) {
                            seen[std::size_t(cy + dy) * p.w + cx + dx] = 1;
                            todo.push_back({cx + dx, cy + dy});
                        }
            }
            out.push_back(std::move(b));
        }
    return out;
}

// Every piece of ink of `a` is on `b` too, moved by at most `slack` pixels
// either way: a glyph with at most 5 % of its pixels missing there, a rule
// (a solid box) with at most one row and one column missing. The two
// drivers round positions each their own way, and rules' sizes too.
std::vector<std::string> unmatched(const page& a, const page& b, int slack) {
    std::vector<std::string> bad;
    for (const blob& k : blobs(a)) {
        std::size_t best = k.px.size();
        for (int dy = -slack; dy <= slack; ++dy)
            for (int dx = -slack; dx <= slack; ++dx) {
                std::size_t miss = 0;
                for (auto [x, y] : k.px) miss += !b.black(x + dx, y + dy);
                best = std::min(best, miss);
            }
        const std::size_t allowed = k.solid() ? std::size_t(k.x1 - k.x0 + 1 + k.y1 - k.y0 + 1) : k.px.size() / 20 + 1;
        if (best > allowed)
            bad.push_back("ink at (" + std::to_string(k.x0) + "," + std::to_string(k.y0) + ")-(" +
                          std::to_string(k.x1) + "," + std::to_string(k.y1) + "): " + std::to_string(best) + " of " +
                          std::to_string(k.px.size()) + " pixels missing");
    }
    return bad;
}

TEST(vfpeer, DocumentInAVirtualFontPrintsWhereThePeerPutsIt) {
    for (const char* p : {"gs", "tex", "vptovf", "dvips"}) REQUIRE_PROGRAM(p);
    vfspace ws;
    const fs::path src = fs::path(TAVREK_SOURCE_DIR) / "tests" / "vf";
    fs::copy_file(src / "tvkvf.vpl", ws.dir / "tvkvf.vpl");
    fs::copy_file(src / "vfdoc.tex", ws.dir / "vfdoc.tex");
    const std::map<std::string, std::string> texenv = {{"HOME", ws.dir.str()}, {"SOURCE_DATE_EPOCH", "0"}};
    const runoptions here{.env = texenv, .cwd = ws.dir.str()};
    const runresult vp = run_program(find_program("vptovf"), {"tvkvf.vpl", "tvkvf.vf", "tvkvf.tfm"}, here);
    ASSERT_TRUE(vp.exited(0)) << vp.describe();
    const runresult tex = run_program(find_program("tex"), {"-interaction=nonstopmode", "vfdoc.tex"}, here);
    ASSERT_TRUE(tex.exited(0)) << tex.describe();
    fs::copy_file(ws.dir / "tvkvf.vf", ws.dir / "fonts" / "vf" / "tvkvf.vf");

    // tavrek: the one warning is for cmr7 at 8.4pt, which the larger size
    // loads and does not use (it is there at 7pt only).
    const runresult r = ws.run_file("vfdoc.dvi");
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(count(r.err, "could not be opened"), 1u) << r.err;
    EXPECT_TRUE(has(r.err, "Font file [cmr7 [mag 1800]] could not be opened."));

    // The peer, with the same PK files under its own names and no font map,
    // so that it uses bitmaps too.
    fs::create_directories(ws.dir / "peerpk");
    for (const auto& [from, to] :
         {std::pair{"300/cmr10.pk", "cmr10.300pk"}, {"300/cmr7.pk", "cmr7.300pk"}, {"360/cmr10.pk", "cmr10.360pk"}})
        fs::copy_file(fs::path(TAVREK_FIXTURES) / "fonts" / from, ws.dir / "peerpk" / to);
    ws.put("empty.map", std::string());
    std::map<std::string, std::string> peerenv = texenv;
    peerenv["PKFONTS"] = (ws.dir / "peerpk").string();
    peerenv["VFFONTS"] = (ws.dir / "fonts" / "vf").string();
    peerenv["TFMFONTS"] = ws.dir.str() + ":";
    const runresult peer =
        run_program(find_program("dvips"),
                    {"-q", "-M", "-D", "300", "-u", "./empty.map", "-t", "letter", "-o", "vfdoc.ps", "vfdoc.dvi"},
                    {.env = peerenv, .cwd = ws.dir.str()});
    ASSERT_TRUE(peer.exited(0)) << peer.describe();

    const page ours = render(ws.dir / "vfdoc.tvk"), theirs = render(ws.dir / "vfdoc.ps");
    ASSERT_GT(theirs.ink(), 3000);
    EXPECT_NEAR(double(ours.ink()) / double(theirs.ink()), 1.0, 0.05);
    // Three pixels of slack: the raised x of R lies 3 pixels lower than the
    // peer's, as it does when a page raises it by the same 2pt directly (the
    // small-motion rule rounds -8.3 pixels to -7); everything else is within 2.
    for (const std::string& s : unmatched(theirs, ours, 3)) ADD_FAILURE() << "the peer's " << s << " is not in ours";
    for (const std::string& s : unmatched(ours, theirs, 3)) ADD_FAILURE() << "our " << s << " is not in the peer's";
}

}  // namespace
