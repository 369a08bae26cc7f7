// EPS figures, PSTricks pictures and pgf patterns that other programs wrote,
// in real LaTeX documents (tests/fixtures/tex/figures/), made in the test by
// Debian's LaTeX, converted by tavrek and by the peer dvips with the same PK
// fonts, rendered in colour by Ghostscript at 300 dpi and compared page by
// page (support/peerdoc.h). The figures are made here too: a TikZ picture
// by dvips -E, mwe's example-image.eps (dvips output as well), a figure of
// Ghostscript's eps2write, the same drawing inside a DOS EPS file with a
// binary preview, a figure holding the text that once ended figures, and
// one whose word psfrag replaces.
// Both renderings must have the same number of pages, a page that prints
// nothing fails, and the figures' own %%Page: lines must stay out of the
// document's page structure.
//
// Skipped when latex, mf, gftopk, dvips, gs, kpsewhich or the packages
// (mwe, pstricks, pgf) are not installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/peerdoc.h"

namespace tavrek::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A DOS EPS file around the PostScript: the 30-byte header, the PostScript,
// and a "preview" of binary junk that holds PostScript and DSC text, which
// must never reach the interpreter.
std::string dosfile(const std::string& ps) {
    std::string preview = "\x89TIFF\0\0\xff\xfe\n%%EOF\nshowpage erasepage\n%%Page: 9 9\n";
    preview.append(std::string("\0\x01\x02\xff", 4));
    preview += "\n%%EndDocument\nquit\n";
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += (char)((v >> (8 * i)) & 0xff);
    };
    std::string h = "\xc5\xd0\xd3\xc6";
    le32(h, 30);
    le32(h, (uint32_t)ps.size());
    le32(h, 0);
    le32(h, 0);
    le32(h, (uint32_t)(30 + ps.size()));
    le32(h, (uint32_t)preview.size());
    h += "\xff\xff";
    return h + ps + preview;
}

// A figure with the lines that must not end it or the page: the marker
// that once ended every figure, DSC trailer lines and a showpage after
// them, and the last of the drawing after those.
const char* const TRAP =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
    "0 0 1 setrgbcolor 10 10 80 80 rectfill\n"
    "%%EndFigureData-tvk\nshowpage\n%%Trailer\n%%EOF\n"
    "1 0 0 setrgbcolor 30 30 40 40 rectfill\n";

class figuredoc : public ::testing::Test {
protected:
    static inline peerdocs* docs = nullptr;
    static inline std::string skip;  // why the documents cannot be made, or ""
    static inline std::vector<colourpage> figpeer, picpeer, patpeer;

    static inline suiteprep prep;
    static void prepare() {
        skip = peerdocs::missing();
        for (const char* t : {"kpsewhich"})
            if (find_in_path(t).empty()) skip += std::string(t) + " ";
        if (!skip.empty()) return;
        const runresult image = run_program(find_in_path("kpsewhich"), {"example-image.eps"});
        const runresult pst = run_program(find_in_path("kpsewhich"), {"pst-grad.tex"});
        const runresult pgf = run_program(find_in_path("kpsewhich"), {"tikz.sty"});
        if (image.out.empty() || pst.out.empty() || pgf.out.empty()) {
            skip = "mwe, pstricks or pgf";
            return;
        }
        docs = new peerdocs("tavrek-figuredoc");
        const fs::path dir = docs->folder().path();
        fs::copy_file(image.out.substr(0, image.out.find('\n')), dir / "example-image.eps");
        fs::copy_file(fs::path(TAVREK_FIXTURES) / "tex" / "graphics" / "shapes.eps", dir / "shapes.eps");

        docs->latex("figures", "tikzfig");
        runresult r = docs->run(find_in_path("dvips"), {"-q", "-E", "-o", "tikzfig.eps", "tikzfig.dvi"});
        EXPECT_TRUE(r.exited(0)) << "dvips -E: " << r.describe();
        r = docs->run(find_in_path("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write",
                                           "-sOutputFile=gsfig.eps", "shapes.eps"});
        EXPECT_TRUE(r.exited(0)) << "eps2write: " << r.describe();
        spit(dir / "dosfig.eps", dosfile(slurp(dir / "tikzfig.eps")));
        spit(dir / "trap.eps", TRAP);

        r = docs->run(find_in_path("latex"), {"-interaction=nonstopmode", "figures.tex"});
        EXPECT_TRUE(r.exited(0)) << "figures.tex: " << r.describe() << r.out;
        r = docs->run(find_in_path("latex"),
                      {"-interaction=nonstopmode", "-jobname=figures-peer", "\\def\\forpeer{}\\input{figures}"});
        EXPECT_TRUE(r.exited(0)) << "figures.tex for the peer: " << r.describe() << r.out;
        docs->makefonts("figures");
        figpeer = docs->peer("figures-peer");

        docs->latex("figures", "pictures");
        docs->makefonts("pictures");
        picpeer = docs->peer("pictures");
        docs->latex("figures", "patterns");
        docs->makefonts("patterns");
        patpeer = docs->peer("patterns");
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
        figpeer.clear(), picpeer.clear(), patpeer.clear();
    }
    void SetUp() override {
        if (!prepareonce(prep, prepare)) return;
        if (!skip.empty()) GTEST_SKIP() << "not installed: " << skip;
    }

    // Converts STEM with the switches and compares its pages (`order`: the
    // DVI page, 0-based, of each page written) with the peer's: as many
    // pages, each with ink, and each like the peer's within the reach but
    // for `slack` pixels.
    static void compare(const std::string& stem, const std::vector<std::string>& switches,
                        const std::vector<int>& order, const std::vector<colourpage>& want, long slack) {
        std::string how = stem + " ";
        for (const auto& s : switches) how += s + " ";
        const runresult r = docs->convert(stem, switches);
        ASSERT_TRUE(r.exited(0)) << how << r.describe();
        const std::vector<colourpage> ours = docs->render(stem + ".tvk");
        ASSERT_EQ(ours.size(), order.size()) << how << "pages printed";
        for (size_t k = 0; k < ours.size(); ++k) {
            const colourpage& theirs = want[(size_t)order[k]];
            const int page = order[k] + 1;
            EXPECT_GT(inked(ours[k]), inked(theirs) / 2) << how << "page " << page << " has its ink";
            const inkdiff stray = unmatched(ours[k], theirs, 3), lost = unmatched(theirs, ours[k], 3);
            EXPECT_TRUE(stray.why.empty() && stray.pixels <= slack)
                << how << "stray ink on page " << page << ": " << stray.str();
            EXPECT_TRUE(lost.why.empty() && lost.pixels <= slack)
                << how << "missing ink on page " << page << ": " << lost.str();
        }
    }
};

// example-image.eps and the dvips -E picture set the page up (setpageparams,
// setpagedevice) inside the figure, which once erased the whole page; the
// DOS file is read from its PostScript section; the trap does not end its
// figure early, nor its page.
TEST_F(figuredoc, FiguresOfOtherProgramsPrintLikeThePeers) {
    ASSERT_EQ(figpeer.size(), 7u) << "the peer's pages";
    compare("figures", {"-b"}, {0, 1, 2, 3, 4, 5, 6}, figpeer, 20);
    compare("figures", {}, {6, 5, 4, 3, 2, 1, 0}, figpeer, 20);
    compare("figures", {"-v", "-b"}, {0, 1, 2, 3, 4, 5, 6}, figpeer, 20);
}

TEST_F(figuredoc, ConvertsFiguresWithoutAWord) {
    const runresult r = docs->convert("figures", {"-q"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.err,
              "\r\n\t[\\special{include tikzfig.eps}] \r\n"
              "\r\n\t[\\special{include example-image.eps}] \r\n")
        << "only the lines that name the inclusions";
    EXPECT_FALSE(docs->folder().exists("figures.err")) << "no log: nothing to report";
}

// The figures' own DSC comments are bracketed: outside %%BeginDocument ...
// %%EndDocument the output has one %%Page: line a page, and scripts/preview
// writes one image a page.
TEST_F(figuredoc, FiguresKeepTheirCommentsToThemselves) {
    const runresult r = docs->convert("figures", {"-q", "-b"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    std::istringstream out(slurp(docs->folder().path() / "figures.tvk"));
    std::string line;
    int depth = 0, pages = 0, opened = 0, eofs = 0;
    while (std::getline(out, line)) {
        while (!line.empty() && (line[0] == '\f')) line.erase(0, 1);
        if (line.rfind("%%BeginDocument", 0) == 0) ++depth, ++opened;
        if (line.rfind("%%EndDocument", 0) == 0) --depth;
        EXPECT_GE(depth, 0);
        if (depth == 0 && line.rfind("%%Page:", 0) == 0) ++pages;
        if (depth == 0 && line.rfind("%%EOF", 0) == 0) ++eofs;
    }
    EXPECT_EQ(depth, 0) << "every %%BeginDocument has its %%EndDocument";
    EXPECT_EQ(pages, 7);
    EXPECT_EQ(eofs, 0) << "the figures' %%EOF lines stay inside them";
    EXPECT_EQ(opened, 9) << "every figure and inclusion is bracketed";
    const runresult p = docs->run(std::string(TAVREK_SOURCE_DIR) + "/scripts/preview", {"figures.tvk", "20"});
    ASSERT_TRUE(p.exited(0)) << p.describe();
    for (int n = 1; n <= 8; ++n) {
        const std::string png = "figures-page" + std::to_string(n) + ".png";
        EXPECT_EQ(docs->folder().exists(png), n <= 7) << n;
        if (n <= 7) {
            EXPECT_NE(p.out.find(png + "  (TeX page " + std::to_string(n) + ")"), std::string::npos) << p.out;
        }
    }
}

// PSTricks' code calls normalscale and the rest of what its header files
// expect of SDict; without it no page printed.
TEST_F(figuredoc, PstricksPicturesPrintLikeThePeers) {
    ASSERT_EQ(picpeer.size(), 2u) << "the peer's pages";
    compare("pictures", {"-b"}, {0, 1}, picpeer, 20);
    compare("pictures", {}, {1, 0}, picpeer, 20);
}

// A pattern defined on the first page is used on the third; reversed, the
// third page is printed before the first; with -o3:3 the first page is not
// printed at all; with -v every page's own definitions are taken back at its
// end.
TEST_F(figuredoc, PatternsPrintInEitherOrder) {
    ASSERT_EQ(patpeer.size(), 3u) << "the peer's pages";
    compare("patterns", {"-b"}, {0, 1, 2}, patpeer, 20);
    compare("patterns", {}, {2, 1, 0}, patpeer, 20);
    compare("patterns", {"-o3:3"}, {2}, patpeer, 20);
    compare("patterns", {"-v"}, {2, 1, 0}, patpeer, 20);
}

}  // namespace
}  // namespace tavrek::test
