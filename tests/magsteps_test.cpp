// Magnification steps, candidate file names and the substitution file.
#include <fstream>

#include "fonts/fontname.h"
#include "inproc.h"

using namespace tavrek;

namespace {

// Fixture for the tests of magnification steps and font names. The functions under test answer
// partly through globals such as magindex, FONTLIST and subfilename, so a test sets or reads these
// around each call.
class magsteps : public tavrek::test::inproc {};

TEST_F(magsteps, TableHoldsTheNinetyNineLegalMagnifications) {
    const int numbers[MAGSTEPS] = {
        167,  183,  201,  220,  233,  241,  255,  264,  279,  289,  306,  317,  335,  347,  349,  367,  380,
        382,  402,  417,  419,  440,  456,  459,  482,  500,  502,  528,  548,  550,  579,  600,  603,  634,
        657,  660,  694,  720,  723,  761,  789,  792,  833,  864,  868,  913,  946,  951,  1000, 1037, 1042,
        1095, 1136, 1141, 1200, 1244, 1250, 1315, 1363, 1369, 1440, 1493, 1500, 1577, 1635, 1643, 1728, 1792,
        1800, 1893, 1963, 1972, 2074, 2150, 2160, 2272, 2355, 2366, 2488, 2580, 2592, 2726, 2826, 2839, 2986,
        3096, 3110, 3271, 3407, 3583, 3732, 3925, 4089, 4300, 4479, 4906, 5375, 5888, 6450};
    for (int i = 0; i < MAGSTEPS; ++i) {
        EXPECT_EQ(magnumber(i), numbers[i]) << "entry " << i;
        // A legal magnification must map to its own entry, so nearmag is called here only for the
        // magindex it leaves behind.
        nearmag(numbers[i]);
        EXPECT_EQ(magindex, i) << numbers[i];
    }
}

// The boundary between two steps is their midpoint, and a tie goes up: 1605 is 28 from 1577 and 30
// from 1635, so it gives 1577, while 1606 is 29 from both and gives 1635. Values outside the table
// clamp to its ends, except that negative ones give the last entry, 6450, not the first.
TEST_F(magsteps, NearmagSnapsToTheNearerNeighbour) {
    struct {
        int32_t m;
        int number;
    } cases[] = {{1500, 1500}, {1605, 1577},  {1606, 1635}, {1000, 1000}, {0, 167},
                 {6451, 6450}, {99999, 6450}, {-1, 6450},   {-19, 6450},  {1095, 1095}};
    for (auto c : cases) {
        double r = nearmag(c.m);
        // The ratio comes back as a double, so 0.5 is added before the cast; plain truncation
        // could turn 1577 into 1576.
        EXPECT_EQ((int)(1000 * r + 0.5), c.number) << c.m;
        EXPECT_EQ(magnumber(magindex), c.number) << c.m;
    }
    nearmag(1500);
    EXPECT_EQ(magindex, 62);
    EXPECT_DOUBLE_EQ(nearmag(1000), 1.0);
    EXPECT_EQ(magindex, 48);
}

// The pk and gf folders are named by resolution, a fifth of the magnification rounded to nearest:
// 1643 gives 328.6, hence 329, and 1577 gives 315.4, hence 315. The pxl folder carries the
// magnification itself. Formats left out of the list yield no name, and the list may be in lower
// case.
TEST_F(magsteps, FontpathFollowsTheFormatOrder) {
    // Shared by all cases on purpose: the first fills three slots and the second only one, so
    // names left over from an earlier call would be counted below.
    namelist names;
    struct {
        const char* list;
        int16_t mag;
        std::vector<std::string> want;
    } cases[] = {
        {"PK-GF-PXL",
         1500,
         {"d:\\tex\\fonts\\300\\cmr10.pk", "d:\\tex\\fonts\\300\\cmr10.gf", "d:\\tex\\fonts\\1500\\cmr10.pxl"}},
        {"PXL", 1500, {"d:\\tex\\fonts\\1500\\cmr10.pxl"}},
        {"GF-PK", 1643, {"d:\\tex\\fonts\\329\\cmr10.gf", "d:\\tex\\fonts\\329\\cmr10.pk"}},
        {"pk", 1577, {"d:\\tex\\fonts\\315\\cmr10.pk"}},
        {"PXL-GF", 1000, {"d:\\tex\\fonts\\1000\\cmr10.pxl", "d:\\tex\\fonts\\200\\cmr10.gf"}},
    };
    for (auto& c : cases) {
        strcpy(FONTLIST, c.list);
        // Must follow the change to FONTLIST and precede fontpath, which builds its names in the
        // order ranked here.
        rankformats();
        fontpath(names, "d:\\tex\\fonts\\", "cmr10", c.mag);
        size_t k = 0;
        for (; k < NAMESLOTS && names[k][0]; ++k) {
            // Stops the test before want is read past its end; too few names are caught by the
            // count after the loop.
            ASSERT_LT(k, c.want.size()) << c.list;
            EXPECT_EQ(names[k], c.want[k]) << c.list;
        }
        EXPECT_EQ(k, c.want.size()) << c.list;
    }
}

// A directory of the system's longest path length still gives whole names.
TEST_F(magsteps, FontpathBuildsNamesOnALongDirectory) {
    rankformats();
    namelist names;
    // With the slash the directory alone is PATHCAP characters, so every finished name is longer
    // than that.
    std::string dir = std::string(PATHCAP - 1, 'd') + "/";
    fontpath(names, dir.c_str(), "cmr10", 1500);
    EXPECT_EQ(names[0], dir + "300\\cmr10.pk");
    EXPECT_EQ(names[1], dir + "300\\cmr10.gf");
    EXPECT_EQ(names[2], dir + "1500\\cmr10.pxl");
    EXPECT_TRUE(names[3].empty());
}

class substitution : public magsteps {
protected:
    void writesub(const std::string& text) {
        std::string path = dir + "/fonts.sub";
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before a lookup opens the file.
        std::ofstream(path) << text;
        strcpy(subfilename, path.c_str());
    }
    // Returns the substitute name and magnification, after checking that fontsub gives 1 for a
    // match or 0 for none. The magnification starts at -1, so a 0 in the result was written by
    // fontsub, which also happens when nothing matches.
    std::pair<std::string, int32_t> lookup(const char* name, int32_t mag, int expect) {
        char sub[NAMECAP + 1];
        int32_t submag = -1;
        EXPECT_EQ(fontsub(sub, submag, name, mag), expect) << name << " " << mag;
        return {sub, submag};
    }
};

TEST_F(substitution, BothLineFormsAndCommentsAndDots) {
    writesub("% remark only\n\ncmr10 1500 -> cmr12 1500\ncmr10.1643 -> cmr12.1643 % dotted\nCMBX10 -> cmbx12\n");
    auto a = lookup("cmr10", 1500, 1);
    EXPECT_EQ(a.first, "cmr12");
    EXPECT_EQ(a.second, 1500);
    auto b = lookup("cmr10", 1643, 1);
    EXPECT_EQ(b.second, 1643);
    // The line for this font names no magnification, so it applies at 1200 too, whatever the case
    // of its letters, and the substitute magnification is 0.
    auto c = lookup("cmbx10", 1200, 1);
    EXPECT_EQ(c.first, "cmbx12");
    EXPECT_EQ(c.second, 0);
    // Both cmr10 lines are tied to a magnification, 1500 and 1643, so neither applies at 1800.
    auto d = lookup("cmr10", 1800, 0);
    EXPECT_EQ(d.first, "");
    EXPECT_EQ(d.second, 0);
    EXPECT_EQ(consoletext().find("Bad font substitution"), std::string::npos);
}

// The first line has no magnification on its left side, so it matches at 1500 and hides the more
// specific line after it. The 1500 on its right side is dropped, which leaves 0.
TEST_F(substitution, FirstApplyingLineWinsAndTrailingNumberIsIgnored) {
    writesub("cmr10 -> cmr12 1500\ncmr10 1500 -> cmr9 1500\n");
    auto a = lookup("cmr10", 1500, 1);
    EXPECT_EQ(a.first, "cmr12");
    EXPECT_EQ(a.second, 0);
}

TEST_F(substitution, BadLinesAreReportedWithTheirNumbers) {
    writesub("% header\ncmr10->cmr12\ncmr10 1500 -> cmr12\n\ncmss10 -> cmr10\n");
    auto a = lookup("cmss10", 1500, 1);
    EXPECT_EQ(a.first, "cmr10");
    std::string con = consoletext();
    EXPECT_NE(con.find("fontsub():  Bad font substitution at line 2 in file [" + dir + "/fonts.sub]: [cmr10->cmr12]"),
              std::string::npos)
        << con;
    EXPECT_NE(con.find("at line 3 in file [" + dir + "/fonts.sub]: [cmr10 1500 -> cmr12]"), std::string::npos);
}

// However often the file is searched, a bad line is reported once for each
// DVI file.
TEST_F(substitution, BadLineIsReportedOncePerDviFile) {
    writesub("cmr10->cmr12\ncmss10 -> cmr10\n");
    const auto reports = [&] {
        std::string con = consoletext();
        std::size_t n = 0;
        for (std::size_t at = con.find("Bad font substitution at line 1"); at != std::string::npos;
             at = con.find("Bad font substitution at line 1", at + 1))
            ++n;
        return n;
    };
    // The name matches nothing, so each search runs through the whole file and meets the bad line
    // again.
    for (int32_t mag : {1500, 1643, 1800, 1500}) lookup("nofont", mag, 0);
    EXPECT_EQ(lookup("cmss10", 1500, 1).first, "cmr10");
    EXPECT_EQ(reports(), 1u);
    // Starts the reporting afresh, as for a new DVI file. The console text accumulates, so the two
    // lookups that follow raise the total from 1 to 2, not to 3.
    newsubstreports();
    lookup("nofont", 1500, 0);
    lookup("nofont", 1643, 0);
    EXPECT_EQ(reports(), 2u);
}

TEST_F(substitution, LongSubstituteIsTakenWhole) {
    // The second line is a decoy: if the long name were refused, the search could fall through to
    // cmr8.
    writesub("cmr10 -> " + std::string(200, 'q') + "\ncmr10 -> cmr8\n");
    auto a = lookup("cmr10", 1500, 1);
    EXPECT_EQ(a.first, std::string(200, 'q'));
    EXPECT_EQ(consoletext().find("Substitute name longer"), std::string::npos);
}

// With no substitution file anywhere, the three places are tried once (each
// failed open traced under -d16) and never again for later fonts.
TEST_F(substitution, MissingFileMeansNoSubstitution) {
    strcpy(subfilename, (dir + "/nowhere.sub").c_str());
    strcpy(TEXINPUTS, (dir + "/none/").c_str());
    debugcode = 16;
    auto failedopens = [&] {
        std::string con = consoletext();
        int n = 0;
        for (size_t at = con.find("--[FAILED]"); at != std::string::npos; at = con.find("--[FAILED]", at + 1)) ++n;
        return n;
    };
    auto a = lookup("cmr10", 1500, 0);
    EXPECT_EQ(a.first, "");
    EXPECT_EQ(failedopens(), 3) << consoletext();
    // A different font and magnification show that the failed search is remembered for the file,
    // not for one font; the count of failed opens stays at 3.
    auto b = lookup("cmbx10", 1200, 0);
    EXPECT_EQ(b.first, "");
    EXPECT_EQ(failedopens(), 3) << "a failed search is not tried again:\n" << consoletext();
}

}  // namespace
