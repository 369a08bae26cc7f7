// A page that uses a font whose file is missing still prints: the missing
// font's characters are empty, and its (non-existent) PostScript font is
// never selected.
#include <gtest/gtest.h>

#include "endtoend.h"

namespace {

using namespace tavrek::test;

TEST(MissingFont, PageWithAMissingFontStillPrints) {
    dvibuilder b;
    b.pre();
    b.bop().fontdef({.k = 0, .name = "cmr10"}).fontdef({.k = 1, .name = "nosuch"});
    b.down(pt(20)).font(1).set_char('A').set_char('B').font(0).set_char('C').font(1).set_char('D').eop();
    tempdir dir;
    dir.write("m.dvi", b.finish());
    runresult r = run_tavrek({"-q", "m"}, fontenv(), dir.str());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_NE(r.err.find("could not be opened"), std::string::npos) << r.err;
    std::string out = dir.read_text("m.tvk");
    size_t tb = out.find("TB\r\n"), te = out.find("TE\r\n");
    ASSERT_NE(tb, std::string::npos);
    std::string text = out.substr(tb, te - tb);
    EXPECT_EQ(text.find("F0"), std::string::npos) << text;
    EXPECT_NE(text.find("(C)"), std::string::npos) << text;
    if (find_in_path("gs").empty()) GTEST_SKIP() << "Ghostscript is not installed";
    auto g = run_program(find_in_path("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", "m.tvk"},
                         {.cwd = dir.str()});
    EXPECT_TRUE(g.exited(0)) << g.describe();
    EXPECT_EQ(g.out.find("Error"), std::string::npos) << g.out;
    EXPECT_EQ(g.err.find("Error"), std::string::npos) << g.err;
}

}  // namespace
