// The paper: "papersize=W,H" and "landscape" \specials, learnt by the
// pre-scan of all pages before the first page is written, and the prolog's
// placement of TeX's reference point 1 inch below the top edge of whatever
// page the device has, checked in Ghostscript on letter, A4 and legal paper.
#include "special/paper.h"

#include <fstream>
#include <sstream>

#include "drivework.h"
#include "support/pnm.h"

using namespace tavrek::test;

namespace {

// The setup the output holds before its first page, "" when none.
std::string setup(const std::string& tvk) {
    // Returns the text from "%%BeginSetup" through "%%EndSetup"; the 10 is the length of the
    // latter, so the line end after it is left out. Without a setup the result is "", which the
    // tests use to check that none was written.
    const std::size_t b = tvk.find("%%BeginSetup");
    const std::size_t first = tvk.find("%%Page:");
    if (b == std::string::npos) return "";
    EXPECT_LT(b, first) << "the setup comes before the first page";
    return tvk.substr(b, tvk.find("%%EndSetup", b) + 10 - b);
}

// Three pages, `texts[i]` the specials of page i+1.
bytes pages(const std::vector<std::vector<std::string>>& texts) {
    dvibuilder b;
    b.pre();
    int n = 0;
    for (const auto& page : texts) {
        // Pages are numbered from 1, so a switch such as -o2:2 picks the second list of specials.
        // An empty list still makes a page.
        b.bop({++n});
        for (const std::string& t : page) b.xxx(t);
        b.eop();
    }
    return b.finish();
}

TEST(paper, DimensionsInEveryTeXUnit) {
    struct {
        const char* text;
        // The expected size in big points, 72 to the inch. For example, 4718592sp is 72 * 65536sp,
        // or 72pt, which is 72 * 72 / 72.27bp. A comma serves as the decimal point, and "true" may
        // stand before the unit with or without spaces.
        double bp;
    } cases[] = {{"72bp", 72},
                 {"1in", 72},
                 {"72.27pt", 72},
                 {"2.54cm", 72},
                 {"25.4mm", 72},
                 {"6.0225pc", 72},
                 {"4718592sp", 72.0 * 72 / 72.27},
                 {"1 true in", 72},
                 {"1truein", 72},
                 {"0,5in", 36},
                 {".5in", 36},
                 {"-1in", -72},
                 {"1157dd", 1238 * 72 / 72.27},
                 {"1157cc", 12 * 1238 * 72 / 72.27}};
    for (auto& c : cases) {
        double bp = 0;
        const char* end = nullptr;
        EXPECT_TRUE(tavrek::texdimen(c.text, &end, bp)) << c.text;
        EXPECT_NEAR(bp, c.bp, 1e-6) << c.text;
        // The end pointer must reach the terminating zero, so the whole text was read. A pointer
        // left null is turned into 'x' and fails the check instead of being followed.
        EXPECT_EQ(end ? *end : 'x', '\0') << c.text;
    }
    for (const char* bad : {"", "in", "12", "12 px", "12 ex", "--"}) {
        double bp = 0;
        EXPECT_FALSE(tavrek::texdimen(bad, nullptr, bp)) << bad;
    }
}

TEST(paper, TheLastPaperSizeOfTheFileAsksTheDeviceBeforeTheFirstPage) {
    struct {
        std::vector<std::vector<std::string>> texts;
        std::vector<std::string> switches;
        // Sides are rounded to whole big points: 597.50787pt * 72 / 72.27 is 595.28 and becomes
        // 595. With "landscape" an upright size has its sides exchanged, so 21cm by 29.7cm gives
        // "842 595 PA" followed by LS.
        std::string want;
    } cases[] = {
        {{{"papersize=597.50787pt,845.04684pt"}, {}, {}}, {}, "595 842 PA"},
        {{{"papersize=210mm,297mm"}, {}, {}}, {"-b"}, "595 842 PA"},
        {{{}, {}, {"papersize=8.5in,14in"}}, {}, "612 1008 PA"},
        // pages not printed still count: the scan reads them all
        {{{"papersize=8.5in,11in"}, {}, {"papersize=11in, 8.5in"}}, {"-o1:1"}, "792 612 PA"},
        {{{"papersize=21cm,29.7cm"}, {"landscape"}, {}}, {"-o2:2"}, "842 595 PA\r\nLS"},
        {{{}, {"landscape"}, {}}, {}, "LS"},
    };
    for (auto& c : cases) {
        workspace ws;
        const runresult r = ws.run(pages(c.texts), c.switches);
        ASSERT_TRUE(r.exited(0)) << r.describe();
        const std::string tvk = ws.tvk();
        // Compares the whole setup, so an earlier paper size left in beside the last one would
        // fail.
        EXPECT_EQ(setup(tvk), "%%BeginSetup\r\n" + c.want + "\r\n%%EndSetup") << c.want;
        EXPECT_EQ(count(tvk, "%%BeginSetup"), 1u);
        EXPECT_TRUE(lacks(r.err, "not understood")) << c.want;
    }
}

TEST(paper, MalformedSizesAreNotUnderstoodAndAskNothing) {
    // Both sides need a unit and a comma between them, and neither may be zero. "landscape" must
    // match exactly: a trailing space or a capital letter is enough to miss it.
    for (const char* text : {"papersize=", "papersize=21cm", "papersize=21cm,29.7", "papersize=21cm;29.7cm",
                             "papersize=0pt,10pt", "papersize=a4", "landscape ", "Landscape"}) {
        workspace ws;
        const runresult r = ws.run(pages({{text}}));
        // A special that is not understood costs only a message; the run still succeeds.
        ASSERT_TRUE(r.exited(0)) << r.describe();
        EXPECT_EQ(setup(ws.tvk()), "") << text;
        EXPECT_TRUE(has(r.err, std::string("[TeX \\special{") + text + "} command not understood]")) << text;
    }
}

TEST(paper, DocumentsWithoutThemHaveNoSetup) {
    workspace ws;
    // Another kind of special must not bring in a setup either.
    ASSERT_TRUE(ws.run(pages({{}, {"insert none.ps"}})).exited(0));
    EXPECT_EQ(setup(ws.tvk()), "");
}

TEST(paper, CharactersBelowElevenInchesPrintOnATallerPaper) {
    struct {
        const char* paper;  // "" for none
        // Rows are counted at 300 per inch, and the limit is the paper's height but no less than
        // 11 inches. Thus 297mm allows row 3508 and 14in row 4200, while 5.5in, which is 1650
        // rows, still allows 3300. Each limit is tried at its last row and one beyond.
        int vv;             // the character's row
        bool shown;
    } cases[] = {
        {"", 3300, true},
        {"", 3301, false},
        {"papersize=210mm,297mm", 3508, true},
        {"papersize=210mm,297mm", 3509, false},
        {"papersize=8.5in,14in", 4200, true},
        {"papersize=8.5in,5.5in", 3300, true},
        {"papersize=8.5in,5.5in", 3301, false},
    };
    for (auto& c : cases) {
        workspace ws;
        ws.link_font("300/cmr10.pk");
        dvibuilder b;
        b.pre().bop().fontdef({.k = 0, .name = "cmr10"}).font(0);
        if (*c.paper) b.xxx(c.paper);
        // TeX's reference point already lies at row 300, one inch down, so only the rest of the
        // way is moved.
        b.down(sp_px(c.vv - 300)).text("A").eop();
        ASSERT_TRUE(ws.run(b.finish()).exited(0));
        EXPECT_EQ(has(ws.tvk(), "(A)"), c.shown) << c.paper << " at " << c.vv;
    }
}

// ---- Ghostscript ------------------------------------------------------------

std::string gs_path() {
    // Looks in fixed places and not along PATH. The Ghostscript tests skip themselves when the
    // result is empty.
    for (const char* d : {"/usr/bin/gs", "/usr/local/bin/gs", "/bin/gs"})
        if (access(d, X_OK) == 0) return d;
    return "";
}

struct graymap {
    int w = 0, h = 0;
    std::string px;
    // Dark means below 128 of 255. The cast matters where char is signed: white, 255, would read
    // as -1 and count as ink.
    bool ink(int x, int y) const { return (unsigned char)px[(size_t)y * w + x] < 128; }
    // First row and column with ink, counted from the top and left edges.
    std::pair<int, int> topleft() const {
        // The top is set once, by the first row with ink, but the left edge is the least over all
        // rows, so the two need not belong to the same pixel. A blank page gives -1 and the full
        // width.
        int top = -1, left = w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (ink(x, y)) {
                    if (top < 0) top = y;
                    left = std::min(left, x);
                }
        return {top, left};
    }
};

graymap read_pgm(const fs::path& p) {
    const pnmimage im = read_pnm(p);
    graymap g;
    EXPECT_EQ(im.magic, "P5") << p;
    g.w = im.w;
    g.h = im.h;
    g.px = im.raster;
    // Makes the raster as long as width times height, so that ink() stays within the string even
    // when fewer bytes were read.
    g.px.resize((size_t)g.w * g.h);
    return g;
}

graymap render(const workspace& ws, const std::string& paper) {
    // The paper is part of the file name, so one workspace can be rendered on several papers
    // without overwriting a page.
    const fs::path out = ws.dir / ("page-" + paper + ".pgm");
    runoptions o;
    o.timeout = std::chrono::milliseconds(60000);
    const runresult r =
        run_program(gs_path(),
                    {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pgmraw", "-r300", "-sPAPERSIZE=" + paper,
                     "-sOutputFile=" + out.string(), (ws.dir / "a.tvk").string()},
                    o);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    // PostScript errors are reported in Ghostscript's output, so that is searched as well as the
    // exit code.
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    return read_pgm(out);
}

// A 10 by 10 pixel rule 10 pixels below TeX's reference point: it covers
// the rows 1 to 10 below the reference point's row.
bytes corner_rule(const std::vector<std::string>& texts) {
    dvibuilder b;
    b.pre().bop();
    for (const std::string& t : texts) b.xxx(t);
    // A DVI rule grows upward from the current point, so moving down 10 pixels first puts its
    // lower edge at row 310 and its top at 301.
    b.down(sp_px(10)).put_rule(sp_px(10), sp_px(10)).eop();
    return b.finish();
}

TEST(paper, TheReferencePointIsOneInchFromTheTopOfEveryPaper) {
    if (gs_path().empty()) GTEST_SKIP() << "gs is not installed";
    workspace ws;
    // The driver runs once and the same output is rendered on all three papers, so the position
    // must be worked out from the device's page when it is printed.
    ASSERT_TRUE(ws.run(corner_rule({})).exited(0));
    struct {
        const char* paper;
        int w, h;
    } papers[] = {{"letter", 2550, 3300}, {"a4", 2480, 3508}, {"legal", 2550, 4200}};
    for (auto& p : papers) {
        const graymap g = render(ws, p.paper);
        // The width may be a pixel off because paper sizes in whole points do not fall on whole
        // pixels: 595 points are 2479.17 pixels, against 2480.3 for 210mm.
        EXPECT_NEAR(g.w, p.w, 1) << p.paper;
        EXPECT_EQ(g.h, p.h) << p.paper;
        EXPECT_EQ(g.topleft(), std::make_pair(301, 300)) << p.paper;
    }
}

TEST(paper, TheDeviceGetsThePageSizeAskedForAndLandscapeTurnsThePage) {
    if (gs_path().empty()) GTEST_SKIP() << "gs is not installed";
    struct {
        std::vector<std::string> texts;
        int w, h;       // the page in pixels
        // On a turned page the rows count from the right edge: row 301 falls in column 2549 - 301
        // = 2248 and row 310 in column 2239, which is 2550 - 301 - 10. The old left offset of 300
        // becomes the distance from the top.
        int top, left;  // the rule's top-left pixel
    } cases[] = {
        {{"papersize=5in,4in"}, 1500, 1200, 301, 300},
        {{"papersize=210mm,297mm"}, 2479, 3508, 301, 300},
        // turned: the text's top runs along the page's right edge, the rule
        // 1 inch from it and 1 inch below the top edge (its rows now run
        // from right to left)
        {{"landscape"}, 2550, 3300, 300, 2550 - 301 - 10},
        {{"papersize=11in,8.5in", "landscape"}, 2550, 3300, 300, 2550 - 301 - 10},
        {{"papersize=297mm,210mm", "landscape"}, 2479, 3508, 300, 2479 - 301 - 10},
    };
    for (auto& c : cases) {
        workspace ws;
        ASSERT_TRUE(ws.run(corner_rule(c.texts)).exited(0));
        // Letter is asked for every time, so a page of another size shows that the document's own
        // request reached the device.
        const graymap g = render(ws, "letter");
        EXPECT_NEAR(g.w, c.w, 1) << c.texts[0];
        EXPECT_NEAR(g.h, c.h, 1) << c.texts[0];
        EXPECT_EQ(g.topleft(), std::make_pair(c.top, c.left)) << c.texts[0];
    }
}

}  // namespace
