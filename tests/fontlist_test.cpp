// The font listing of --fonts against what a real run opens: on the
// fixtures (a magnified font at three sizes, and a plain TeX page in a
// virtual font, made by vptovf and TeX), each listed file is one the run
// opens with the same switches (-d8 traces every file opened), and every
// font file the run opens is listed; with no font files at all, each font
// is listed at the size whose file the run tries first (-d16 traces the
// failed opens), under -m and --resolution too. The listing writes no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drivework.h"

namespace tavrek::test {
namespace {

namespace fs = std::filesystem;

// The fields of every "font" line of a listing.
std::vector<std::vector<std::string>> fontlines(const std::string& out) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (!f.empty() && f[0] == "font") {
            EXPECT_EQ(f.size(), 9u) << line;
            if (f.size() == 9) lines.push_back(f);
        }
    }
    return lines;
}

// The font files a traced run opened: "%Open [NAME] mode [rb]--[OK]" lines
// (with -d8) of names under fonts/.
std::set<std::string> opened(const std::string& err, const char* how) {
    std::set<std::string> names;
    const std::regex open(std::string("%Open \\[(fonts/[^\\]]*)\\] mode \\[rb\\]--\\[") + how + "\\]");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), open); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

bool have(const char* program) {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
    return false;
}

struct fontspace : workspace {
    fontspace() {
        for (const char* f : {"300/cmr10.pk", "329/cmr10.pk", "360/cmr10.pk", "300/cmr7.pk"}) link_font(f);
        fs::create_directories(dir / "fonts" / "vf");
    }
    // vfdoc.dvi, in the virtual font tests/vf/tvkvf.vpl at two sizes.
    void makevfdoc() const {
        const fs::path src = fs::path(TAVREK_SOURCE_DIR) / "tests" / "vf";
        fs::copy_file(src / "tvkvf.vpl", dir / "tvkvf.vpl");
        fs::copy_file(src / "vfdoc.tex", dir / "vfdoc.tex");
        const runoptions here{.env = {{"HOME", dir.str()}, {"SOURCE_DATE_EPOCH", "0"}}, .cwd = dir.str()};
        const runresult vp = run_program("/bin/sh", {"-c", "vptovf tvkvf.vpl tvkvf.vf tvkvf.tfm"}, here);
        ASSERT_TRUE(vp.exited(0)) << vp.describe() << vp.err;
        const runresult tex = run_program("/bin/sh", {"-c", "tex -interaction=nonstopmode vfdoc.tex"}, here);
        ASSERT_TRUE(tex.exited(0)) << tex.describe() << tex.out;
        fs::copy_file(dir / "tvkvf.vf", dir / "fonts" / "vf" / "tvkvf.vf");
    }
};

TEST(listfonts, ListsTheFilesARealRunOpens) {
    fontspace ws;
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "magfont.dvi", ws.dir / "magfont.dvi");
    const bool vf = have("tex") && have("vptovf");
    if (vf) ws.makevfdoc();
    struct {
        const char* doc;
        std::vector<std::string> switches;
    } cases[] = {{"magfont.dvi", {}}, {"magfont.dvi", {"-m-0.5"}}, {"vfdoc.dvi", {}}, {"vfdoc.dvi", {"-m0.5"}}};
    for (const auto& c : cases) {
        if (!vf && std::string(c.doc) == "vfdoc.dvi") continue;
        const std::string name = std::string(c.doc) + (c.switches.empty() ? "" : " " + c.switches[0]);
        std::vector<std::string> listing = c.switches, real = c.switches;
        listing.insert(listing.begin(), {"-q", "--fonts"});
        real.insert(real.begin(), {"-q", "-d8"});
        fs::remove(ws.dir / "magfont.tvk");
        fs::remove(ws.dir / "vfdoc.tvk");
        const runresult l = ws.run_file(c.doc, listing);
        ASSERT_TRUE(l.exited(0)) << name << ": " << l.describe() << l.err;
        EXPECT_FALSE(ws.dir.exists("magfont.tvk") || ws.dir.exists("vfdoc.tvk"))
            << name << ": the listing wrote output";
        const runresult r = ws.run_file(c.doc, real);
        ASSERT_TRUE(r.exited(0)) << name << ": " << r.describe() << r.err;
        std::set<std::string> listed;
        for (const auto& f : fontlines(l.out))
            if (f[8] != "-") listed.insert(f[8]);
        EXPECT_EQ(listed, opened(r.err, "OK")) << name << "\n" << l.out;
    }
}

// What the listing says of each font, checked field by field: the three
// sizes of magfont.dvi, and the virtual font with its local fonts.
TEST(listfonts, FieldsOfMagnifiedAndVirtualFonts) {
    fontspace ws;
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "magfont.dvi", ws.dir / "magfont.dvi");
    runresult l = ws.run_file("magfont.dvi", {"-q", "--fonts"});
    ASSERT_TRUE(l.exited(0)) << l.describe() << l.err;
    EXPECT_EQ(l.out.substr(0, l.out.find('\n') + 1), "dvi\tmagfont.dvi\t1000\t3\r\n");
    using row = std::vector<std::string>;
    EXPECT_EQ(
        fontlines(l.out),
        (std::vector<row>{{"font", "cmr10", "360", "1800", "magstep(1)", "0", "-", "bitmap", "fonts/360\\cmr10.pk"},
                          {"font", "cmr10", "329", "1643", "magstep(0.5)", "0", "-", "bitmap", "fonts/329\\cmr10.pk"},
                          {"font", "cmr10", "300", "1500", "1", "0", "-", "bitmap", "fonts/300\\cmr10.pk"}}));
    // -m-1 at 600 dpi: each of the three sizes one magstep lower,
    // none of them there.
    l = ws.run_file("magfont.dvi", {"-q", "--fonts", "--resolution=600", "-m-1"});
    ASSERT_TRUE(l.exited(0)) << l.describe() << l.err;
    EXPECT_EQ(fontlines(l.out),
              (std::vector<row>{{"font", "cmr10", "600", "3000", "1", "0", "-", "missing", "-"},
                                {"font", "cmr10", "548", "2739", "magstep(-0.5)", "0", "-", "missing", "-"},
                                {"font", "cmr10", "500", "2500", "magstep(-1)", "0", "-", "missing", "-"}}));
    if (!have("tex") || !have("vptovf")) GTEST_SKIP() << "tex or vptovf is not installed";
    ws.makevfdoc();
    l = ws.run_file("vfdoc.dvi", {"-q", "--fonts"});
    ASSERT_TRUE(l.exited(0)) << l.describe() << l.err;
    EXPECT_EQ(l.out.substr(0, l.out.find('\n') + 1), "dvi\tvfdoc.dvi\t1000\t3\r\n");
    EXPECT_EQ(
        fontlines(l.out),
        (std::vector<row>{{"font", "tvkvf", "360", "1800", "magstep(1)", "0", "-", "virtual", "fonts/vf\\tvkvf.vf"},
                          {"font", "cmr10", "360", "1800", "magstep(1)", "0", "tvkvf", "bitmap", "fonts/360\\cmr10.pk"},
                          {"font", "cmr7", "360", "1800", "magstep(1)", "0", "tvkvf", "bitmap", "fonts/300\\cmr7.pk"},
                          {"font", "tvkvf", "300", "1500", "1", "0", "-", "virtual", "fonts/vf\\tvkvf.vf"},
                          {"font", "cmr10", "300", "1500", "1", "0", "tvkvf", "bitmap", "fonts/300\\cmr10.pk"},
                          {"font", "cmr7", "300", "1500", "1", "0", "tvkvf", "bitmap", "fonts/300\\cmr7.pk"},
                          {"font", "cmr10", "300", "1500", "1", "0", "-", "bitmap", "fonts/300\\cmr10.pk"}}))
        << l.out;
}

// With no font file at all, the size each font is listed at is the one
// whose file a real run tries first: the first failed open of each font's
// search (-d16), under several run magnifications and resolutions.
TEST(listfonts, SizesAreThoseARealRunLooksForFirst) {
    workspace ws;
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "magfont.dvi", ws.dir / "magfont.dvi");
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "plain.dvi", ws.dir / "plain.dvi");
    const std::vector<std::vector<std::string>> switchsets = {
        {}, {"-m1"}, {"-m-2"}, {"-m1700"}, {"--resolution=600"}, {"--resolution=1200", "-m0.5"}, {"--resolution=72"}};
    for (const char* doc : {"magfont.dvi", "plain.dvi"})
        for (const auto& sw : switchsets) {
            std::string name = doc;
            for (const std::string& s : sw) name += " " + s;
            std::vector<std::string> listing = sw, real = sw;
            listing.insert(listing.begin(), {"-q", "--fonts"});
            real.insert(real.begin(), {"-q", "-l", "-d16"});
            const std::map<std::string, std::string> pk = {{"FONTLIST", "PK"}};
            const runresult l = ws.run_file(doc, listing, pk);
            ASSERT_TRUE(l.exited(0)) << name << ": " << l.describe() << l.err;
            const runresult r = ws.run_file(doc, real, pk);
            ASSERT_TRUE(r.exited(0)) << name << ": " << r.describe() << r.err;
            // Each font's search begins after the warning that ends the one
            // before; its first failed open is the size wanted.
            std::set<std::string> first;
            bool next = true;
            std::istringstream err(r.err);
            const std::regex failed("^%Open \\[fonts/([0-9]+)\\\\([^\\]]*)\\.pk\\] mode \\[rb\\]--\\[FAILED\\]");
            std::smatch m;
            for (std::string line; std::getline(err, line);) {
                if (line.find("could not be opened;") != std::string::npos) next = true;
                if (next && std::regex_search(line, m, failed)) {
                    first.insert(m[2].str() + " " + m[1].str());
                    next = false;
                }
            }
            std::set<std::string> listed;
            for (const auto& f : fontlines(l.out)) {
                listed.insert(f[1] + " " + f[2]);
                EXPECT_EQ(f[7], "missing") << name;
            }
            EXPECT_FALSE(listed.empty()) << name;
            EXPECT_EQ(listed, first) << name << "\n" << l.out;
        }
    EXPECT_FALSE(ws.has_log("magfont") || ws.has_log("plain")) << "the listing wrote a log";
}

}  // namespace
}  // namespace tavrek::test
