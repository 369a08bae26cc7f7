// Colour specials, end to end on hand-made DVI files: each colour model and
// name as the output sets it, the order of text, rules and colour settings
// on a page, the stack carried across pages in every printing order, the
// background, and the reports of unknown colours and unbalanced stacks.
#include "drivework.h"

using namespace tavrek::test;

namespace {

// The output's colour settings and page frames, in order: tokens of the
// page part of the output, keeping only what matters for colour.
std::string colorflow(const std::string& tvk) {
    std::string flow;
    const std::size_t first = tvk.find("%%Page:");
    const std::string toks = first == std::string::npos ? "" : pstokens(tvk.substr(first));
    std::vector<std::string> t;
    std::istringstream in(toks);
    for (std::string s; in >> s;) t.push_back(s);
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string& s = t[i];
        auto args = [&](size_t n) {
            std::string a;
            for (size_t k = i - n; k < i; ++k) a += t[k] + " ";
            return a;
        };
        if (s == "GY")
            flow += args(1) + "GY ";
        else if (s == "RG" || s == "HB")
            flow += args(3) + s + " ";
        else if (s == "CK")
            flow += args(4) + "CK ";
        else if (s == "BOP" || s == "EOP" || s == "TB" || s == "BG" || s == "{" || s == "}" || s == "B" || s == "BB")
            flow += s + " ";
        else if (s[0] == '(' && s != "()")
            flow += s + " ";
    }
    return flow;
}

class colors : public ::testing::Test {
protected:
    workspace ws;
    runresult r;
    void SetUp() override { ws.link_font("300/cmr10.pk", "300/cmr10.pk"); }

    // Pages of text: each page a list of items, "(text)" for characters set,
    // "|" for a rule, anything else a \special.
    std::string run(const std::vector<std::vector<std::string>>& pages, std::vector<std::string> switches = {}) {
        dvibuilder b;
        b.pre();
        int n = 0;
        for (const auto& page : pages) {
            b.bop({++n});
            if (n == 1) b.fontdef({.k = 0, .name = "cmr10"});
            b.font(0).down(pt(20));
            for (const std::string& item : page) {
                if (item.size() > 1 && item.front() == '(' && item.back() == ')')
                    b.text(item.substr(1, item.size() - 2));
                else if (item == "|")
                    b.rule(pt(5), pt(5));
                else
                    b.xxx(item);
            }
            b.eop();
        }
        r = ws.run(b.finish(), switches);
        EXPECT_TRUE(r.exited(0)) << r.describe();
        return ws.tvk();
    }
};

TEST_F(colors, EveryModelAndNameSetsItsColour) {
    struct {
        const char* text;
        const char* ps;
    } cases[] = {
        {"rgb 1 0 0", "1 0 0 RG"},
        {"rgb 0.25 .5 0.125", "0.25 0.5 0.125 RG"},
        {"rgb 2 -1 0.333333", "1 0 0.33333 RG"},  // values outside 0..1 are clamped
        {"cmyk 0 0 0 1", "0 0 0 1 CK"},
        {"gray 0.5", "0.5 GY"},
        {"hsb 0.6 1 1", "0.6 1 1 HB"},
        {"Red", "0 1 1 0 CK"},
        {"ForestGreen", "0.91 0 0.88 0.12 CK"},
        {"Apricot", "0 0.32 0.52 0 CK"},
        {"YellowOrange", "0 0.42 1 0 CK"},
        {"Black", "0 0 0 1 CK"},
        {"  rgb   0 1   0  ", "0 1 0 RG"},
    };
    for (auto& c : cases) {
        const std::string out = run({{std::string("color push ") + c.text, "(A)", "color pop", "(B)"}});
        EXPECT_EQ(colorflow(out), std::string("BOP ") + c.ps + " TB (A) 0 GY TB (B) EOP ") << c.text;
        EXPECT_EQ(r.err.find("\\special"), std::string::npos) << c.text << ": " << r.err;
    }
}

TEST_F(colors, TextAndRulesPrintInTheColourOfTheirPlace) {
    // The text collected before a change of colour goes out before it; the
    // rule goes straight out in the colour current when it is met.
    const std::string out = run({{"(ab)", "color push rgb 1 0 0", "(cd)", "|", "color push gray 0.5", "(e)",
                                  "color pop", "(f)", "color pop", "(g)"}});
    EXPECT_EQ(colorflow(out), "BOP TB (ab) 1 0 0 RG B TB (cd) 0.5 GY TB (e) 1 0 0 RG TB (f) 0 GY TB (g) EOP ");
    // A text block after a change of colour selects its font again and gives
    // its y: each block's end undoes what it set.
    const auto blocks = pstokens(out);
    EXPECT_EQ(count(blocks, "TB F1 ("), 5u) << blocks;
}

TEST_F(colors, ChangesToTheSameColourWriteNothing) {
    const std::string out = run({{"color push rgb 1 0 0", "(a)", "color push rgb 1 0 0", "(b)", "color pop", "(c)",
                                  "color pop", "color push gray 0", "(d)", "color pop"}});
    EXPECT_EQ(colorflow(out), "BOP 1 0 0 RG TB (a) (b) (c) 0 GY TB (d) EOP ");
}

TEST_F(colors, TheStackCarriesAcrossPagesInEveryPrintingOrder) {
    // Page 1 leaves red pushed, page 2 pushes blue over it, page 3 pops one.
    const std::vector<std::vector<std::string>> doc = {
        {"(a)", "color push rgb 1 0 0", "(b)"},
        {"(c)", "color push rgb 0 0 1", "(d)"},
        {"(e)", "color pop", "(f)", "color pop", "(g)"},
    };
    const std::string p1 = "BOP TB (a) 1 0 0 RG TB (b) EOP ";
    const std::string p2 = "BOP 1 0 0 RG TB (c) 0 0 1 RG TB (d) EOP ";
    const std::string p3 = "BOP 0 0 1 RG TB (e) 1 0 0 RG TB (f) 0 GY TB (g) EOP ";
    struct {
        std::vector<std::string> switches;
        std::string want;
    } cases[] = {
        {{}, p3 + p2 + p1},           {{"-b"}, p1 + p2 + p3},   {{"-o2:2"}, p2}, {{"-o3:3", "-o1:1"}, p3 + p1},
        {{"-v", "-b"}, p1 + p2 + p3}, {{"-c2", "-o-1:-1"}, p3},
    };
    for (auto& c : cases) {
        std::string sw;
        for (auto& s : c.switches) sw += s + " ";
        EXPECT_EQ(colorflow(run(doc, c.switches)), c.want) << sw;
        EXPECT_EQ(r.err.find("\\special"), std::string::npos) << sw << r.err;
    }
}

// The stacks of the page starts are kept only where they change and share
// their bottoms: a page that pops and pushes over a kept stack starts the
// next with the entries below still there, in every printing order; pages
// that change nothing (or set the colour they start with) keep nothing new.
TEST_F(colors, KeptStacksShareTheirBottomsInEveryOrder) {
    const std::vector<std::vector<std::string>> doc = {
        {"(a)", "color push rgb 1 0 0", "color push rgb 0 1 0", "(b)"},
        {"(c)", "color pop", "color push rgb 0 0 1", "(d)"},
        {"(e)", "color pop", "color pop", "(f)"},
        {"(g)", "color push gray 0.5", "color pop"},
        {"color gray 0.25", "(h)"},
        {"color gray 0.25", "(i)"},
        {"(j)", "color pop"},
    };
    const std::string p[] = {
        "BOP TB (a) 1 0 0 RG 0 1 0 RG TB (b) EOP ",
        "BOP 0 1 0 RG TB (c) 1 0 0 RG 0 0 1 RG TB (d) EOP ",
        "BOP 0 0 1 RG TB (e) 1 0 0 RG 0 GY TB (f) EOP ",
        "BOP TB (g) 0.5 GY 0 GY EOP ",
        "BOP 0.25 GY TB (h) EOP ",
        "BOP 0.25 GY TB (i) EOP ",
        "BOP 0.25 GY TB (j) EOP ",
    };
    std::string forward, backward;
    for (int i = 0; i < 7; ++i) forward += p[i], backward = p[i] + backward;
    EXPECT_EQ(colorflow(run(doc, {"-b"})), forward);
    EXPECT_EQ(colorflow(run(doc)), backward);
    for (int i = 0; i < 7; ++i) {
        const std::string one = "-o" + std::to_string(i + 1);
        EXPECT_EQ(colorflow(run(doc, {one})), p[i]) << one;
    }
}

TEST_F(colors, ColorWithoutPushSetsTheBottomAndEmptiesTheStack) {
    const std::string out =
        run({{"color push rgb 1 0 0", "color push rgb 0 1 0", "(a)", "color gray 0.25", "(b)", "color pop", "(c)"},
             {"(d)"}},
            {"-b"});
    EXPECT_EQ(colorflow(out), "BOP 1 0 0 RG 0 1 0 RG TB (a) 0.25 GY TB (b) (c) EOP BOP 0.25 GY TB (d) EOP ");
    EXPECT_TRUE(has(r.err,
                    "\r\nColour stack empty: color pop without a color push\r\n"
                    "\\special{color pop} request ignored\r\nCurrent TeX page counters: [1]\r\n"));
}

TEST_F(colors, TheBackgroundIsPaintedFirstAndCarriesOn) {
    const std::string out =
        run({{"(a)"}, {"(b)", "background rgb 1 1 0"}, {"(c)"}, {"background gray 1", "(d)"}}, {"-b"});
    EXPECT_EQ(colorflow(out),
              "BOP TB (a) EOP BOP { 1 1 0 RG } BG TB (b) EOP BOP { 1 1 0 RG } BG TB (c) EOP "
              "BOP { 1 GY } BG TB (d) EOP ");
}

TEST_F(colors, PostScriptColoursAreWrittenAsTheyStand) {
    const std::string out =
        run({{"background \"0.9 setgray % light", "(a)", "color push \"0 0 1 setrgbcolor", "(b)", "color pop", "(c)"}});
    EXPECT_TRUE(has(out, "BOP\r\n{\r\n0.9 setgray % light\r\n} BG\r\n")) << "the comment ends before the brace";
    EXPECT_TRUE(has(out, "TE\r\n0 0 1 setrgbcolor\r\n"));
    EXPECT_TRUE(has(out, "TE\r\n0 GY\r\n"));
    EXPECT_EQ(colorflow(out), "BOP { } BG TB (a) TB (b) 0 GY TB (c) EOP ");
}

TEST_F(colors, UnknownColoursAndUnbalancedStacksAreReportedAndChangeNothing) {
    struct {
        const char* text;
        const char* first;
    } cases[] = {
        {"color push Reddish", "Unknown colour [Reddish] in \\special"},
        {"color push rgb 1 0", "Unknown colour [rgb 1 0] in \\special"},
        {"color push rgb 1 0 0 0", "Unknown colour [rgb 1 0 0 0] in \\special"},
        {"color push gray x", "Unknown colour [gray x] in \\special"},
        {"color push", "Unknown colour [] in \\special"},
        {"color", "Unknown colour [] in \\special"},
        {"color red", "Unknown colour [red] in \\special"},
        {"background Nothing", "Unknown colour [Nothing] in \\special"},
        {"color pop", "Colour stack empty: color pop without a color push"},
        {"color pop 1", "Unknown colour [pop 1] in \\special"},
    };
    for (auto& c : cases) {
        const std::string out = run({{"(a)", c.text, "(b)"}});
        EXPECT_EQ(colorflow(out), "BOP TB (a) (b) EOP ") << c.text;
        EXPECT_TRUE(has(r.err, std::string("\r\n") + c.first + "\r\n\\special{" + c.text +
                                   "} request ignored\r\nCurrent TeX page counters: [1]\r\n"))
            << c.text;
        EXPECT_FALSE(ws.has_log()) << "reports go to the console only";
    }
}

TEST_F(colors, TheStackHoldsTwoHundredAndFiftyFiveColours) {
    std::vector<std::string> page;
    for (int i = 0; i < 256; ++i) page.push_back("color push gray " + std::string(i % 2 ? "0.5" : "0.25"));
    page.push_back("(a)");
    for (int i = 0; i < 256; ++i) page.push_back("color pop");
    page.push_back("(b)");
    const std::string out = run({page});
    // The bottom black and 254 pushes fit (the last of them 0.5); the 255th
    // and 256th push are refused, and so are the two pops too many.
    EXPECT_EQ(count(r.err, "Colour stack full: more than 255 colours pushed\r\n"), 2u);
    EXPECT_EQ(count(r.err, "Colour stack empty"), 2u);
    EXPECT_TRUE(has(colorflow(out), "0.5 GY TB (a) "));
    EXPECT_TRUE(endswith(colorflow(out), "0 GY TB (b) EOP "));
}

TEST_F(colors, DocumentsWithoutColourSetNone) {
    const std::string out = run({{"(a)", "|"}, {"(b)"}}, {"-b"});
    EXPECT_EQ(colorflow(out), "BOP B TB (a) EOP BOP TB (b) EOP ");
}

}  // namespace
