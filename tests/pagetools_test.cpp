// The output of --dsc in the page tools' hands, and --pages next to the
// peer's -pp. A real LaTeX article with colour and EPS figures, a roman
// title page and three arabic ones (tests/fixtures/tex/pagetools), and a
// plain TeX document with negative page numbers for its front matter
// (tests/fixtures/tex/romanpages.tex), are made in the test; the fonts by
// Metafont through scripts/mkfonts (kept in the build folder's cache).
//
//   tavrek --dsc --output=- pagetools.dvi | psselect -p2-3 | psnup -2
//
// must render in Ghostscript as the two pages side by side, as the same
// pipeline does with the peer dvips' output of the same DVI file, and each
// page taken out alone by psselect must render as it does in the whole
// document. --pages=LIST must choose the pages dvips -pp LIST chooses.
//
// Skipped when latex, tex, mf, gftopk, dvips, gs, psselect or psnup is not
// installed.
#include <gtest/gtest.h>

#include <regex>

#include "support/peerdoc.h"

namespace tavrek::test {
namespace {

std::vector<std::string> labels(const std::string& ps) {
    std::vector<std::string> l;
    static const std::regex page("(^|\n|\f)%%Page: (-?[0-9]+) ");
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), page); it != std::sregex_iterator(); ++it)
        l.push_back((*it)[2]);
    return l;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

class pagetools : public ::testing::Test {
protected:
    static inline peerdocs* docs = nullptr;
    static inline std::vector<colourpage> peer;  // dvips' pages of pagetools.dvi

    static std::string missing() {
        std::string m = peerdocs::missing();
        for (const char* t : {"tex", "psselect", "psnup", "bash"})
            if (find_in_path(t).empty()) m += std::string(t) + " ";
        return m;
    }

    static inline suiteprep prep;
    static void prepare() {
        if (!missing().empty()) return;
        docs = new peerdocs("tavrek-pagetools");
        docs->latex("pagetools", "pagetools");
        std::filesystem::copy_file(std::filesystem::path(TAVREK_FIXTURES) / "tex" / "romanpages.tex",
                                   docs->folder() / "romanpages.tex");
        const runresult r = docs->run(find_in_path("tex"), {"-interaction=nonstopmode", "romanpages.tex"});
        ASSERT_TRUE(r.exited(0)) << r.describe() << r.out;
        docs->makefonts("pagetools");
        docs->makefonts("romanpages");
        peer = docs->peer("pagetools", {"-t", "letter"});
        ASSERT_EQ(peer.size(), 4u);
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
        peer.clear();
    }
    void SetUp() override {
        if (!prepareonce(prep, prepare)) return;
        if (!missing().empty()) GTEST_SKIP() << "not installed: " << missing();
    }

    // A shell command line in the documents' folder, with tavrek's fonts.
    static runresult shell(const std::string& line) {
        return docs->run(find_in_path("bash"), {"-c", "set -o pipefail; " + line},
                         {{"TEXFONTS", peerdocs::fontcache().string() + "/"},
                          {"TEXINPUTS", "nowhere/"},
                          {"SOURCE_DATE_EPOCH", "0"},
                          {"TAVREK", TAVREK_BIN}});
    }
};

TEST_F(pagetools, TwoPagesSideBySideThroughPsselectAndPsnup) {
    runresult r = shell("\"$TAVREK\" --dsc --output=- pagetools.dvi | psselect -p2-3 | psnup -pletter -2 > ours.ps");
    ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
    EXPECT_NE(r.err.find("[Output on the standard output]"), std::string::npos) << r.err;
    r = shell("psselect -p2-3 peer-pagetools-tletter.ps | psnup -pletter -2 > peer.ps");
    ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
    const std::vector<colourpage> ours = docs->render("ours.ps"), theirs = docs->render("peer.ps");
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    // Both halves of the sheet carry a page: the upper one (page 1, with its
    // figure and colours) and the lower one (page 2).
    colourpage top = ours[0], bottom = ours[0];
    top.h = bottom.h = ours[0].h / 2;
    top.rgb.resize((size_t)top.w * top.h * 3);
    bottom.rgb = ours[0].rgb.substr((size_t)top.w * top.h * 3, (size_t)top.w * top.h * 3);
    EXPECT_GT(inked(top), 10000);
    EXPECT_GT(inked(bottom), 10000);
    // Scaled to 0.65 by psnup, the drivers' placement differences of 3 pixels
    // and the rounding of the scaled positions come to 4.
    EXPECT_EQ(unmatched(ours[0], theirs[0], 4).str(), "");
    EXPECT_EQ(unmatched(theirs[0], ours[0], 4).str(), "");
}

// A document on A4 paper (its papersize special, from geometry) states A4
// in its header and comes out of psnup on A4 as the peer's does.
TEST_F(pagetools, AnA4DocumentThroughPsnup) {
    docs->latex("a4paper.tex", "a4paper");
    docs->makefonts("a4paper");
    docs->peer("a4paper");
    runresult r = shell("\"$TAVREK\" -q --dsc --output=a4.ps a4paper.dvi && psnup -pa4 -2 a4.ps > a4ours.ps");
    ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
    const std::string head = docs->folder().read_text("a4.ps");
    EXPECT_NE(head.find("\n%%BoundingBox: 0 0 595 842\n%%DocumentMedia: A4 595 842 0 () ()\n"), std::string::npos);
    r = shell("psnup -pa4 -2 peer-a4paper.ps > a4peer.ps");
    ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
    const std::vector<colourpage> ours = docs->render("a4ours.ps", "a4"), theirs = docs->render("a4peer.ps", "a4");
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_GT(inked(ours[0]), 1000);
    EXPECT_EQ(unmatched(ours[0], theirs[0], 4).str(), "");
    EXPECT_EQ(unmatched(theirs[0], ours[0], 4).str(), "");
}

TEST_F(pagetools, EveryPageTakenOutAloneLooksAsInTheWholeDocument) {
    runresult r = shell("\"$TAVREK\" -q --dsc --output=whole.ps pagetools.dvi");
    ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
    const std::string whole = docs->folder().read_text("whole.ps");
    // The form the tools read: its first line, one line end, no form feed
    // or Ctrl-D, the paper, the true page count, and no glyph downloaded
    // after the setup.
    EXPECT_EQ(whole.rfind("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%DocumentMedia: Letter 612 792 0 () ()\n", 0),
              0u);
    EXPECT_EQ(whole.find('\r'), std::string::npos);
    EXPECT_EQ(whole.find('\f'), std::string::npos);
    EXPECT_EQ(whole.find('\004'), std::string::npos);
    EXPECT_NE(whole.find("\n%%Trailer\nEOJ\n%%Pages: 4 \n%%EOF\n"), std::string::npos);
    const size_t setup = whole.find("\n%%EndSetup\n");
    ASSERT_NE(setup, std::string::npos);
    EXPECT_NE(whole.rfind("[<", setup), std::string::npos);
    EXPECT_EQ(whole.find("[<", setup), std::string::npos);
    EXPECT_EQ(joined(labels(whole)), "1 1 2 3");
    const std::vector<colourpage> all = docs->render("whole.ps");
    ASSERT_EQ(all.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        const std::string one = "page" + std::to_string(n) + ".ps";
        r = shell("psselect -p" + std::to_string(n) + " whole.ps > " + one);
        ASSERT_TRUE(r.exited(0)) << r.describe() << r.err;
        const std::vector<colourpage> alone = docs->render(one);
        ASSERT_EQ(alone.size(), 1u) << n;
        EXPECT_EQ(unmatched(alone[0], all[(size_t)n - 1], 0).str(), "") << "page " << n;
        EXPECT_EQ(unmatched(all[(size_t)n - 1], alone[0], 0).str(), "") << "page " << n;
        EXPECT_EQ(unmatched(alone[0], peer[(size_t)n - 1], 3).str(), "") << "page " << n;
    }
}

// The lists of the table on the plain TeX document (\count0 -1, -2, -3,
// 1 to 7, 7 again, 8 to 13) and on the LaTeX one (1 for page i, then 1 to 3).
TEST_F(pagetools, PagesChooseWhatThePeersPpChooses) {
    struct {
        const char* doc;
        const char* list;
    } cases[] = {
        {"romanpages", "1-2"},       {"romanpages", "-2--1"},  {"romanpages", "-1-2"},   {"romanpages", "-3-1"},
        {"romanpages", "3-5,9,12-"}, {"romanpages", "2:3"},    {"romanpages", "-2"},     {"romanpages", "12-"},
        {"romanpages", ":3"},        {"romanpages", "-3-"},    {"romanpages", "3-5,-2"}, {"romanpages", "0-1"},
        {"romanpages", "7"},         {"romanpages", "6-8,13"}, {"pagetools", "1"},       {"pagetools", "1-2"},
        {"pagetools", "2-"},         {"pagetools", ":1"},
    };
    const std::string peerfonts = (docs->folder() / "peerfonts").string();
    for (const auto& c : cases) {
        const std::string doc = c.doc, list = c.list;
        runresult r = shell("PKFONTS=" + peerfonts + " dvips -q -D 300 -M -u none.map -pp " + list + " -o peer-pp.ps " +
                            doc + ".dvi");
        ASSERT_TRUE(r.exited(0)) << doc << " " << list << r.describe() << r.err;
        r = shell("\"$TAVREK\" -q -b --pages=" + list + " --output=ours-pp.ps " + doc + ".dvi");
        ASSERT_TRUE(r.exited(0)) << doc << " " << list << r.describe() << r.err;
        const std::string theirs = joined(labels(docs->folder().read_text("peer-pp.ps")));
        EXPECT_FALSE(theirs.empty()) << doc << " " << list;
        EXPECT_EQ(joined(labels(docs->folder().read_text("ours-pp.ps"))), theirs) << doc << " " << list;
    }
}

}  // namespace
}  // namespace tavrek::test
