// What reaches the page and the console, end to end and in-process: every
// font record has a PostScript font of its own; a font selection never runs
// into the next token; material beyond the pixel range stays off the page;
// names cannot end the output's comments or send control characters to the
// terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "drivework.h"
#include "dvi/motion.h"
#include "fonts/openfont.h"
#include "support/pkbuild.h"

namespace tavrek::test {
namespace {

// Letters a to e, 8 by 8 pixels, `advance` pixels apart.
bytes letters(int advance) {
    pkbuilder pk;
    for (char c : std::string("abcde"))
        pk.add(with_width(
            make_glyph(static_cast<std::uint32_t>(c), 8, 8, [&](int x, int y) { return (x + y + c) % 3 == 0; }),
            advance));
    return pk.finish();
}

std::string gs_path() {
    for (const char* d : {"/usr/bin/gs", "/usr/local/bin/gs", "/bin/gs"})
        if (access(d, X_OK) == 0) return d;
    return "";
}

// ---- a PostScript font per record ----------------------------------------

// Names that differ only in characters the name rule turns into "_" meet
// in one PostScript name; the second record gets a name of its own, and
// each selection keeps to its own font, with its own glyphs and advances.
TEST(psfontnames, NamesThatMeetUnderTheNameRuleStayApart) {
    workspace ws;
    ws.put("fonts/300/a-b.pk", letters(9));
    ws.put("fonts/300/a_b.pk", letters(12));
    ws.put("fonts/300/a.b.pk", letters(15));
    runresult r = ws.run(one_page({{.k = 0, .name = "a-b"}, {.k = 1, .name = "a_b"}, {.k = 2, .name = "a.b"}},
                                  [](dvibuilder& b) { b.text("ab").font(1).text("ab").font(2).text("ab"); }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.tvk();
    EXPECT_TRUE(has(out, "/a_b_1500 NF % fonts/300\\a-b.pk\r\n/F1 {1 /a_b_1500 SF} bdf\r\n"));
    EXPECT_TRUE(has(out, "/a_b_1500_2 NF % fonts/300\\a_b.pk\r\n/F2 {1 /a_b_1500_2 SF} bdf\r\n"));
    EXPECT_TRUE(has(out, "/a_b_1500_3 NF % fonts/300\\a.b.pk\r\n/F3 {1 /a_b_1500_3 SF} bdf\r\n"));
    EXPECT_EQ(count(out, " NF % fonts/"), 3u);
}

}  // namespace
}  // namespace tavrek::test

namespace tavrek::test {
namespace {

// ---- a selection is always followed by a separator ---------------------------

using tavrek::test::bytes;

// Thirteen records of one font: the twelve-file limit closes the first
// record's file, which is then deleted. Its character cannot be downloaded;
// the selection written for the download must still end before the next
// token (here a rule's position, which would make "F1300").
class separator : public fontbench {};

TEST_F(separator, ASelectionWithoutADownloadEndsWithABlank) {
    putfile("300/tst.pk", tavrek::test::letters(9));
    std::vector<font_entry*> recs;
    for (int k = 0; k < MAXOPEN + 1; ++k) recs.push_back(define_named("tst", 0, k));
    font_entry* closed = nullptr;
    for (font_entry* f : recs)
        if (!f->fontfile) closed = f;
    ASSERT_NE(closed, nullptr) << "no record's file was closed";
    std::filesystem::remove(dir + "/300/tst.pk");
    output();  // the definitions, before the page
    const std::size_t before = output().size();
    for (bool instring : {false, true}) {
        curfont = closed;
        fontchanged = false;
        lastfont = 0;
        textmode = false;
        hh = 300, vv = 300, h = v = 0;
        if (instring) {
            const uint8_t run[] = {'a'};
            setrun(run, 1);
        } else {
            setchar('a', true);
        }
        drawrule(1000000, 1000000, false);
    }
    const std::string page = output().substr(before);
    const std::string sel = "F" + std::to_string(closed->psfontnum);
    EXPECT_EQ(tavrek::test::count(" " + tavrek::test::pstokens(page) + " ", " " + sel + " "), 2u) << page;
    EXPECT_EQ(tavrek::test::pstokens(page).find(sel + "3"), std::string::npos) << page;
}

}  // namespace
}  // namespace tavrek::test

namespace tavrek::test {
namespace {

// ---- off the page beyond the pixel range ----------------------------------------

// Positions and sizes beyond the 16-bit pixel range (TeX's \maxdimen is
// 2^30 - 1 sp, about 68,000 pixels) are off the page: nothing is drawn at
// the wrapped place, and -d32 says so. Within the range all is as before.
TEST(offpage, MaterialBeyondThePixelRangeIsNotDrawn) {
    const std::int32_t maxdimen = 1073741823;
    struct ocase {
        const char* what;
        std::function<void(dvibuilder&)> body;
        const char* trace;  // what -d32 shows
    } cases[] = {
        {"a string far right", [&](dvibuilder& b) { b.down(sp_px(100)).right(maxdimen).text("ab"); },
         "setstr(): Text [ab] truncated at page boundaries."},
        {"a character far right", [&](dvibuilder& b) { b.down(sp_px(100)).right(maxdimen).put_char('a'); },
         "setchar(): Char a [10# 97 8#141 16#61] off page."},
        {"a string far down", [&](dvibuilder& b) { b.right(sp_px(100)).down(maxdimen).text("ab"); },
         "setstr(): Text [ab] truncated at page boundaries."},
        {"a string far up and back",
         [&](dvibuilder& b) { b.right(sp_px(100)).down(-maxdimen).down(-maxdimen).text("ab"); },
         "setstr(): Text [ab] truncated at page boundaries."},
        {"a rule far right", [&](dvibuilder& b) { b.down(sp_px(100)).right(maxdimen).put_rule(sp_px(5), sp_px(5)); },
         "drawrule(): Rule ["},
        {"a rule far down", [&](dvibuilder& b) { b.right(sp_px(100)).down(maxdimen).put_rule(sp_px(5), sp_px(5)); },
         "drawrule(): Rule ["},
        {"a rule too wide", [&](dvibuilder& b) { b.down(sp_px(100)).right(sp_px(100)).put_rule(sp_px(5), maxdimen); },
         "drawrule(): Rule ["},
        {"a rule too high", [&](dvibuilder& b) { b.down(sp_px(100)).right(sp_px(100)).put_rule(maxdimen, sp_px(5)); },
         "drawrule(): Rule ["},
    };
    for (const ocase& c : cases) {
        workspace ws;
        ws.put("fonts/300/tst.pk", letters(9));
        runresult r = ws.run(one_page({{.name = "tst"}}, c.body), {"-d32"});
        ASSERT_TRUE(r.exited(0)) << c.what << ": " << r.describe();
        const auto pages = ps_pages(ws.tvk());
        ASSERT_EQ(pages.size(), 1u) << c.what;
        EXPECT_TRUE(lacks(text_block(pages[0]), "(")) << c.what;
        EXPECT_TRUE(lacks(direct_part(pages[0]), " B ")) << c.what;
        EXPECT_TRUE(lacks(direct_part(pages[0]), " Q ")) << c.what;
        EXPECT_TRUE(has(r.err, c.trace)) << c.what;
    }
}

// Just within the range, a rule of the page and one beyond it are as before:
// the one on the page drawn with its exact place and size, the one off it
// written too (PostScript clips it), as it always was.
TEST(offpage, WithinTheRangeRulesAreAsBefore) {
    workspace ws;
    ws.put("fonts/300/tst.pk", letters(9));
    runresult r = ws.run(one_page({{.name = "tst"}}, [](dvibuilder& b) {
        b.down(sp_px(100)).right(sp_px(100)).put_rule(sp_px(2.6), sp_px(10.4));
        b.right(sp_px(30000)).put_rule(sp_px(2.6), sp_px(10.4));
    }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto pages = ps_pages(ws.tvk());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(has(direct_part(pages[0]), "400 2900 M 11 3 B 30400 2900 Q")) << direct_part(pages[0]);
}

// ---- names in comments and on the console -------------------------------------

// A DVI file name with line feeds would end the %%Title comment, and the
// printer would run the line after it. Its control characters are shown as
// ^J; Ghostscript runs nothing of it.
TEST(shownnames, ADviFileNameCannotEndTheTitleComment) {
    workspace ws;
    const std::string name = "inj\n(INJECTED) = flush\n%.dvi";
    ws.put(name, one_page({}, [](dvibuilder&) {}));
    runresult r = ws.run_file(name, {}, {{"TEXINPUTS", TAVREK_SOURCE_DIR "/share/"}});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.tvk("inj\n(INJECTED) = flush\n%");
    // The title as one line, joined where a long comment goes on the next.
    std::string joined = std::regex_replace(out, std::regex("-\r\n%-"), "");
    EXPECT_TRUE(has(joined, "%%Title: " TAVREK_BIN " inj^J(INJECTED) = flush^J%.dvi\r\n"));
    EXPECT_TRUE(lacks(out, "\n(INJECTED)"));
    const std::string gs = gs_path();
    if (gs.empty()) GTEST_SKIP() << "gs is not installed";
    fs::copy_file(ws.dir / "inj\n(INJECTED) = flush\n%.tvk", ws.dir / "inj.ps");
    runoptions o;
    o.cwd = ws.dir.str();
    runresult g = run_program(gs, {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=nullpage", "inj.ps"}, o);
    EXPECT_TRUE(g.exited(0)) << g.describe();
    EXPECT_TRUE(lacks(g.out + g.err, "INJECTED"));
}

// A font file name does the same in the comment of its font definition.
TEST(shownnames, AFontFileNameCannotEndItsDefinitionComment) {
    workspace ws;
    const std::string font = "f\n(INJECTED) = flush\n%";
    ws.put("fonts/300/" + font + ".pk", letters(9));
    runresult r = ws.run(one_page({{.name = font}}, [](dvibuilder& b) { b.text("a"); }));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.tvk();
    EXPECT_TRUE(has(out, "/f__INJECTED____flush___1500 NF % fonts/300\\f^J(INJECTED) = flush^J%.pk\r\n"));
    EXPECT_TRUE(lacks(out, "\n(INJECTED)"));
}

// On the console and in the log a control character of a name is shown,
// never sent to the terminal: an escape sequence in a font name cannot
// recolour or clear the user's screen.
TEST(shownnames, ConsoleAndLogShowControlCharacters) {
    workspace ws;
    const std::string font = "e\x1b[2Jx\r";
    runresult r = ws.run(one_page({{.name = font}}, [](dvibuilder&) {}));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string shown = "Font file [e^[[2Jx^M [mag 1500]] could not be opened; 0 font files are open\n";
    EXPECT_TRUE(has(r.err, shown));
    EXPECT_TRUE(has(ws.log(), shown));
    EXPECT_TRUE(lacks(r.err, "\x1b"));
    EXPECT_TRUE(lacks(ws.log(), "\x1b"));
    // The program's own line ends are kept.
    EXPECT_TRUE(has(r.err, "Current TeX page counters: [0]\r\n"));
}

// The usage text shows the help command of DVIHELP the same way.
TEST(shownnames, UsageShowsControlCharactersOfTheHelpCommand) {
    runresult r = run_tavrek({}, {{"DVIHELP", "man\x1b]0;title\x07 tavrek"}});
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "try the operating command(s):\r\nman^[]0;title^G tavrek\r\n")) << r.err;
    EXPECT_TRUE(lacks(r.err, "\x1b"));
}

}  // namespace
}  // namespace tavrek::test
