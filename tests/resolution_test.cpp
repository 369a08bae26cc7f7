// The printer's resolution: --resolution, TAVREKDPI (environment or -e),
// the numbers that follow it, and font files made for another resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "endtoend.h"

namespace {

using namespace tavrek::test;

// A page setting "AB" in cmr10 at true size, and a rule 1pt by 2pt.
bytes abdoc() {
    dvibuilder b;
    b.pre({});
    b.bop().fontdef({.k = 0, .name = "cmr10", .scaled = 10 * 65536});
    b.down(pt(20)).right(pt(5)).font(0).set_char('A').set_char('B').rule(pt(2), pt(1)).eop();
    return b.finish({});
}

// The fixture cmr10.pk as a font made for `dpi` would say it is (hppp and
// vppp of its preamble), written as f/FOLDER/cmr10.pk.
void putfont(const tempdir& dir, int dpi, const std::string& folder) {
    std::ifstream in(TAVREK_FIXTURES "/fonts/300/cmr10.pk", std::ios::binary);
    std::string pk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 3 + (unsigned char)pk[2] + 8;
    auto ppp = (std::uint32_t)(dpi / 72.27 * 65536.0 + 0.5);
    for (int i = 0; i < 4; ++i) pk[at + i] = pk[at + 4 + i] = (char)(ppp >> (24 - 8 * i));
    std::filesystem::create_directories(dir / "f" / folder);
    std::ofstream(dir / "f" / folder / "cmr10.pk", std::ios::binary) << pk;
}

std::map<std::string, std::string> folderenv(const tempdir& dir) {
    auto env = fontenv();
    env["TEXFONTS"] = (dir / "f").string() + "/";
    env["FONTLIST"] = "PK";
    return env;
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Each way of asking for 600 dpi gives the same document: the 600-dpi font
// from its folder, true size 3000, the prolog's resolution and page space
// redefined, offsets of 600 pixels, a rule of twice the pixels.
TEST(resolution, EveryWayOfSettingItGivesTheSameDocument) {
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* env;  // TAVREKDPI, or null
    } cases[] = {
        {"--resolution", {"--resolution=600", "-q", "-d8", "a"}, nullptr},
        {"environment", {"-q", "-d8", "a"}, "600"},
        {"-e", {"-eTAVREKDPI=600", "-q", "-d8", "a"}, nullptr},
        {"switch over environment", {"--resolution=600", "-q", "-d8", "a"}, "1200"},
    };
    std::string first;
    for (const auto& c : cases) {
        tempdir dir;
        putfont(dir, 600, "600");
        dir.write("a.dvi", abdoc());
        auto env = folderenv(dir);
        if (c.env) env["TAVREKDPI"] = c.env;
        runresult r = run_tavrek(c.args, env, dir.str());
        ASSERT_TRUE(r.exited(0)) << c.what << r.describe();
        EXPECT_TRUE(has(r.err, "f/600\\cmr10.pk] mode [rb]--[OK]")) << c.what << "\n" << r.err;
        EXPECT_FALSE(has(r.err, "passed over")) << c.what << "\n" << r.err;
        std::string out = tavrek::test::read_text(dir / "a.tvk");
        EXPECT_TRUE(has(out, "/cmr10_3000 NF")) << c.what;
        EXPECT_TRUE(has(out,
                        "/BOP {gsave PageMove 72 600 div dup scale} bdf\r\n/Resolution 600 def\r\n"
                        "/VResolution 600 def\r\n/PMat [1 0 0 -1 600 6000] def\r\n"
                        "/DMat [1 0 0 -1 -600 6000] def\r\n"))
            << c.what;
        // The pages, which neither the command line nor the folder's name
        // reaches, are the same.
        std::size_t page = out.find("%%Page: 1 1"), end = out.find("%%Trailer");
        ASSERT_NE(page, std::string::npos) << c.what;
        out = out.substr(page, end - page);
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(out, first) << c.what;
    }
}

// At 300 dpi nothing of the above is written; the number of the rule's
// pixels doubles with the resolution.
TEST(resolution, RulesAndPositionsScaleWithIt) {
    std::string outs[2];
    int dpis[2] = {300, 600};
    for (int i = 0; i < 2; ++i) {
        tempdir dir;
        putfont(dir, dpis[i], std::to_string(dpis[i]));
        dir.write("a.dvi", abdoc());
        runresult r = run_tavrek({"--resolution=" + std::to_string(dpis[i]), "-q", "a"}, folderenv(dir), dir.str());
        ASSERT_TRUE(r.exited(0)) << r.describe();
        outs[i] = tavrek::test::read_text(dir / "a.tvk");
    }
    EXPECT_FALSE(has(outs[0], "/PMat [1 0 0 -1 300 3000] def\r\n"));
    EXPECT_TRUE(has(outs[0], "/cmr10_1500 NF"));
    // The string at twice the pixels from the page's bottom left corner,
    // the rule of 1pt by 2pt rounded up to 5 x 9 pixels at 300 dpi and to
    // 9 x 17 at 600.
    EXPECT_TRUE(has(outs[0], "F1(AB)321 2917 S")) << outs[0].substr(outs[0].size() - 300);
    EXPECT_TRUE(has(outs[1], "F1(AB)642 5834 S")) << outs[1].substr(outs[1].size() - 300);
    EXPECT_TRUE(has(outs[0], "381 2917 M 5 9 B")) << outs[0].substr(outs[0].size() - 300);
    EXPECT_TRUE(has(outs[1], "759 5834 M 9 17 B")) << outs[1].substr(outs[1].size() - 300);
}

TEST(resolution, ValuesOutsideTheRangeAreRefused) {
    for (const char* v : {"71", "8001", "10000", "600dpi", "", "-300", "99999999999"}) {
        tempdir dir;
        putfont(dir, 300, "300");
        dir.write("a.dvi", abdoc());
        runresult r = run_tavrek({"--resolution=" + std::string(v), "-q", "a"}, folderenv(dir), dir.str());
        EXPECT_TRUE(r.exited(1)) << v << r.describe();
        EXPECT_TRUE(has(r.err, "--resolution [" + std::string(v) +
                                   "] is not a resolution: a whole number of dots per inch from 72 to 8000"))
            << v << "\n"
            << r.err;
        auto env = folderenv(dir);
        env["TAVREKDPI"] = v;
        r = run_tavrek({"-q", "a"}, env, dir.str());
        EXPECT_TRUE(r.exited(1)) << v << r.describe();
        EXPECT_TRUE(has(r.err, "TAVREKDPI [" + std::string(v) + "] is not a resolution")) << v << "\n" << r.err;
    }
}

// Across the range, edges included, every place on the page is printed at
// its own pixel: a character near the top left, one near the bottom of the
// 11-inch page and one near the right edge of the paper, a rule with its
// size, each where the exact position puts it (the drift aside, which the
// characters set alone and the rule do not have); a character at TeX's
// largest dimension is off the page. At 4000 and 8000 dpi the page's rows
// and positions pass 32767.
TEST(resolution, EveryPlaceOfThePageAtEveryResolution) {
    const std::int32_t bottom = pt(9.5 * 72.27), right = pt(7.5 * 72.27);
    dvibuilder b;
    b.pre({});
    b.bop().fontdef({.k = 0, .name = "cmr10", .scaled = 10 * 65536}).font(0);
    b.push().down(pt(20)).right(pt(5)).set_char('A').pop();
    b.push().down(bottom).right(pt(5)).set_char('B').pop();
    b.push().down(pt(20)).right(right).set_char('C').pop();
    b.push().down(pt(20)).right(0x3FFFFFFF).set_char('D').pop();
    b.push().down(pt(20)).right(pt(5)).rule(pt(2), pt(1)).pop().eop();
    bytes doc = b.finish({});
    for (int dpi : {72, 300, 4000, 8000}) {
        tempdir dir;
        putfont(dir, dpi, std::to_string(dpi));
        dir.write("a.dvi", doc);
        runresult r = run_tavrek({"--resolution=" + std::to_string(dpi), "-q", "a"}, folderenv(dir), dir.str());
        ASSERT_TRUE(r.exited(0)) << dpi << r.describe();
        std::string out = tavrek::test::read_text(dir / "a.tvk");
        // Pixels per DVI unit of TeX's units at true size; a position is
        // the exact one rounded, after the one-inch offsets.
        const double f = 25400000.0 / 473628672.0 * dpi / 254000.0;
        auto px = [&](std::int32_t d) { return (long)(d * f + 0.5); };
        auto up = [&](std::int32_t d) { return (long)std::ceil(d * f); };
        const long x5 = dpi + px(pt(5)), xr = dpi + px(right);
        const long ytop = 11L * dpi - (dpi + px(pt(20))), ybottom = 11L * dpi - (dpi + px(bottom));
        auto at = [](char c, long x, long y) {
            return "(" + std::string(1, c) + ")" + std::to_string(x) + " " + std::to_string(y) + " S";
        };
        // The rule's numbers may be broken over two lines.
        for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, " ");
        std::string tail = out.substr(out.size() > 400 ? out.size() - 400 : 0);
        EXPECT_TRUE(has(out, at('A', x5, ytop))) << dpi << ": " << at('A', x5, ytop) << "\n" << tail;
        EXPECT_TRUE(has(out, at('B', x5, ybottom))) << dpi << ": " << at('B', x5, ybottom) << "\n" << tail;
        EXPECT_TRUE(has(out, at('C', xr, ytop))) << dpi << ": " << at('C', xr, ytop) << "\n" << tail;
        EXPECT_FALSE(has(out, "(D)")) << dpi << "\n" << tail;
        std::string rule = std::to_string(x5) + " " + std::to_string(ytop) + " M " + std::to_string(up(pt(1))) + " " +
                           std::to_string(up(pt(2))) + " B";
        EXPECT_TRUE(has(out, rule)) << dpi << ": " << rule << "\n" << tail;
    }
}

// An offset and a position each beyond 16 bits of pixels, which together
// put a character one inch in: it is printed there (at 16 bits the offset
// wrapped, and the character was taken for one off the page).
TEST(resolution, AnOffsetBeyondSixteenBitsDoesNotWrap) {
    dvibuilder b;
    b.pre({});
    b.bop().fontdef({.k = 0, .name = "cmr10", .scaled = 10 * 65536}).font(0);
    b.down(pt(20)).right(pt(201 * 72.27)).set_char('A').eop();
    bytes doc = b.finish({});
    for (int dpi : {300, 8000}) {
        tempdir dir;
        putfont(dir, dpi, std::to_string(dpi));
        dir.write("a.dvi", doc);
        runresult r =
            run_tavrek({"--resolution=" + std::to_string(dpi), "-x-200in", "-q", "a"}, folderenv(dir), dir.str());
        ASSERT_TRUE(r.exited(0)) << dpi << r.describe();
        const double f = 25400000.0 / 473628672.0 * dpi / 254000.0;
        const long y = 11L * dpi - (dpi + (long)(pt(20) * f + 0.5));
        const long x = (long)(pt(201 * 72.27) * f + 0.5) - 200L * dpi;
        std::string out = tavrek::test::read_text(dir / "a.tvk");
        const std::string want = "(A)" + std::to_string(x) + " " + std::to_string(y) + " S";
        EXPECT_TRUE(has(out, want)) << dpi << ": " << want << "\n"
                                    << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    }
}

// -m is read at the resolution in force: -m1 before --resolution=600 is the
// same magnification step as after it.
TEST(resolution, MagnificationKeepsItsStepWhicheverComesFirst) {
    for (auto args : {std::vector<std::string>{"-m1", "--resolution=600", "a"},
                      std::vector<std::string>{"--resolution=600", "-m1", "a"},
                      std::vector<std::string>{"-m1800", "--resolution=600", "a"}}) {
        tempdir dir;
        putfont(dir, 720, "720");
        dir.write("a.dvi", abdoc());
        runresult r = run_tavrek(args, folderenv(dir), dir.str());
        ASSERT_TRUE(r.exited(0)) << r.describe();
        EXPECT_TRUE(has(r.out + r.err, "[3600 magnification]")) << args[0] << "\n" << r.out << r.err;
        EXPECT_TRUE(has(tavrek::test::read_text(dir / "a.tvk"), "/cmr10_3600 NF")) << args[0];
    }
}

// A 600-dpi font where the 300-dpi one belongs is not taken for it: it is
// named once, with both resolutions, and the font is missing (its
// characters blank), however often it is looked for.
TEST(resolution, AFontMadeForAnotherResolutionIsRefused) {
    tempdir dir;
    putfont(dir, 600, "300");
    dvibuilder b;
    b.pre({});
    b.bop()
        .fontdef({.k = 0, .name = "cmr10", .scaled = 10 * 65536})
        .fontdef({.k = 1, .name = "cmr10", .scaled = 10 * 65536});
    b.font(0).set_char('A').font(1).set_char('B').eop();
    dir.write("a.dvi", b.finish({}));
    runresult r = run_tavrek({"-q", "a"}, folderenv(dir), dir.str());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string said = "Font file [" + (dir / "f").string() +
                             "/300\\cmr10.pk] is made for 600.0 dpi (mag 3000), not the 300.0 dpi (mag 1500) "
                             "looked for: passed over";
    std::size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said twice:\n" << r.err;
    EXPECT_TRUE(has(r.err, "Font file [cmr10 [mag 1500]] could not be opened")) << r.err;
    EXPECT_FALSE(has(tavrek::test::read_text(dir / "a.tvk"), "cmr10_3000")) << "the refused font was used";
    // The same file is right at its own resolution.
    putfont(dir, 600, "600");
    r = run_tavrek({"-q", "--resolution=600", "a"}, folderenv(dir), dir.str());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_FALSE(has(r.err, "passed over")) << r.err;
    EXPECT_TRUE(has(tavrek::test::read_text(dir / "a.tvk"), "/cmr10_3000 NF"));
}

}  // namespace
