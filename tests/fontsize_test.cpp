// Sizes beyond the magnification steps and the closing line of a run whose
// fonts were missing: a font at five times its design size, a document
// magnified beyond the steps, and the count of characters printed blank.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "endtoend.h"

namespace {

using namespace tavrek::test;

// A page setting "AB" in font 0 at the given size (design size 10 pt).
bytes sizedoc(std::int32_t scaled, std::int32_t mag = 1000) {
    dvibuilder b;
    b.pre({.mag = mag});
    // The size is in 1/65536 pt, so 50 * 65536 is 50 pt, five times the 10 pt design size.
    b.bop().fontdef({.k = 0, .name = "cmr10", .scaled = scaled});
    b.down(pt(20)).right(pt(5)).font(0).set_char('A').set_char('B').eop();
    // A DVI postamble repeats the magnification, so it must be the same value that went into the
    // preamble.
    return b.finish({.mag = mag});
}

// A font folder holding the fixture cmr10.pk in each of the named folders,
// its preamble's resolution (hppp) made that of the folder, as a font made
// for it would say.
void fontfolders(const tempdir& dir, std::initializer_list<const char*> dpis) {
    std::ifstream in(TAVREK_FIXTURES "/fonts/300/cmr10.pk", std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string pk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* dpi : dpis) {
        std::string file = pk;
        // Byte 2 is the length of the PK comment; hppp follows the three leading bytes, the
        // comment and two four-byte fields. The cast keeps a length above 127 from turning
        // negative.
        std::size_t at = 3 + (unsigned char)file[2] + 8;
        // Pixels per point times 65536, rounded: folder "600" gives 600 / 72.27 * 65536, or
        // 544093.
        auto hppp = (std::uint32_t)(std::atof(dpi) / 72.27 * 65536.0 + 0.5);
        // Writes hppp and the vppp right after it with the same value, high byte first.
        for (int i = 0; i < 4; ++i) file[at + i] = file[at + 4 + i] = (char)(hppp >> (24 - 8 * i));
        std::filesystem::create_directories(dir / "f" / dpi);
        // The stream is a temporary, so the file is flushed and closed before the next statement.
        // It would not create the folder itself.
        std::ofstream(dir / "f" / dpi / "cmr10.pk", std::ios::binary) << file;
    }
}

std::map<std::string, std::string> folderenv(const tempdir& dir) {
    auto env = fontenv();
    env["TEXFONTS"] = (dir / "f").string() + "/";
    env["FONTLIST"] = "PK";
    return env;
}

// The folders follow from 300 dpi at design size and \mag=1000: five times the size gives 1500,
// \mag=6000 gives 1800, \mag=100 gives 30. The mags in the messages are five times the dpi, so mag
// 7500 is folder 1500. In the last case 597 must win although the exact 600 exists.
TEST(AnySize, SizesBeyondTheStepsUseTheFileOfThatSize) {
    struct {
        const char* what;
        std::int32_t scaled, mag;
        std::initializer_list<const char*> folders;
        const char* opened;   // the folder the font is read from
        const char* warning;  // "" when none
    } cases[] = {
        {"cmr10 scaled 5000 finds 1500/", 50 * 65536, 1000, {"1290", "1500"}, "1500", ""},
        {"\\mag=6000 finds 1800/", 10 * 65536, 6000, {"1290", "1800"}, "1800", ""},
        {"\\mag=100 finds 30/", 10 * 65536, 100, {"33", "30"}, "30", ""},
        {"scaled 5000 without 1500/ falls back to the largest step, and says so",
         50 * 65536,
         1000,
         {"1290"},
         "1290",
         "Font file [cmr10 [mag 7500]] could not be opened.\n---using nearest neighbor ["},
        {"within the steps the nearest step is used as before", 20 * 65536, 1000, {"600", "597"}, "597", ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that a 1500/ made for the first cannot satisfy the
        // fallback case.
        tempdir dir;
        fontfolders(dir, c.folders);
        dir.write("s.dvi", sizedoc(c.scaled, c.mag));
        runresult r = run_tavrek({"-q", "-d8", "s"}, folderenv(dir), dir.str());
        ASSERT_TRUE(r.exited(0)) << c.what << r.describe();
        // Matching through to [OK] tells the file that was opened from one merely tried.
        std::string opened = "f/" + std::string(c.opened) + "\\cmr10.pk] mode [rb]--[OK]";
        EXPECT_NE(r.err.find(opened), std::string::npos) << c.what << "\n" << r.err;
        // With no warning expected, the log must also be free of any failed open.
        if (*c.warning)
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.what << "\n" << r.err;
        else
            EXPECT_EQ(r.err.find("could not be opened"), std::string::npos) << c.what << "\n" << r.err;
    }
}

TEST(AnySize, ClosingLineCountsTheCharactersPrintedBlank) {
    struct {
        const char* what;
        bytes dvi;
        const char* closing;
    } cases[] = {
        {"all fonts there", cleandoc(), "]  [OK]\r\n"},
        {"a string and a set1 in a missing font, a character in a font that is there",
         [] {
             dvibuilder b;
             b.pre();
             b.bop().fontdef({.k = 0, .name = "cmr10"}).fontdef({.k = 1, .name = "nosuch"});
             // A, B and code 200 make the three blanks; 200 needs set1 because set_char reaches
             // only 127. C is in a font that is there and adds nothing.
             b.down(pt(20)).font(1).set_char('A').set_char('B').set(1, 200).font(0).set_char('C').eop();
             return b.finish();
         }(),
         "]  [OK] [3 characters printed blank: nosuch at mag 1500 (3)]\r\n"},
        {"two missing fonts, oldest first, the sizes told apart; a character off the page is not counted",
         [] {
             dvibuilder b;
             b.pre();
             b.bop()
                 .fontdef({.k = 0, .name = "gone", .scaled = 20 * 65536})
                 .fontdef({.k = 1, .name = "gone"})
                 .fontdef({.k = 2, .name = "cmr10"});
             // Font 1 is used first, yet font 0 must head the closing line, so the order expected
             // is that of definition. B and C count for font 0, A for font 1.
             b.down(pt(20)).font(1).set_char('A').font(0).set_char('B').set_char('C');
             // Moving 400 pt left puts D off the page, so font 0 stays at two.
             b.right(pt(-400)).set_char('D').font(2).set_char('E').eop();
             return b.finish();
         }(),
         "]  [OK] [3 characters printed blank: gone at mag 2986 (2), gone at mag 1500 (1)]\r\n"},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("b.dvi", c.dvi);
        runresult r = run_tavrek({"b"}, fontenv(), dir.str());
        ASSERT_TRUE(r.exited(0)) << c.what << r.describe();
        // Comparing the end of the output also proves that nothing follows [OK] when no character
        // was blank.
        EXPECT_TRUE(endswith(r.err, c.closing)) << c.what << "\n" << r.err;
    }
}

}  // namespace
