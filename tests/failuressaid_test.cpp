// Failures said, never reported as success: a font folder given without its
// slash, a document whose fonts are all missing, a prolog that is nowhere,
// a file that is no DVI file given by a slip of the tab key, and names with
// control characters, which the console and the log show in caret notation.
#include <gtest/gtest.h>

#include <string>

#include "drivework.h"

namespace tavrek::test {
namespace {

// TEXFONTS without its closing slash that names a folder is that folder:
// the document prints with its fonts, not blank.
TEST(failuressaid, AFontFolderWithoutItsSlashIsThatFolder) {
    workspace ws;
    ws.link_font("300/cmr10.pk");
    const bytes dvi = one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); });
    for (const char* folder : {"fonts", "fonts/"}) {
        runresult r = ws.run(dvi, {}, {{"TEXFONTS", folder}});
        EXPECT_TRUE(r.exited(0)) << folder << ": " << r.describe();
        EXPECT_TRUE(lacks(r.err, "could not be opened")) << folder << r.err;
        EXPECT_TRUE(lacks(r.err, "printed blank")) << folder << r.err;
        EXPECT_FALSE(ws.has_log()) << folder;
    }
    // The same given as a switch.
    runresult r = ws.run(dvi, {"-eTEXFONTS=fonts"}, {{"TEXFONTS", "elsewhere/"}});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(lacks(r.err, "could not be opened")) << r.err;
}

// A document none of whose fonts is found says so once, at its end, with
// where they were looked for and how they are made.
TEST(failuressaid, ADocumentWithEveryFontMissingSaysSoOnce) {
    workspace ws;
    const bytes dvi = one_page({{.k = 0, .name = "cmr10"}, {.k = 1, .name = "cmbx10"}},
                               [](dvibuilder& b) { b.text("AB").font(1).text("C"); });
    runresult r = ws.run(dvi, {}, {{"TEXFONTS", "nofonts"}});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    const std::string note =
        "dvifile():  None of the 2 fonts of this document was found: every character prints blank.\n"
        "They were looked for with TEXFONTS [nofonts] (the first font as [nofonts300\\cmr10.pk]).\n"
        "Make them there with scripts/mkfonts, or Metafont and gftopk, and set TEXFONTS to that folder.";
    EXPECT_EQ(count(r.err, note), 1u) << r.err;
    EXPECT_EQ(count(ws.log(), note), 1u) << ws.log();
    // One font found: the others' warnings say enough.
    ws.link_font("300/cmr10.pk");
    r = ws.run(dvi, {}, {{"TEXFONTS", "fonts/"}});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(lacks(r.err, "None of the")) << r.err;
}

// The missing prolog's message names every place it was looked for; the
// earlier output is kept.
TEST(failuressaid, AMissingPrologNamesEveryPlaceLookedIn) {
    workspace ws;
    fs::remove(ws.dir / "tavrek.ps");
    ws.put("a.tvk", std::string("yesterday"));
    runresult r = ws.run(one_page({}, [](dvibuilder&) {}), {}, {{"TEXINPUTS", "inputs/"}});
    EXPECT_TRUE(r.exited(1)) << r.describe();
    const std::string installed = fs::path(TAVREK_BIN).parent_path().string() + "/../share/tavrek/tavrek.ps";
    EXPECT_TRUE(has(r.err,
                    "FATAL--cppsfile():  Cannot open PostScript definition file [inputs/tavrek.ps] (looked for "
                    "[tavrek.ps], [inputs/tavrek.ps], [" +
                        installed + "])\r\n"))
        << r.err;
    EXPECT_EQ(count(r.err, "FATAL--"), 1u) << r.err;
    EXPECT_TRUE(has(r.err, "[Output file [a.tvk] not completed: the earlier a.tvk is kept as it was]\r\n"));
    EXPECT_EQ(ws.tvk(), "yesterday");
}

// "tavrek paper.tex", a slip of the tab key: the file is no DVI file, and
// yesterday's paper.tvk stays as it was.
TEST(failuressaid, ATexFileGivenByMistakeLeavesTheOutputAsItWas) {
    workspace ws;
    ws.put("paper.tex", std::string("\\input plain\nHello.\n\\bye\n"));
    ws.put("paper.tvk", std::string("yesterday's good output"));
    runresult r = ws.run_file("paper.tex");
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "PRE doesn't occur first--are you sure this is a DVI file?")) << r.err;
    EXPECT_TRUE(has(r.err, "[Output file [paper.tvk] not completed: the earlier paper.tvk is kept as it was]"));
    EXPECT_EQ(ws.tvk("paper"), "yesterday's good output");
}

// A control character in a font name or a file name reaches the console and
// the log in caret notation, as in the output: a DVI file cannot forge a
// line of either.
TEST(failuressaid, ControlCharactersInNamesAreShownInCaretNotation) {
    workspace ws;
    const std::string forged = "x\r\nCurrent TeX page counters: [forged]\r\n\033[2J";
    const bytes dvi = one_page({{.name = forged}}, [](dvibuilder& b) { b.xxx("include no\nsuch.ps"); });
    runresult r = ws.run(dvi);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    const std::string shown = "x^M^JCurrent TeX page counters: [forged]^M^J^[[2J";
    for (const std::string& text : {r.err, ws.log()}) {
        EXPECT_TRUE(lacks(text, "\nCurrent TeX page counters: [forged]")) << text;
        EXPECT_TRUE(lacks(text, "\033")) << text;
    }
    EXPECT_TRUE(has(r.err, "Font file [" + shown + " [mag 1500]] could not be opened")) << r.err;
    EXPECT_TRUE(has(ws.log(), "Font file [" + shown + " [mag 1500]] could not be opened")) << ws.log();
    EXPECT_TRUE(has(r.err, "Open failure on \\special file [no^Jsuch.ps]")) << r.err;
    EXPECT_TRUE(has(r.err, "\\special{include no^Jsuch.ps} request ignored")) << r.err;
    // A file name of the command line.
    ws.put("a\nb.dvi", dvi);
    r = ws.run_file("a\nb.dvi");
    EXPECT_TRUE(has(r.err, "[Input from DVI file a^Jb.dvi]\r\n[Output on file a^Jb.tvk]\r\n")) << r.err;
    EXPECT_TRUE(has(r.err, "[Log file [a^Jb.err] created]\r\n")) << r.err;
}

}  // namespace
}  // namespace tavrek::test
