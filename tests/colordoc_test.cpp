// A real LaTeX article in colour (tests/fixtures/tex/colour.tex: text in
// every colour model and in named colours, boxes, framed boxes, rules,
// mathematics, a colour running across a page break, page colours), made
// in the test by Debian's LaTeX, its fonts made by Metafont through
// scripts/mkfonts (kept in the build folder for the next run), converted by
// tavrek and by the peer dvips with the same PK fonts, both rendered in
// colour by Ghostscript at 300 dpi and compared pixel by pixel
// (support/peerdoc.h): every pixel of either rendering must have a pixel of
// the same colour in the other within 3 pixels, the drivers' known placement
// differences.  The pages are
// compared in every printing order tavrek has.  The same document on A4
// paper shows that the page sits exactly as far from the top edge as on
// letter paper.
//
// Skipped when latex, mf, gftopk, dvips or gs is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/peerdoc.h"

namespace tavrek::test {
namespace {

class colordoc : public ::testing::Test {
protected:
    static inline peerdocs* docs = nullptr;
    static inline std::vector<colourpage> peer;  // dvips' pages of colour.dvi, first to last

    static std::vector<colourpage> render(const std::string& ps, const std::string& paper = "letter") {
        return docs->render(ps, paper);
    }

    static inline suiteprep prep;
    static void prepare() {
        if (!peerdocs::missing().empty()) return;
        docs = new peerdocs("tavrek-colordoc");
        peer = prepare("colour");
        ASSERT_EQ(peer.size(), 4u);
    }

    // Makes STEM.dvi from tests/fixtures/tex/STEM.tex and its fonts; returns
    // the peer's rendering of it.
    static std::vector<colourpage> prepare(const std::string& stem) {
        docs->latex(stem + ".tex", stem);
        docs->makefonts(stem);
        return docs->peer(stem);
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
        peer.clear();
    }
    void SetUp() override {
        if (!prepareonce(prep, prepare)) return;
        if (!peerdocs::missing().empty()) GTEST_SKIP() << "not installed: " << peerdocs::missing();
    }

    // tavrek's output for STEM.dvi with the switches; its console.
    static runresult convert(std::vector<std::string> switches, const std::string& stem = "colour") {
        return docs->convert(stem, std::move(switches));
    }
};

TEST_F(colordoc, EveryPageInEveryOrderLooksLikeThePeers) {
    // The pages written, by their place in the DVI file.
    struct {
        std::vector<std::string> switches;
        std::vector<int> pages;
    } cases[] = {
        {{"-q"}, {4, 3, 2, 1}},
        {{"-q", "-b"}, {1, 2, 3, 4}},
        {{"-q", "-o2:2"}, {2}},
        {{"-q", "-o2:3"}, {3, 2}},
        {{"-q", "-b", "-o4:4", "-o3:3"}, {3, 4}},
        {{"-q", "-v"}, {4, 3, 2, 1}},
        {{"-q", "-b", "-c2"}, {1, 1, 2, 2, 3, 3, 4, 4}},
        // every character an oversize one, sent for each use
        {{"-q", "-b", "-s8"}, {1, 2, 3, 4}},
    };
    for (auto& c : cases) {
        std::string cmd = "tavrek";
        for (auto& s : c.switches) cmd += " " + s;
        const runresult r = convert(c.switches);
        ASSERT_TRUE(r.exited(0)) << cmd << ": " << r.describe();
        // Every special of the document is understood, LaTeX's header too.
        EXPECT_EQ(r.err, "") << cmd;
        const std::vector<colourpage> got = render("colour.tvk");
        ASSERT_EQ(got.size(), c.pages.size()) << cmd;
        for (size_t i = 0; i < got.size(); ++i) {
            const colourpage& want = peer[(size_t)c.pages[i] - 1];
            EXPECT_EQ(unmatched(got[i], want, 3).str(), "")
                << cmd << ": output page " << i + 1 << " has ink the peer lacks";
            EXPECT_EQ(unmatched(want, got[i], 3).str(), "")
                << cmd << ": output page " << i + 1 << " lacks ink of the peer";
        }
    }
}

TEST_F(colordoc, OnA4ThePageSitsAsFarFromTheTopAsOnLetter) {
    ASSERT_TRUE(convert({"-q", "-b"}).exited(0));
    // The document asks for letter paper: without the request the device's
    // own page size stays.
    std::ifstream in(docs->folder() / "colour.tvk", std::ios::binary);
    std::string tvk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t setup = tvk.find("%%BeginSetup\r\n612 792 PA\r\n");
    ASSERT_NE(setup, std::string::npos);
    tvk.erase(setup, tvk.find("%%EndSetup\r\n") + 12 - setup);
    std::ofstream(docs->folder() / "plain.tvk", std::ios::binary) << tvk;
    const std::vector<colourpage> letter = render("plain.tvk", "letter"), a4 = render("plain.tvk", "a4");
    ASSERT_EQ(letter.size(), 4u);
    ASSERT_EQ(a4.size(), 4u);
    EXPECT_EQ(a4[0].h, 3508);
    // The last page is black and red on white: its first inked row and column.
    auto topleft = [](const colourpage& g) {
        int top = -1, left = g.w;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (g.at(x, y)[0] < 128) {
                    if (top < 0) top = y;
                    left = std::min(left, x);
                }
        return std::make_pair(top, left);
    };
    EXPECT_EQ(topleft(a4[3]), topleft(letter[3]));
    EXPECT_GT(topleft(letter[3]).first, 250);
    // And the whole first page is the letter page's top part.
    for (int y = 0; y < 3300 - 400; y += 7)
        for (int x = 0; x < 2479; x += 3) ASSERT_TRUE(near(a4[0].at(x, y), letter[0].at(x, y))) << x << "," << y;
}

}  // namespace
}  // namespace tavrek::test

namespace tavrek::test {
namespace {

TEST_F(colordoc, AnA4DocumentGetsA4PaperAndLooksLikeThePeers) {
    const std::vector<colourpage> want = prepare("a4paper");
    ASSERT_EQ(want.size(), 1u);
    ASSERT_TRUE(convert({"-q"}, "a4paper").exited(0));
    // Rendered on letter paper by default: the document asks for A4.
    const std::vector<colourpage> got = render("a4paper.tvk");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].h, 3508);
    EXPECT_EQ(unmatched(got[0], want[0], 3).str(), "") << "ink the peer lacks";
    EXPECT_EQ(unmatched(want[0], got[0], 3).str(), "") << "ink of the peer missing";
}

}  // namespace
}  // namespace tavrek::test
