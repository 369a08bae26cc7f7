// scripts/preview: pages rendered in colour on the document's paper, and
// labelled by the output's own %%Page lines, not by those of an included
// figure. The PNG files are read for their header: size and colour type.
#include <gtest/gtest.h>

#include <tuple>

#include "endtoend.h"

namespace tavrek::test {
namespace {

struct pnginfo {
    uint32_t w = 0, h = 0;
    int colourtype = -1;  // 0 grey, 2 RGB
};

// IHDR: the 8-byte signature, length and "IHDR", then width[4] height[4]
// depth[1] colour type[1].
pnginfo readpng(const std::filesystem::path& p) {
    const std::string b = read_text(p);
    pnginfo i;
    if (b.size() < 26 || b.compare(12, 4, "IHDR") != 0) return i;
    auto be32 = [&](size_t at) {
        return (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 | (uint32_t)(uint8_t)b[at + 2] << 8 |
               (uint8_t)b[at + 3];
    };
    i.w = be32(16);
    i.h = be32(20);
    i.colourtype = (uint8_t)b[25];
    return i;
}

// Converts doc.dvi in `dir` with `args`, then renders doc.tvk with
// scripts/preview given `how` (a dpi, or "printer").
runresult convertandpreview(const tempdir& dir, const std::vector<std::string>& args, const char* how) {
    runresult r = run_tavrek(args, fontenv(), dir.str());
    if (!r.exited(0)) return r;
    runoptions o;
    o.cwd = dir.str();
    o.timeout = std::chrono::milliseconds(60000);
    return run_program(TAVREK_SOURCE_DIR "/scripts/preview", {"doc.tvk", how}, o);
}

TEST(Preview, ColourOnTheDocumentsPaperWithItsOwnPageLabels) {
    if (find_in_path("gs").empty()) GTEST_SKIP() << "not installed: gs";
    tempdir dir;
    // A figure that is itself a document of two pages, with %%Page lines of
    // its own.
    dir.write("inner.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%Pages: 2\n%%EndComments\n%%Page: 7 1\n"
              "0 0 moveto\n%%Page: 8 2\n%%Trailer\n");
    struct {
        std::vector<std::string> specials;
        uint32_t w, h;  // at 36 dpi
    } cases[] = {
        {{}, 306, 396},
        {{"papersize=210mm,297mm"}, 298, 421},
        {{"papersize=210mm,297mm", "landscape"}, 421, 298},
    };
    for (const auto& c : cases) {
        dvibuilder b;
        b.pre();
        for (int32_t page : {-1, 3}) {
            b.bop({page});
            for (const auto& s : c.specials) b.xxx(s);
            b.xxx("color push rgb 1 0 0").down(720000).rule(3000000, 3000000).xxx("color pop");
            b.xxx("psfile=inner.eps").eop();
        }
        dir.write("doc.dvi", b.finish());
        for (const char* form : {"", "--dsc"}) {
            std::vector<std::string> args = {"-q", "-b", "doc"};
            if (*form) args.insert(args.begin(), form);
            runresult r = convertandpreview(dir, args, "36");
            const std::string what = form + std::string(" ") + ::testing::PrintToString(c.specials);
            ASSERT_TRUE(r.exited(0)) << what << r.describe() << r.err;
            EXPECT_EQ(r.out,
                      "preview: 2 page(s) of doc.tvk at 36 dpi:\n"
                      "  doc-page1.png  (TeX page -1)\n"
                      "  doc-page2.png  (TeX page 3)\n")
                << what;
            for (const char* png : {"doc-page1.png", "doc-page2.png"}) {
                const pnginfo i = readpng(dir / png);
                EXPECT_EQ(i.colourtype, 2) << what << png;
                EXPECT_EQ(i.w, c.w) << what << png;
                EXPECT_EQ(i.h, c.h) << what << png;
            }
        }
    }
}

// "printer" renders at the resolution the output was made for.
TEST(Preview, AtThePrintersResolutionWhenAsked) {
    if (find_in_path("gs").empty()) GTEST_SKIP() << "not installed: gs";
    for (auto [args, dpi, w, h] : {std::tuple<std::vector<std::string>, int, uint32_t, uint32_t>{{}, 300, 2550, 3300},
                                   {{"--resolution=600"}, 600, 5100, 6600},
                                   {{"--resolution=150"}, 150, 1275, 1650}}) {
        tempdir dir;
        dvibuilder b;
        b.pre();
        b.bop({1}).down(720000).rule(3000000, 3000000).eop();
        dir.write("doc.dvi", b.finish());
        args.insert(args.end(), {"-q", "doc"});
        runresult r = convertandpreview(dir, args, "printer");
        ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
        EXPECT_EQ(r.out,
                  "preview: 1 page(s) of doc.tvk at " + std::to_string(dpi) + " dpi:\n  doc-page1.png  (TeX page 1)\n");
        const pnginfo i = readpng(dir / "doc-page1.png");
        EXPECT_EQ(i.w, w) << dpi;
        EXPECT_EQ(i.h, h) << dpi;
    }
}

}  // namespace
}  // namespace tavrek::test
