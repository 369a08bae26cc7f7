// Capacities of a run on a real system: folders and file names as long as
// build trees and font trees make them.
#include <gtest/gtest.h>

#include <filesystem>

#include "endtoend.h"

namespace {

using namespace tavrek::test;
namespace fs = std::filesystem;

// The output with its comments (the font file paths among them) and the
// lines they leave empty taken out: what the printer is given to draw.
std::string drawn(const std::string& out) {
    std::string kept, line;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find("\r\n", at);
        if (end == std::string::npos) end = out.size();
        line = out.substr(at, end - at);
        at = end + 2;
        std::size_t pct = line.find('%');
        if (pct != std::string::npos) line.erase(pct);
        if (!line.empty()) kept += line + "\n";
    }
    return kept;
}

// A folder below `base` whose path is at least `length` characters long.
fs::path deepfolder(const fs::path& base, std::size_t length) {
    fs::path p = base;
    while (p.string().size() < length) p /= "a-folder-with-a-long-name-as-build-trees-have";
    fs::create_directories(p);
    return p;
}

// The fixture fonts and the prolog, reached through a folder `where`.
void furnish(const fs::path& where) {
    fs::create_directories(where / "fonts");
    fs::create_directories(where / "inputs");
    for (const char* res : {"300", "329", "360"})
        fs::create_directory_symlink(fs::path(TAVREK_FIXTURES) / "fonts" / res, where / "fonts" / res);
    fs::create_symlink(fs::path(TAVREK_SOURCE_DIR) / "share" / "tavrek.ps", where / "inputs" / "tavrek.ps");
}

// A LaTeX document converts exactly alike with TEXFONTS and TEXINPUTS of
// 150 characters and more as with short ones.
TEST(Capacities, LongFontAndInputFoldersConvertARealDocumentAlike) {
    tempdir dir;
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "latex.dvi", dir / "latex.dvi");
    furnish(dir / "s");
    runresult shortrun = run_tavrek(
        {"latex"}, {{"TEXFONTS", "s/fonts/"}, {"TEXINPUTS", "s/inputs/"}, {"SOURCE_DATE_EPOCH", "0"}}, dir.str());
    ASSERT_TRUE(shortrun.exited(0)) << shortrun.describe() << shortrun.err;
    const std::string shortout = dir.read_text("latex.tvk");

    for (std::size_t length : {150u, 400u, 1500u}) {
        const fs::path deep = deepfolder(dir.path() / "l", length);
        furnish(deep);
        const std::string fonts = (deep / "fonts").string() + "/", inputs = (deep / "inputs").string() + "/";
        ASSERT_GE(fonts.size(), 150u);
        ASSERT_GE(inputs.size(), 150u);
        runresult longrun =
            run_tavrek({"latex"}, {{"TEXFONTS", fonts}, {"TEXINPUTS", inputs}, {"SOURCE_DATE_EPOCH", "0"}}, dir.str());
        EXPECT_TRUE(longrun.exited(0)) << length << longrun.describe() << longrun.err;
        EXPECT_EQ(longrun.err, shortrun.err) << length;
        EXPECT_FALSE(dir.exists("latex.err")) << length;
        const std::string longout = dir.read_text("latex.tvk");
        // The comments name the font files, from the long folder.
        std::string comments = longout;
        for (std::size_t at; (at = comments.find("-\r\n%-")) != std::string::npos;) comments.erase(at, 5);
        EXPECT_NE(comments.find("% " + fonts + "300\\cmr10.pk"), std::string::npos) << length;
        EXPECT_EQ(drawn(longout), drawn(shortout)) << length;
        fs::remove_all(dir.path() / "l");
    }
}

// The names that follow the DVI file's own name: the output, the log and the
// substitution file beside it, in a folder of 300 characters and more.
TEST(Capacities, FilesBesideADviFileInALongFolder) {
    tempdir dir;
    furnish(dir / "s");
    const fs::path deep = deepfolder(dir.path() / "d", 300);
    dvibuilder b;
    b.pre();
    b.bop({1}).fontdef(nosuchfont()).font(0).text("A").eop();
    tavrek::test::write_file(deep / "doc.dvi", b.finish());
    tavrek::test::write_file(deep / "doc.sub", "nosuch -> cmr10\n");
    runresult r =
        run_tavrek({(deep / "doc").string()},
                   {{"TEXFONTS", "s/fonts/"}, {"TEXINPUTS", "s/inputs/"}, {"SOURCE_DATE_EPOCH", "0"}}, dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe() << r.err;
    EXPECT_NE(r.err.find("Substituting font file [nosuch [mag 1500]] by [s/fonts/300\\cmr10.pk [mag 1500]]"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[Output on file " + (deep / "doc.tvk").string() + "]"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(deep / "doc.tvk"));
    EXPECT_TRUE(fs::exists(deep / "doc.err"));
}

// A picture named by a \special with a path of 2,000 characters is included.
TEST(Capacities, SpecialNamesAFileInALongFolder) {
    tempdir dir;
    furnish(dir / "s");
    const fs::path deep = deepfolder(dir.path() / "p", 2000);
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "fig.ps", deep / "fig.ps");
    dvibuilder b;
    b.pre();
    b.bop({1}).xxx("include " + (deep / "fig.ps").string()).eop();
    dir.write("pic.dvi", b.finish());
    runresult r = run_tavrek({"pic"}, {{"TEXFONTS", "s/fonts/"}, {"TEXINPUTS", "s/inputs/"}}, dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe() << r.err;
    EXPECT_EQ(r.err.find("request ignored"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("truncated"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\t[\\special{include " + (deep / "fig.ps").string() + "}] \r\n [OK]\r\n"), std::string::npos)
        << r.err;
    EXPECT_NE(dir.read_text("pic.tvk").find("300 72 div 300 72 div scale"), std::string::npos);
}

// A real document of 1,041 pages: every page is converted, the first first
// with -b, and -o1:10 gives its first ten.
TEST(Capacities, ThousandAndFortyOnePages) {
    tempdir dir;
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "longdoc.dvi", dir / "longdoc.dvi");
    const auto pagelist = [](int from, int to) {
        std::string p;
        for (int n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1)
            p += "[" + std::to_string(n) + "{" + std::to_string(n) + "}] ";
        return p;
    };
    struct {
        std::vector<std::string> switches;
        std::string pages;
    } cases[] = {
        {{"-b"}, pagelist(1, 1041)},
        {{}, pagelist(1041, 1)},
        {{"-b", "-o1:10"}, pagelist(1, 10)},
        {{"-o1:10"}, pagelist(10, 1)},
        {{"-b", "-o-10:-1"}, pagelist(1032, 1041)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.switches;
        args.push_back("longdoc");
        runresult r = run_tavrek(args, fontenv(), dir.str());
        const std::string what = ::testing::PrintToString(c.switches);
        EXPECT_TRUE(r.exited(0)) << what << r.describe();
        EXPECT_NE(r.err.find("[1041 pages]"), std::string::npos) << what;
        EXPECT_EQ(progress(r.err), c.pages) << what;
        EXPECT_FALSE(dir.exists("longdoc.err")) << what << r.err;
        const std::string out = dir.read_text("longdoc.tvk");
        // %%Pages counts the pages written.
        EXPECT_NE(out.find("%%Pages: " + std::to_string(count(c.pages, "] ")) + " \r\n"), std::string::npos) << what;
        EXPECT_EQ(count(out, "%%Page: "), count(c.pages, "] ")) << what;
    }
}

// Page numbers beyond 16 bits select their pages, from the start or the end.
TEST(Capacities, PagesBeyondThirtyTwoThousand) {
    tempdir dir;
    dir.write("many.dvi", numberedpages(40001));
    runresult r = run_tavrek({"-q", "-b", "-o40000:40001", "-o-40001", "many"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe() << r.err;
    const std::string out = dir.read_text("many.tvk");
    EXPECT_EQ(count(out, "%%Page: "), 3u);
    EXPECT_NE(out.find("%%Page: 1 1 \r\n"), std::string::npos);
    // \count0 in its 32 bits, in the page's label and the trailer's table.
    EXPECT_NE(out.find("%%Page: 40000 2 \r\n"), std::string::npos);
    EXPECT_NE(out.find("%%Page: 40001 3 \r\n"), std::string::npos);
    const std::string table = out.substr(out.rfind("%%PageTable: "));
    EXPECT_EQ(table.find("%%PageTable: 1 1 "), 0u);
    EXPECT_NE(table.find(" 40000 2 "), std::string::npos);
    EXPECT_NE(table.find(" 40001 3 "), std::string::npos);
    EXPECT_NE(out.find("%%Pages: 3 \r\n"), std::string::npos);
}

// A real document whose postamble states a stack depth of 123 converts, its
// 122 nested boxes each with its x.
TEST(Capacities, StackDepthOfHundredAndTwentyThree) {
    const bytes dvi = read_file(fs::path(TAVREK_FIXTURES) / "deepboxes.dvi");
    // post p[4] num[4] den[4] mag[4] l[4] u[4] s[2]: q, four bytes before the
    // format byte 2 that the 223s follow, points at post.
    std::size_t f = dvi.size() - 1;
    while (dvi[f] == 223) --f;
    const std::size_t post = (std::size_t(dvi[f - 4]) << 24) | (dvi[f - 3] << 16) | (dvi[f - 2] << 8) | dvi[f - 1];
    ASSERT_EQ((dvi[post + 25] << 8) | dvi[post + 26], 123);
    tempdir dir;
    dir.write("deepboxes.dvi", dvi);
    runresult r = run_tavrek({"-d128", "deepboxes"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe() << r.err;
    EXPECT_FALSE(dir.exists("deepboxes.err")) << r.err;
    EXPECT_EQ(count(r.err, "setstr(\"x\")"), 122u) << r.err;
    std::string out = dir.read_text("deepboxes.tvk");
    for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 2);
    EXPECT_EQ(count(out, "(x)"), 122u);
}

// 50 missing fonts and a substitution file of 400 bad lines: each line is
// reported once for each DVI file, not once per font and magnification
// searched (which made a log of a million records).
TEST(Capacities, BadSubstitutionLinesAreReportedOncePerDviFile) {
    tempdir dir;
    furnish(dir / "s");
    dvibuilder b;
    b.pre();
    b.bop({1});
    for (int k = 0; k < 50; ++k) b.fontdef({.k = k, .name = "gone" + std::to_string(k)});
    b.eop();
    const bytes doc = b.finish();
    dir.write("one.dvi", doc);
    dir.write("two.dvi", doc);
    std::string bad;
    for (int i = 0; i < 400; ++i) bad += "no rule on line " + std::to_string(i + 1) + "\n";
    dir.write("bad.sub", bytes(bad.begin(), bad.end()));
    runresult r = run_tavrek({"-q", "-fbad.sub", "one", "two"},
                             {{"TEXFONTS", "s/fonts/"}, {"TEXINPUTS", "s/inputs/"}, {"FONTLIST", "PK"}}, dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(count(r.err, "Bad font substitution at line "), 800u);
    EXPECT_EQ(count(r.err, "Bad font substitution at line 400 in file [bad.sub]: [no rule on line 400]\r\n"), 2u);
    EXPECT_EQ(count(r.err, "could not be opened"), 100u);
    EXPECT_LT(dir.read("one.err").size(), 200000u);
}

}  // namespace
