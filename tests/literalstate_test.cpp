// PostScript code of specials that changes what the output set before it,
// next to the peer: plain TeX and LaTeX documents of
// tests/fixtures/tex/literalstate/ (a save and restore around text, code
// between characters of every kind in two fonts, colours changed behind
// the colour specials' back, strings with every kind of escape in long
// code, colours given as code in xcolor's ps model), made in the test by
// Debian's TeX, converted by tavrek and by the peer dvips with the same PK
// fonts, rendered in colour by Ghostscript at 300 dpi and compared pixel by
// pixel (support/peerdoc.h), after checking that both print every page.
// Each document goes through with glyphs as usual, with some of them
// oversize (-s25: capitals and tall letters sent and dropped at every use,
// the others kept), with every page saved and restored (-v), and in both
// page orders.
//
// Skipped when latex, mf, gftopk, dvips or gs is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/peerdoc.h"

namespace tavrek::test {
namespace {

class literalstate : public ::testing::Test {
protected:
    static inline peerdocs* docs = nullptr;
    static inline std::map<std::string, std::vector<colourpage>> peer;  // the peer's pages of each document

    static inline suiteprep prep;
    static void prepare() {
        if (!peerdocs::missing().empty() || find_in_path("tex").empty()) return;
        docs = new peerdocs("tavrek-literalstate");
        docs->latex("literalstate", "psmodel");  // copies the folder's plain TeX sources too
        for (const char* stem : {"dog", "state", "escapes"}) {
            const runresult r =
                docs->run(find_in_path("tex"), {"-interaction=nonstopmode", std::string(stem) + ".tex"});
            EXPECT_TRUE(r.exited(0)) << stem << ".tex: " << r.describe() << r.out;
        }
        for (const char* stem : {"dog", "state", "escapes", "psmodel"}) {
            docs->makefonts(stem);
            peer[stem] = docs->peer(stem, {"-t", "letter"});
        }
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
        peer.clear();
    }
    void SetUp() override {
        if (!prepareonce(prep, prepare)) return;
        if (!docs) GTEST_SKIP() << "not installed: " << peerdocs::missing();
    }

    // Converts STEM with the switches and compares every page with the
    // peer's: as many pages, each inked about as much and alike within the
    // drivers' placement differences. `pages` is how many the document has.
    static void compare(const std::string& stem, const std::vector<std::string>& switches, size_t pages) {
        std::string how = stem;
        for (const auto& s : switches) how += " " + s;
        const std::vector<colourpage>& want = peer[stem];
        ASSERT_EQ(want.size(), pages) << how << ": the peer's rendering";
        std::vector<std::string> args = switches;
        args.push_back("-q");
        const runresult r = docs->convert(stem, args);
        ASSERT_TRUE(r.exited(0)) << how << ": " << r.describe();
        EXPECT_EQ(r.err, "") << how;
        const std::vector<colourpage> ours = docs->render(stem + ".tvk");
        ASSERT_EQ(ours.size(), pages) << how << ": pages printed";
        const bool forward = std::find(switches.begin(), switches.end(), "-b") != switches.end();
        for (size_t k = 0; k < ours.size(); ++k) {
            const size_t page = forward ? k : pages - 1 - k;
            const colourpage& theirs = want[page];
            EXPECT_GT(inked(ours[k]), inked(theirs) * 9 / 10) << how << ": page " << page + 1 << " has its ink";
            const inkdiff stray = unmatched(ours[k], theirs, 3), lost = unmatched(theirs, ours[k], 3);
            EXPECT_TRUE(stray.why.empty() && stray.pixels <= 40)
                << how << ": stray ink on page " << page + 1 << ": " << stray.str();
            EXPECT_TRUE(lost.why.empty() && lost.pixels <= 40)
                << how << ": missing ink on page " << page + 1 << ": " << lost.str();
        }
    }
    static void everyway(const std::string& stem, size_t pages) {
        for (const std::vector<std::string>& sw :
             std::vector<std::vector<std::string>>{{"-b"}, {}, {"-b", "-s25"}, {"-b", "-v"}, {"-s25", "-v"}})
            compare(stem, sw, pages);
    }
};

// The glyph of the page number is the first one sent after the restore
// that took back the font selected inside the save: it is sent into its own
// font, not into none (which stopped the whole job).
TEST_F(literalstate, TheFirstDownloadAfterARestoreGoesIntoItsFont) { everyway("dog", 1); }

// save/restore, gsave/grestore and colour operators of ps:, ps:: and "
// code around glyphs new and old, in two fonts, and around rules; colour
// specials right after code that set a colour of its own.
TEST_F(literalstate, CodeBetweenCharactersOfEveryKindPrintsLikeThePeers) { everyway("state", 2); }

// Strings with \\, \), \(, octal escapes, nested parentheses and "%" in
// code long enough to be broken into lines: a " drawing, ps: code, a
// colour given as code and a background given as code. A string that
// arrived changed paints its square, bar or page in another colour.
TEST_F(literalstate, StringsOfEveryEscapeArriveWhole) { everyway("escapes", 1); }

// xcolor's ps model: the same colour code gives another colour once the
// procedures it calls are defined anew.
TEST_F(literalstate, ColoursGivenAsCodePrintLikeThePeers) { everyway("psmodel", 1); }

}  // namespace
}  // namespace tavrek::test
