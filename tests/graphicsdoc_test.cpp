// A real LaTeX article with the specials of the PostScript drivers of
// graphicx, xcolor, pgf/TikZ and hyperref (tests/fixtures/tex/graphics/: EPS
// figures scaled, turned and clipped, \rotatebox, \scalebox, \reflectbox,
// colour, TikZ pictures with nodes, scopes and turned text, links), made in
// the test by Debian's LaTeX, converted by tavrek and by the peer dvips with
// the same PK fonts, both rendered in colour by Ghostscript at 300 dpi and
// compared pixel by pixel (support/peerdoc.h): a pixel of either rendering
// must have one of about its colour in the other within 3 pixels, the
// drivers' known placement differences, but for a few pixels.  The
// conversion says nothing at all.
//
// Skipped when latex, mf, gftopk, dvips or gs is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/peerdoc.h"

namespace tavrek::test {
namespace {

class graphicsdoc : public ::testing::Test {
protected:
    static inline peerdocs* docs = nullptr;
    static inline std::vector<colourpage> peer;     // the peer's pages, first to last
    static inline std::vector<colourpage> peermag;  // the same magnified by 1.2

    static inline suiteprep prep;
    static void prepare() {
        if (!peerdocs::missing().empty()) return;
        docs = new peerdocs("tavrek-graphicsdoc");
        docs->latex("graphics", "graphics", 2);
        docs->makefonts("graphics");
        docs->makefonts("graphics", {"-m1"});
        peer = docs->peer("graphics", {"-t", "letter"});
        peermag = docs->peer("graphics", {"-t", "letter", "-x", "1200"});
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
        peer.clear();
        peermag.clear();
    }
    void SetUp() override {
        if (!prepareonce(prep, prepare)) return;
        if (!peerdocs::missing().empty()) GTEST_SKIP() << "not installed: " << peerdocs::missing();
        ASSERT_EQ(peer.size(), 2u) << "the peer's rendering";
        ASSERT_EQ(peermag.size(), 2u) << "the peer's magnified rendering";
    }

    // Converts with the switches and compares every page written (`order`:
    // the DVI page, 0-based, of each) with the peer's.
    static void compare(const std::vector<std::string>& switches, const std::vector<int>& order,
                        const std::vector<colourpage>& want) {
        std::string how;
        for (const auto& s : switches) how += s + " ";
        const runresult r = docs->convert("graphics", switches);
        ASSERT_TRUE(r.exited(0)) << how << r.describe();
        const std::vector<colourpage> ours = docs->render("graphics.tvk");
        ASSERT_EQ(ours.size(), order.size()) << how;
        for (size_t k = 0; k < ours.size(); ++k) {
            const colourpage& theirs = want[(size_t)order[k]];
            const int page = order[k] + 1;
            EXPECT_GT(inked(ours[k]), 30000) << how << "page " << page << " has its figures and pictures";
            const inkdiff stray = unmatched(ours[k], theirs, 3), lost = unmatched(theirs, ours[k], 3);
            EXPECT_TRUE(stray.why.empty() && stray.pixels <= 40)
                << how << "stray ink on page " << page << ": " << stray.str();
            EXPECT_TRUE(lost.why.empty() && lost.pixels <= 40)
                << how << "missing ink on page " << page << ": " << lost.str();
        }
    }
};

// In either order, and with every page saved and restored (-v): the
// header code sent before the first page serves all of them.
TEST_F(graphicsdoc, PagesLookLikeThePeers) {
    compare({"-b"}, {0, 1}, peer);
    compare({}, {1, 0}, peer);
    compare({"-v", "-b"}, {0, 1}, peer);
    compare({"-o2"}, {1}, peer);
}

// Figures and pictures grow with the run's magnification as the text does.
TEST_F(graphicsdoc, MagnifiedPagesLookLikeThePeers) { compare({"-m1", "-b"}, {0, 1}, peermag); }

TEST_F(graphicsdoc, ConvertsWithoutAWord) {
    const runresult quiet = docs->convert("graphics", {"-q"});
    ASSERT_TRUE(quiet.exited(0)) << quiet.describe();
    EXPECT_EQ(quiet.err, "");
    const runresult loud = docs->convert("graphics", {});
    ASSERT_TRUE(loud.exited(0)) << loud.describe();
    for (const char* word : {"special", "warning", "Warning", "ignored"})
        EXPECT_EQ(loud.err.find(word), std::string::npos) << word << " in: " << loud.err;
    EXPECT_FALSE(docs->folder().exists("graphics.err")) << "no log: nothing to report";
}

}  // namespace
}  // namespace tavrek::test
