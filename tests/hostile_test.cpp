// Hostile input, end to end: each row of the table below takes a valid file
// (a DVI file, a font file, a substitution file or a switch), breaks it in one
// way, and states what the run must do with it.  Whatever the row, the run
// must end by itself: no signal, no sanitizer report, no time-out, and well
// within a second.  Then it either finishes (exit 0, a complete output file)
// with the warnings the row names, or stops (exit 1) with the one fatal
// message it names.
//
// The fonts the rows make are named "hk" and lie in the workspace's fonts/
// folder: fonts/300/hk.pk, fonts/300/hk.gf, fonts/1500/hk.pxl.  Messages are
// compared with the carriage returns of the console dropped.
#include <algorithm>
#include <chrono>
#include <functional>

#include "drivework.h"
#include "support/gfbuild.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"

using namespace tavrek::test;

namespace {

// What a row hands to the program: the DVI file (as a.dvi) and switches put
// before its name.  Fonts and other files are written into the workspace.
struct input {
    bytes dvi;
    std::vector<std::string> switches = {};
};

struct hostile {
    std::string name;
    std::function<input(const workspace&)> make;
    int exit_code;
    // Each must be in the console.  Use fatal() and warning().
    std::vector<std::string> messages;
    // Must be among the PostScript tokens of the output, when not empty.
    std::string output_has = "";
    // Must not be in the console.
    std::vector<std::string> absent = {};
    // Must be in the console exactly once.
    std::vector<std::string> once = {};
};

const std::string prog = TAVREK_BIN;

std::string fatal(const std::string& msg) { return prog + ": FATAL--" + msg + "\n"; }
std::string warning(const std::string& msg) { return "\n" + msg + "\nCurrent TeX page counters: ["; }
// A warning about the switches, written before any file is at hand.
std::string notice(const std::string& msg) { return "\n" + msg + "\n"; }

std::ostream& operator<<(std::ostream& os, const hostile& h) { return os << h.name; }

// ---- valid files to break ---------------------------------------------------

// The letter of the hand-made fonts: 8 by 8 pixels, 9 pixels of escapement.
glyph letter(std::uint32_t code = 'A') {
    return with_width(make_glyph(code, 8, 8, [](int x, int y) { return x == y || y == 7; }), 9);
}

// A page of font hk (checksum 0: no checksum comparison) that sets an A.
bytes hkpage() {
    return one_page({{.name = "hk"}}, [](dvibuilder& b) { b.set_char('A'); });
}

bytes pkfont(const std::function<void(pkbuilder&)>& body) {
    pkbuilder pk;
    body(pk);
    return pk.finish();
}

// Two pages of cmr10 text, defined on the first page and in the postamble.
struct twopages {
    bytes file;
    std::size_t first_bop, second_bop, post, post_post;
};
twopages cmr10pages() {
    dvibuilder b;
    b.pre().bop({1}).fontdef({.name = "cmr10"}).font(0).text("AB").eop();
    b.bop({2}).font(0).text("C").eop();
    twopages t;
    t.post = b.size();
    t.file = b.finish({.padding = 4});
    t.first_bop = static_cast<std::size_t>(b.bops()[0]);
    t.second_bop = static_cast<std::size_t>(b.bops()[1]);
    t.post_post = t.file.size() - 4 - 6;
    return t;
}

// A page that pushes n times and pops as often, the postamble claiming depth.
bytes pushes(int n, std::uint16_t depth) {
    dvibuilder b;
    b.pre().bop({1}).fontdef({.name = "cmr10"}).font(0);
    for (int i = 0; i < n; ++i) b.push().right(pt(1));
    b.text("A");
    for (int i = 0; i < n; ++i) b.pop();
    b.eop();
    return b.finish({.stack_depth = depth});
}

// Three empty pages, the back pointer of page `which` (0-based) replaced.
bytes backchain(int which, const std::function<std::int32_t(const std::vector<std::int32_t>&, std::size_t)>& prev) {
    dvibuilder b;
    b.pre();
    for (int i = 0; i < 3; ++i) b.bop({i + 1}).eop();
    bytes file = b.finish();
    const std::size_t at = static_cast<std::size_t>(b.bops()[which]);
    return patched(file, at + 1 + 40, 4, prev(b.bops(), b.size()));
}

// A raw DVI command with a 4-byte parameter.
bytes cmd4(std::uint8_t op, std::int64_t v) { return bytewriter().u8(op).be(4, v).take(); }

const std::string hkpk = "fonts/300\\hk.pk";
const std::string hkgf = "fonts/300\\hk.gf";
const std::string hkpxl = "fonts/1500\\hk.pxl";
std::string notvalid(const std::string& file) {
    return "reldfont():  Font file [" + file + "] is not a valid GF, PK, or PXL file";
}

// ---- the table ----------------------------------------------------------------

std::vector<hostile> rows() {
    std::vector<hostile> t;
    auto add = [&](hostile h) { t.push_back(std::move(h)); };

    // A DVI file cut short in each of its parts: the postamble is read first,
    // from the end, so each is a bad end of file.
    const std::string badend = "findpost():  Bad end of DVI file: it ends early (TeX still running, or not a DVI file)";
    struct cut {
        const char* name;
        std::function<std::size_t(const twopages&)> at;
    } cuts[] = {
        {"DviCutInThePreamble", [](const twopages&) { return std::size_t{10}; }},
        {"DviCutInTheFirstPage", [](const twopages& p) { return p.first_bop + 50; }},
        {"DviCutBetweenThePages", [](const twopages& p) { return p.second_bop; }},
        {"DviCutInThePostambleFontDefinitions", [](const twopages& p) { return p.post + 29 + 9; }},
        {"DviCutInTheTrailerPointer", [](const twopages& p) { return p.post_post + 3; }},
        {"DviCutBeforeTheTrailerFill", [](const twopages& p) { return p.post_post + 6; }},
    };
    for (const cut& c : cuts)
        add({c.name,
             [at = c.at](const workspace& ws) {
                 ws.link_font("300/cmr10.pk");
                 const twopages p = cmr10pages();
                 return input{truncated(p.file, at(p))};
             },
             1,
             {fatal(badend)}});

    // Lengths of 2^31 and more.
    add({"SpecialLengthTwoToTheThirtyOne",
         [](const workspace&) {
             dvibuilder b;
             b.pre().bop({1}).raw(cmd4(dviop::xxx1 + 3, 0x80000000)).eop();
             return input{b.finish()};
         },
         1,
         {fatal("prtpage():  \\special{} string of 2147483648 characters runs past the end of the DVI file")}});
    add({"SpecialLengthAllOnes",
         [](const workspace&) {
             dvibuilder b;
             b.pre().bop({1}).raw(cmd4(dviop::xxx1 + 3, 0xFFFFFFFF)).eop();
             return input{b.finish()};
         },
         1,
         {fatal("prtpage():  \\special{} string of 4294967295 characters runs past the end of the DVI file")}});
    add({"PkPacketLengthTwoToTheThirtyOne",
         [](const workspace& ws) {
             ws.put("fonts/300/hk.pk", pkfont([](pkbuilder& pk) {
                        pk.raw(pk_packet(letter(), {.form = pkform::long_form, .pl = 0x80000000}));
                    }));
             return input{hkpage()};
         },
         1,
         {fatal("skpkspec():  Bad PK font file [" + hkpk + "]")}});
    add({"PkSpecialLengthTwoToTheThirtyOne",
         [](const workspace& ws) {
             ws.put("fonts/300/hk.pk", pkfont([](pkbuilder& pk) {
                        pk.add(letter()).raw(cmd4(pkop::xxx1 + 3, 0x80000000)).add(letter('B'));
                    }));
             return input{hkpage()};
         },
         1,
         {fatal("skpkspec():  Bad PK font file [" + hkpk + "]")}});
    add({"GfSpecialLengthTwoToTheThirtyOne",
         [](const workspace& ws) {
             gfbuilder gf;
             gf.add(letter(), {.after_boc = cmd4(gfop::xxx1 + 3, 0x80000000)});
             ws.put("fonts/300/hk.gf", gf.finish());
             return input{hkpage()};
         },
         1,
         {fatal("skgfspec():  Bad GF font file [" + hkgf + "]")}});
    add({"GfLongestSkipLeavesTheBox",
         [](const workspace& ws) {
             gfbuilder gf;
             gf.add(letter(), {.before_eoc = bytewriter().u8(gfop::skip1 + 2).u24(0xFFFFFF).u8(1).take()});
             ws.put("fonts/300/hk.gf", gf.finish());
             return input{hkpage()};
         },
         0,
         {warning("chargf():  GF font file character paints outside its box")}});

    // Character codes of 256 and more.
    add({"SetTwoOfThreeHundredSetsCharacterFortyFour",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.set(2, 300); })};
         },
         0,
         {},
         "] 44 D"});
    add({"SetFourOfAllOnes",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.set(4, 0xFFFFFFFF); })};
         },
         0,
         {}});
    add({"PkCharacterCodeOfThreeHundred",
         [](const workspace& ws) {
             ws.put("fonts/300/hk.pk", pkfont([](pkbuilder& pk) {
                        pk.add(letter()).raw(pk_packet(letter(), {.form = pkform::long_form, .cc = 300}));
                    }));
             return input{hkpage()};
         },
         1,
         {warning("readpk():  PK font file character number is too big for me"), fatal(notvalid(hkpk))}});

    // Font files whose parts point outside them.
    add({"PkPacketLengthBeyondTheFile",
         [](const workspace& ws) {
             pkbuilder pk;
             pk.raw(pk_packet(letter(), {.pl = 1000}));
             bytes file = pk.finish();
             ws.put("fonts/300/hk.pk", file);
             return input{hkpage()};
         },
         1,
         {fatal("skpkspec():  Bad PK font file [" + hkpk + "]")}});
    add({"GfBoxOfFiveThousandPixels",
         [](const workspace& ws) {
             gfbuilder gf;
             gf.add(letter(), {.box = std::array<std::int32_t, 4>{0, 4999, 0, 7}});
             ws.put("fonts/300/hk.gf", gf.finish());
             return input{hkpage()};
         },
         0,
         {warning("chargf():  GF font file character box too large for me")}});
    add({"PxlRasterPointerPastTheEnd",
         [](const workspace& ws) {
             pxlbuilder pxl;
             pxl.add(letter(), {.raster_pointer = 999999});
             ws.put("fonts/1500/hk.pxl", pxl.finish());
             return input{hkpage()};
         },
         0,
         {warning("readpxl():  Raster of character 65 lies outside PXL font file [" + hkpxl + "]")}});
    add({"PkGlyphThirtyThousandRowsHigh",
         [](const workspace& ws) {
             const glyph tall = with_width(make_glyph('A', 1, 30000, [](int, int) { return true; }), 2);
             ws.put("fonts/300/hk.pk", pkfont([&](pkbuilder& pk) { pk.add(tall); }));
             return input{hkpage()};
         },
         0,
         {warning("charpk():  Character 65 of font file [" + hkpk + "] is 30000 pixels high, more than 2016")}});
    add({"GfBackPointerAtItself",
         [](const workspace& ws) {
             gfbuilder gf;
             // Code 321 has residue 65: the request for 65 follows its back
             // pointer, which leads to the same boc.
             gf.add(letter(321), {.back_pointer = static_cast<std::int32_t>(gf.size())});
             ws.put("fonts/300/hk.gf", gf.finish());
             return input{hkpage()};
         },
         0,
         {warning("chargf():\tRequested character not found in back chain in GF font file")}});
    add({"GfBackPointersInALoop",
         [](const workspace& ws) {
             // 577 first points forwards at 321, which points back at 577.
             auto build = [](std::int32_t forward) {
                 gfbuilder gf;
                 const auto first = static_cast<std::int32_t>(gf.size());
                 gf.add(letter(577), {.boc = gfboc::long_form, .loc = gfloc::none, .back_pointer = forward});
                 const auto second = static_cast<std::int32_t>(gf.size());
                 gf.add(letter(321), {.back_pointer = first});
                 return std::pair{gf, second};
             };
             const auto [gf, second] = build(build(0).second);
             ws.put("fonts/300/hk.gf", gf.finish());
             return input{hkpage()};
         },
         0,
         {warning("chargf():\tRequested character not found in back chain in GF font file")}});
    add({"EmptyFontFile",
         [](const workspace& ws) {
             ws.put("fonts/300/hk.pk", bytes{});
             return input{hkpage()};
         },
         1,
         {fatal(notvalid(hkpk))}});
    add({"FontFileOfOneByte",
         [](const workspace& ws) {
             ws.put("fonts/300/hk.pk", bytes{pkop::pre});
             return input{hkpage()};
         },
         1,
         {fatal(notvalid(hkpk))}});

    // Font names of 256 and of 510 characters, the longest a definition can
    // give: searched for like any other, and missing like any other.
    add({"FontNameOfTwoHundredFiftySixCharacters",
         [](const workspace&) {
             return input{one_page({{.name = std::string(255, 'n'), .area = "a"}}, [](dvibuilder& b) { b.text("A"); })};
         },
         0,
         {warning("Font file [a" + std::string(255, 'n') +
                  " [mag 1500]] could not be opened; 0 font files are open\n"
                  "Proceeding with zero size characters for this font")}});
    add({"FontNameOfFiveHundredTenCharacters",
         [](const workspace&) {
             return input{one_page({{.name = std::string(255, 'n'), .area = std::string(255, 'a')}},
                                   [](dvibuilder& b) { b.text("A"); })};
         },
         0,
         {warning("Font file [" + std::string(255, 'a') + std::string(255, 'n') +
                  " [mag 1500]] could not be opened; 0 font files are open\n"
                  "Proceeding with zero size characters for this font")}});

    // Units, sizes and magnifications that give nothing or too much.
    add({"DenominatorZero",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             dvibuilder b;
             b.pre({.den = 0}).bop({1}).fontdef({.name = "cmr10"}).font(0).text("A").eop();
             return input{b.finish()};
         },
         1,
         {fatal("readpost():  Bad DVI unit num/den = 25400000/0 in postamble")}});
    add({"DesignSizeZero",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{one_page({{.name = "cmr10", .design = 0}}, [](dvibuilder& b) { b.text("A"); })};
         },
         0,
         {},
         "/cmr10_1500 NF"});
    // Magnifications out of range are taken to the nearest legal one (a
    // negative one compares as unsigned, so it goes to the largest).
    add({"MagnificationMinusThreeBillion",
         [](const workspace& ws) {
             ws.link_font("360/cmr10.pk");
             return input{one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); }), {"-m-3000000000.5"}};
         },
         0,
         {notice("option():  Requested magnification -2147483648 not available."),
          notice("  Magnification reset to nearest legal value 6450 in family ..5375..5888..6450..")}});
    for (const char* m : {"-m3000000000.5", "-m1e300", "-mnan"}) {
        const bool nan = std::string(m) == "-mnan";
        add({std::string("Magnification") + (nan           ? "NotANumber"
                                             : m[2] == '3' ? "ThreeBillion"
                                                           : "TenToThe300"),
             [m](const workspace& ws) {
                 ws.link_font("300/cmr10.pk");
                 ws.link_font("360/cmr10.pk");
                 return input{one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); }), {m}};
             },
             0,
             {notice(std::string("option():  Requested magnification ") + (nan ? "0" : "2147483647") +
                     " not available."),
              nan ? notice("  Magnification reset to nearest legal value 167 in family ..167..183..201..")
                  : notice("  Magnification reset to nearest legal value 6450 in family ..5375..5888..6450..")}});
    }

    // The page's stack, fonts and back chain.
    // The page's stack holds as many levels as the postamble states, and at
    // least 100.
    add({"HundredNestedPushesUnderAClaimOfHundred",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(100, 100)};
         },
         0,
         {}});
    add({"HundredNestedPushesUnderAClaimOfNinetyNine",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(100, 99)};
         },
         0,
         {}});
    add({"HundredAndOneNestedPushes",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(101, 101)};
         },
         0,
         {}});
    add({"HundredAndTwentyThreeNestedPushesUnderAClaimOfHundredAndTwentyThree",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(123, 123)};
         },
         0,
         {}});
    add({"HundredAndTwentyFourNestedPushesUnderAClaimOfHundredAndTwentyThree",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(124, 123)};
         },
         1,
         {fatal("prtpage():  stack overflow")}});
    add({"DeepestStatedStack",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(65535, 65535)};
         },
         0,
         {}});
    add({"HundredAndOneNestedPushesUnderAClaimOfNinetyNine",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             return input{pushes(101, 99)};
         },
         1,
         {fatal("prtpage():  stack overflow")}});
    add({"SetCharBeforeAnyFont",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             dvibuilder b;
             b.pre().postamble_font({.name = "cmr10"}).bop({1}).text("A").eop();
             return input{b.finish()};
         },
         1,
         {fatal("prtpage():  character 65 set before any font was selected on the page")}});
    const std::string badchain = "getpgtab():  Invalid BOP (beginning-of-page) back chain";
    add({"BackChainAtItself",
         [](const workspace&) {
             return input{backchain(2, [](const std::vector<std::int32_t>& bops, std::size_t) { return bops[2]; })};
         },
         1,
         {fatal(badchain)}});
    add({"BackChainForwards",
         [](const workspace&) {
             return input{backchain(1, [](const std::vector<std::int32_t>& bops, std::size_t) { return bops[2]; })};
         },
         1,
         {fatal(badchain)}});
    add({"BackChainIntoThePostamble",
         [](const workspace&) {
             return input{backchain(2, [](const std::vector<std::int32_t>&, std::size_t post) {
                 return static_cast<std::int32_t>(post);
             })};
         },
         1,
         {fatal(badchain)}});

    // Files named by \special and by -f.
    add({"SpecialIncludesDevZero",
         [](const workspace&) {
             dvibuilder b;
             b.pre().bop({1}).xxx("include /dev/zero").eop();
             return input{b.finish()};
         },
         0,
         {"\nOpen failure on \\special file [/dev/zero]\n\\special{include /dev/zero} request ignored\n"}});
    // A line of the substitution file is read 256 characters at a time, each
    // piece counting as a line of its own; binary bytes end nothing early but
    // a NUL, which ends the prepared line. A control character among them is
    // shown as ^A on the console and in the log.
    add({"SubstitutionFileWithALongLineAndBinaryBytes",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             std::string sub = std::string(300, 'x') + "\n";
             sub += std::string("\x01\x80\xff\xfe") + " ->" + std::string(1, '\0') + "z\n";
             sub += "nofont -> cmr10\n";
             ws.put("subs.txt", sub);
             return input{one_page({{.name = "nofont"}}, [](dvibuilder& b) { b.text("A"); }), {"-fsubs.txt"}};
         },
         0,
         {warning("fontsub():  Bad font substitution at line 1 in file [subs.txt]: [" + std::string(256, 'x') + "]"),
          warning("fontsub():  Bad font substitution at line 2 in file [subs.txt]: [" + std::string(44, 'x') + "]"),
          // the control character is shown, not sent to the terminal
          warning("fontsub():  Bad font substitution at line 3 in file [subs.txt]: [^A\x80\xff\xfe ->]"),
          warning("Substituting font file [nofont [mag 1500]] by [fonts/300\\cmr10.pk [mag 1500]]")},
         "",
         {"at line 4 in file"}});
    // The substitution file is read again for every magnification the search
    // tries; a line that is no rule is reported the first time only.
    add({"SubstitutionFileBadLineForAMissingFont",
         [](const workspace& ws) {
             ws.put("subs.txt", "no rule here\n");
             return input{one_page({{.name = "nofont"}}, [](dvibuilder& b) { b.text("A"); }), {"-fsubs.txt"}};
         },
         0,
         {warning("fontsub():  Bad font substitution at line 1 in file [subs.txt]: [no rule here]"),
          warning("Font file [nofont [mag 1500]] could not be opened; 0 font files are open\n"
                  "Proceeding with zero size characters for this font")}});
    // The second piece of a comment line over 256 characters is read as a
    // line of its own.
    add({"SubstitutionCommentLongerThanTheLineBuffer",
         [](const workspace& ws) {
             ws.link_font("300/cmr10.pk");
             ws.put("subs.txt", "% " + std::string(260, '-') + " nofont -> cmr10\n");
             return input{one_page({{.name = "nofont"}}, [](dvibuilder& b) { b.text("A"); }), {"-fsubs.txt"}};
         },
         0,
         {warning("fontsub():  Bad font substitution at line 2 in file [subs.txt]: [------ nofont -> cmr10]")}});
    return t;
}

class hostileinput : public ::testing::TestWithParam<hostile> {};

TEST_P(hostileinput, EndsByItselfWithTheStatedOutcome) {
    const hostile& row = GetParam();
    workspace ws;
    input in = row.make(ws);
    const auto start = std::chrono::steady_clock::now();
    runresult r = ws.run(in.dvi, in.switches);
    const auto took = std::chrono::steady_clock::now() - start;
    // A guard against hangs and runaway loops, not a speed target: every row
    // takes a few milliseconds, and the sanitizer build stays far below it.
    EXPECT_LT(took, std::chrono::seconds(1)) << r.describe();

    EXPECT_EQ(r.signal, 0) << r.describe();
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_TRUE(lacks(r.err, "runtime error"));
    EXPECT_TRUE(lacks(r.err, "AddressSanitizer"));
    EXPECT_TRUE(lacks(r.err, "LeakSanitizer"));
    EXPECT_EQ(r.exit_code, row.exit_code) << r.describe();

    const std::string console = nocr(r.err);
    for (const std::string& m : row.messages) EXPECT_TRUE(has(console, m));
    for (const std::string& m : row.absent) EXPECT_TRUE(lacks(console, m));
    for (const std::string& m : row.once) EXPECT_EQ(count(console, m), 1u) << m << "\nin:\n" << console;
    if (row.exit_code == 0) {
        EXPECT_TRUE(lacks(console, "FATAL--"));
        const std::string out = ws.tvk();
        EXPECT_TRUE(!out.empty() && out.back() == '\004') << "the output is complete";
        if (!row.output_has.empty()) {
            EXPECT_TRUE(has(pstokens(out), row.output_has));
        }
    } else {
        // One fatal message, recorded in the log as on the console, and
        // shown once: the echo of the log at the end leaves it out.
        const std::string log = nocr(ws.log());
        EXPECT_EQ(count(log, "FATAL--"), 1u) << log;
        EXPECT_EQ(count(console, "FATAL--"), 1u) << console;
        const std::size_t record = log.rfind("\n" TAVREK_BIN ": FATAL--");
        ASSERT_NE(record, std::string::npos) << log;
        EXPECT_TRUE(has(console, log.substr(record))) << console;
    }
    // A row that names no warning expects none: the console has no message
    // block, and there is no log file.
    const bool warns = std::any_of(row.messages.begin(), row.messages.end(),
                                   [](const std::string& m) { return m.find("FATAL--") == std::string::npos; });
    if (!warns && row.exit_code == 0) {
        EXPECT_TRUE(lacks(console, "Current TeX page counters"));
        EXPECT_FALSE(ws.has_log()) << ws.log();
    }
}

INSTANTIATE_TEST_SUITE_P(table, hostileinput, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<hostile>& info) { return info.param.name; });

}  // namespace
