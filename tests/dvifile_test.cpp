// DVI file access, the postamble and the page table: malformed files and
// what each one is refused with, the trailers that are accepted, the page
// table, which holds every page, and the page ranges applied to it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "dvi/postamble.h"
#include "endtoend.h"
#include "fonts/fontrec.h"
#include "inproc.h"

namespace fs = std::filesystem;
using namespace tavrek::test;

namespace {

const fs::path fixtures = TAVREK_FIXTURES;

// Two empty pages without fonts: the base of the malformed files.
dvibuilder twopages() {
    dvibuilder b;
    b.pre();
    b.bop({1}).eop().bop({2}).eop();
    return b;
}

// A run of tavrek on bad.dvi, which must end with the fatal message msg
// before any page: counters 0, the log created and echoed.
void expectrefused(const std::string& what, const bytes& file, const std::string& msg) {
    tempdir dir;
    dir.write("bad.dvi", file);
    runresult r = run_tavrek({"bad.dvi"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(1)) << what << ": " << r.describe();
    const std::string record = fatalrecord(msg, "0", notwritten("bad.tvk"));
    EXPECT_TRUE(endswith(r.err, "[Log file [bad.err] created]\r\n" + fatalconsole(msg, "0", notwritten("bad.tvk"))))
        << what << "\n"
        << r.err;
    EXPECT_FALSE(dir.exists("bad.tvk")) << what;
    EXPECT_EQ(r.err.find("[1{"), std::string::npos) << what;
    ASSERT_TRUE(dir.exists("bad.err")) << what;
    EXPECT_EQ(dir.read_text("bad.err"), record) << what;
}

TEST(DviAccess, MalformedFilesAreRefusedWithTheirMessages) {
    const std::string pre = "dviinit(): PRE doesn't occur first--are you sure this is a DVI file?";
    const std::string nopost = "readpost():  POST missing at head of postamble";
    const std::string chain = "getpgtab():  Invalid BOP (beginning-of-page) back chain";
    const std::string nopostpost = "getfntdf():  POST_POST missing after fontdefs";
    const auto format = [](int id) {
        return "dviinit(): DVI format = " + std::to_string(id) + ", can only process DVI format 2 files.";
    };
    const dvibuilder b = twopages();
    const bytes good = b.finish({.padding = 7});
    const std::size_t n = good.size();

    dvibuilder brokenchain;
    brokenchain.pre();
    brokenchain.bop({1}).eop();
    brokenchain.bop({2}, brokenchain.bops()[0] + 1).eop();  // points into page 1's counters
    brokenchain.bop({3}).eop();

    const bytes three223 = b.finish({.padding = 3});
    ASSERT_NE(three223[three223.size() - 5], 2);  // the low byte of q is scanned first
    ASSERT_NE(three223[three223.size() - 5], 223);

    struct {
        const char* what;
        bytes file;
        std::string msg;
    } cases[] = {
        {"empty file", {}, pre},
        {"text file", bytes{'%', '!', 'P', 'S', '\n', 'x', 'y', 'z', '\n'}, pre},
        {"PRE byte only", {247}, format(-1)},
        {"DVI format 3", patched(good, 1, 3), format(3)},
        {"format byte read as a signed byte", patched(good, 1, 131), format(-125)},
        {"PRE and format byte only", {247, 2}, badend},
        {"preamble only", truncated(good, b.bops()[0]), badend},
        {"trailer of another format", b.finish({.id = 3}), badend},
        {"trailer without its format byte", patched(good, n - 8, 223), badend},
        {"a zero among the 223 bytes", patched(good, n - 6, 0), badend},
        {"three bytes of 223", three223, badend},
        {"postamble pointer to the preamble", b.finish({.post_pointer = 0}), nopost},
        {"postamble pointer past the end", b.finish({.post_pointer = 1000000}), nopost},
        {"last page pointer to the preamble", b.finish({.last_bop = 0}), chain},
        {"last page pointer past the end", b.finish({.last_bop = 1000000}), chain},
        {"back pointer into a page", brokenchain.finish(), chain},
        {"nop among the font definitions", b.finish({.before_post_post = {138}}), nopostpost},
        {"set_char among the font definitions", b.finish({.before_post_post = {0}}), nopostpost},
        {"post among the font definitions", b.finish({.before_post_post = {248}}), nopostpost},
        {"den 0", b.finish({.den = 0}), "readpost():  Bad DVI unit num/den = 25400000/0 in postamble"},
        {"num 0", b.finish({.num = 0}), "readpost():  Bad DVI unit num/den = 0/473628672 in postamble"},
    };
    for (const auto& c : cases) expectrefused(c.what, c.file, c.msg);
}

TEST(DviAccess, TruncatedRealFileIsRefused) {
    const bytes plain = read_file(fixtures / "plain.dvi");
    const std::size_t n = plain.size();
    ASSERT_EQ(plain[n - 7], 2);  // followed by six bytes of 223
    struct {
        std::size_t length;
        std::string msg;
    } cases[] = {
        {0, "dviinit(): PRE doesn't occur first--are you sure this is a DVI file?"},
        {1, "dviinit(): DVI format = -1, can only process DVI format 2 files."},
        {100, badend},
        {n / 2, badend},
        {n - 9, badend},  // inside q
        {n - 3, badend},  // three 223 bytes left
    };
    for (const auto& c : cases) {
        const bytes cut = truncated(plain, c.length);
        if (c.length >= 5 && c.length < n - 3) {
            ASSERT_NE(cut[c.length - 5], 2) << c.length;
        }
        expectrefused("plain.dvi cut to " + std::to_string(c.length) + " bytes", cut, c.msg);
    }
}

TEST(DviAccess, AcceptedTrailersAndPostambles) {
    const dvibuilder b = twopages();
    const bytes plain = read_file(fixtures / "plain.dvi");
    bytes junkend = b.finish({.padding = 0});
    junkend.insert(junkend.end(), {0, 17, 2, 248});  // the last four bytes are never looked at
    struct {
        const char* what;
        bytes file;
        int pages;  // as the postamble states
    } cases[] = {
        {"4 bytes of 223", b.finish({.padding = 4}), 2},
        {"5 bytes of 223", b.finish({.padding = 5}), 2},
        {"6 bytes of 223", b.finish({.padding = 6}), 2},
        {"7 bytes of 223", b.finish({.padding = 7}), 2},
        {"12 bytes of 223", b.finish({.padding = 12}), 2},
        {"4 bytes of anything", junkend, 2},
        {"stack depth 99", b.finish({.stack_depth = 99}), 2},
        {"stack depth 100", b.finish({.stack_depth = 100}), 2},
        {"stack depth 123", b.finish({.stack_depth = 123}), 2},
        {"stack depth 65535", b.finish({.stack_depth = 65535}), 2},
        {"page count of the postamble", b.finish({.pages = 42}), 42},
        {"page count above 32767", b.finish({.pages = 40000}), 40000},
        {"magnification of the file", b.finish({.mag = 2000}), 2},
        {"plain.dvi without its last 223", truncated(plain, plain.size() - 1), 3},
        {"plain.dvi without two of its 223s", truncated(plain, plain.size() - 2), 3},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("ok.dvi", c.file);
        runresult r = run_tavrek({"ok.dvi"}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << c.what << r.describe();
        // The magnification line is the run's, whatever the file's.
        EXPECT_NE(r.err.find(fileheader("ok.dvi", "ok.tvk", c.pages)), std::string::npos) << c.what << r.err;
        EXPECT_TRUE(endswith(r.err, "[1{1}]  [OK]\r\n")) << c.what << r.err;
        EXPECT_FALSE(dir.exists("ok.err")) << c.what;
        EXPECT_EQ(dir.read("ok.tvk").back(), 4) << c.what;
    }
}

// An output that cannot be written (here: the file size limit, 2 KiB, a
// part of the header) ends the run at the first page. What stood under the
// output's name, a link to /dev/full, is kept as it was; a run that can
// write replaces the link with its output and never writes through it.
TEST(DviAccess, OutputThatCannotBeWrittenIsFatalAtTheFirstPage) {
    tempdir dir;
    dir.write("full.dvi", numberedpages(2));
    std::filesystem::create_symlink("/dev/full", dir / "full.tvk");
    runoptions o;
    o.env = fontenv();
    o.cwd = dir.str();
    runresult r = run_program("/bin/bash", {"-c", "ulimit -f 2 && exec \"$0\" \"$@\"", TAVREK_BIN, "full"}, o);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    const std::string msg = "endpage():  Output error -- disk storage probably full";
    // The header and the first page (page 2, printed first), handed to the
    // file at that page's end, did not reach it: the run ends with that page.
    EXPECT_TRUE(endswith(r.err, "[2{2}[Log file [full.err] created]\r\n" + fatalconsole(msg, "2", keptas("full.tvk"))))
        << r.err;
    EXPECT_EQ(dir.read_text("full.err"), fatalrecord(msg, "2", keptas("full.tvk")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "full.tvk"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "full.tvk"), "/dev/full");

    r = run_tavrek({"full"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "full.tvk"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "full.tvk"));
    EXPECT_TRUE(endswith(dir.read_text("full.tvk"), "\004"));
}

// ---- the page table --------------------------------------------------------

TEST(DviAccess, FileWithoutPagesGivesADocumentWithoutPages) {
    struct {
        const char* what;
        bytes file;
        int pages;  // as the postamble states
    } cases[] = {
        {"no pages", emptypages({}), 0},
        {"last page pointer -1", twopages().finish({.last_bop = -1}), 2},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("none.dvi", c.file);
        runresult r = run_tavrek({"none"}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << c.what << r.describe();
        EXPECT_EQ(r.err, banner + fileheader("none.dvi", "none.tvk", c.pages) + " [OK]\r\n") << c.what;
        EXPECT_FALSE(dir.exists("none.err")) << c.what;
        const std::string out = dir.read_text("none.tvk");
        EXPECT_EQ(out.find("%%Page: "), std::string::npos) << c.what;
        EXPECT_EQ(out.find("\r\nBOP\r\n"), std::string::npos) << c.what;
        EXPECT_EQ(out.find(" EOP\r\n"), std::string::npos) << c.what;
        EXPECT_NE(out.find("EOJ\r\n%%Trailer\r\n%%Pages: 0 \r\n%%PageTable: \r\n\004"), std::string::npos)
            << c.what << out;
        EXPECT_EQ(out.back(), '\004') << c.what;
    }
}

// Every page of a document is in the page table and can be selected, counted
// from the start or from the end, however many pages it has.
TEST(DviAccess, PageTableHoldsEveryPage) {
    struct {
        int pages;
        std::string first, last;  // progress of pages 1 and npages
    } cases[] = {
        {1041, "[1{1}] ", "[1041{1041}] "},
        {999, "[1{1}] ", "[999{999}] "},
        {998, "[1{1}] ", "[998{998}] "},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("big.dvi", numberedpages(c.pages));
        runresult one = run_tavrek({"-o1", "big"}, fontenv(), dir.str());
        runresult last = run_tavrek({"-o-1", "big"}, fontenv(), dir.str());
        runresult firstten = run_tavrek({"-b", "-o1:10", "big"}, fontenv(), dir.str());
        runresult all = run_tavrek({"-b", "big"}, fontenv(), dir.str());
        for (const runresult* r : {&one, &last, &firstten, &all}) {
            EXPECT_EQ(r->exit_code, 0) << c.pages << r->describe();
            EXPECT_NE(r->err.find("[" + std::to_string(c.pages) + " pages]"), std::string::npos);
            EXPECT_EQ(r->err.find("Page table full"), std::string::npos) << c.pages << r->err;
        }
        EXPECT_EQ(progress(one.err), c.first) << c.pages;
        EXPECT_EQ(progress(last.err), c.last) << c.pages;
        std::string ten;
        for (int p = 1; p <= 10; ++p) ten += "[" + std::to_string(p) + "{" + std::to_string(p) + "}] ";
        EXPECT_EQ(progress(firstten.err), ten) << c.pages;
        const std::string p = progress(all.err);
        EXPECT_EQ(p.substr(0, c.first.size()), c.first) << c.pages;
        EXPECT_TRUE(endswith(p, c.last)) << c.pages;
        EXPECT_EQ(count(p, "] "), std::size_t(c.pages));
        EXPECT_FALSE(dir.exists("big.err")) << c.pages;
        const std::string out = dir.read_text("big.tvk");
        EXPECT_NE(out.find("%%Pages: " + std::to_string(c.pages) + " \r\n"), std::string::npos);
        EXPECT_EQ(count(out, "%%Page: "), std::size_t(c.pages));
    }
}

TEST(DviAccess, BackChainThatDoesNotLeadBackwardsIsRefused) {
    // A page whose back pointer is its own offset would give the same page
    // without end: the chain must lead to earlier pages only.
    dvibuilder b;
    b.pre();
    const std::int32_t self = static_cast<std::int32_t>(b.size());
    b.bop({7}, self).eop();
    tempdir dir;
    dir.write("loop.dvi", b.finish());
    runresult r = run_tavrek({"loop"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_NE(r.err.find("FATAL--getpgtab():  Invalid BOP (beginning-of-page) back chain"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[1{7}]"), std::string::npos) << r.err;
}

TEST(DviAccess, PageRangesSelectByPositionInTheFile) {
    const bytes ten = numberedpages(10, 101);  // \count0 = 100 + position
    struct {
        std::vector<std::string> sw;
        std::string progress;
    } cases[] = {
        {{}, "[10{110}] [9{109}] [8{108}] [7{107}] [6{106}] [5{105}] [4{104}] [3{103}] [2{102}] [1{101}] "},
        {{"-o-1"}, "[10{110}] "},
        {{"-o5:2"}, "[5{105}] [4{104}] [3{103}] [2{102}] "},
        {{"-o2:9:3"}, "[8{108}] [5{105}] [2{102}] "},
        {{"-o2:9:3", "-b"}, "[2{102}] [5{105}] [8{108}] "},
        {{"-o9:2:3"}, "[8{108}] [5{105}] [2{102}] "},
        {{"-o-3:-1", "-b"}, "[8{108}] [9{109}] [10{110}] "},
        {{"-o-1:-3"}, "[10{110}] [9{109}] [8{108}] "},
        {{"-o11"}, ""},
        {{"-o11:20"}, ""},
        {{"-o0"}, ""},
        {{"-o-11"}, ""},
        {{"-o9:20"}, "[10{110}] [9{109}] "},
        {{"-o2:4", "-o3:6", "-o4"}, "[6{106}] [5{105}] [4{104}] [3{103}] [2{102}] "},
        {{"-o1:10:2", "-o2:10:2", "-b"},
         "[1{101}] [2{102}] [3{103}] [4{104}] [5{105}] [6{106}] [7{107}] [8{108}] "
         "[9{109}] [10{110}] "},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("ten.dvi", ten);
        std::vector<std::string> args = c.sw;
        args.push_back("ten");
        runresult r = run_tavrek(args, fontenv(), dir.str());
        const std::string what = ::testing::PrintToString(c.sw);
        EXPECT_EQ(r.exit_code, 0) << what << r.describe();
        EXPECT_EQ(progress(r.err), c.progress) << what;
        // %%Pages and the page table give the pages written.
        const std::string out = dir.read_text("ten.tvk");
        EXPECT_NE(out.find("%%Pages: " + std::to_string(count(c.progress, "] ")) + " \r\n"), std::string::npos) << what;
        EXPECT_EQ(count(out, "%%Page: "), count(c.progress, "] ")) << what;
    }
}

// Page numbers counted from the end are resolved against each file's own
// pages: -o-1 with two files prints the last page of each.
TEST(DviAccess, NegativeRangesResolveAgainstEachFile) {
    struct {
        int first, second;  // pages of the two files
        std::vector<std::string> sw;
        std::string progress1, progress2;
    } cases[] = {
        {10, 4, {"-o-1"}, "[10{110}] ", "[4{104}] "},
        {4, 10, {"-o-1"}, "[4{104}] ", "[10{110}] "},
        {4, 10, {"-o-2:-1", "-b"}, "[3{103}] [4{104}] ", "[9{109}] [10{110}] "},
        {10, 4, {"-o-3:-2"}, "[9{109}] [8{108}] ", "[3{103}] [2{102}] "},
        {4,
         10,
         {"-o2:-1"},
         "[4{104}] [3{103}] [2{102}] ",
         "[10{110}] [9{109}] [8{108}] [7{107}] [6{106}] [5{105}] [4{104}] [3{103}] [2{102}] "},
        {0, 4, {"-o-1"}, "", "[4{104}] "},  // -1 is page 0 of the first file: none
        {1, 4, {"-o-2:-1"}, "[1{101}] ", "[4{104}] [3{103}] "},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("one.dvi", numberedpages(c.first, 101));
        dir.write("two.dvi", numberedpages(c.second, 101));
        std::vector<std::string> args = c.sw;
        args.push_back("one");
        args.push_back("two");
        runresult r = run_tavrek(args, fontenv(), dir.str());
        const std::string what =
            ::testing::PrintToString(c.sw) + " " + std::to_string(c.first) + "/" + std::to_string(c.second);
        EXPECT_EQ(r.exit_code, 0) << what << r.describe();
        const std::size_t second = r.err.find("[Input from DVI file two.dvi]");
        ASSERT_NE(second, std::string::npos) << what;
        EXPECT_EQ(progress(r.err.substr(0, second)), c.progress1) << what;
        EXPECT_EQ(progress(r.err.substr(second)), c.progress2) << what;
    }
}

// ---- the postamble in process ---------------------------------------------

class DviAccessInProcess : public tavrek::test::inproc {
protected:
    void load(const bytes& file) {
        const std::string path = dir + "/in.dvi";
        write_file(path, file);
        tavrek::dvistream = tavrek::pfopen(path.c_str(), "rb");
        ASSERT_TRUE(tavrek::dvistream);
    }
};

TEST_F(DviAccessInProcess, PageTableHoldsTheBopOffsetsInFileOrder) {
    for (int pages : {0, 1, 3, 998, 999, 1200, 40000}) {
        restart();
        dvibuilder b;
        b.pre();
        for (int i = 0; i < pages; ++i) b.bop({i + 1}).eop();
        load(b.finish());
        tavrek::readpost(tavrek::readfont);
        ASSERT_EQ(tavrek::npages, pages);
        ASSERT_EQ(tavrek::pagetable.size(), std::size_t(pages));
        for (int i = 0; i < pages; ++i) ASSERT_EQ(tavrek::pagetable[i], b.bops()[i]) << pages << " pages, entry " << i;
        EXPECT_EQ(consoletext().find("Page table full"), std::string::npos) << pages;
    }
}

TEST_F(DviAccessInProcess, ConversionFactorFollowsTheUnitAndTheRunMagnification) {
    const dvibuilder b = twopages();
    const double tex = 25400000.0 / 473628672.0 * 300.0 / 254000.0;
    struct {
        bytes file;
        int32_t runmag;
        double factor;
    } cases[] = {
        {b.finish(), 1500, tex},
        {b.finish(), 1800, tex * 1.2},
        {b.finish({.num = 254000, .den = 300}), 1500, 1.0},               // one pixel per unit
        {b.finish({.num = 254000, .den = 300, .mag = 1200}), 1500, 1.2},  // a magstep
        // A file magnification snaps to the nearest legal one, 1.5 s^3 = 1.972.
        {b.finish({.num = 254000, .den = 300, .mag = 2000}), 1500, 1.5 * std::pow(std::sqrt(1.2), 3)},
        // num counts as unsigned, den as signed.
        {b.finish({.num = -1, .den = 254000}), 1500, 4294967295.0 * 300.0 / 254000.0 / 254000.0},
        {b.finish({.num = 254000, .den = -300}), 1500, -1.0},
    };
    for (const auto& c : cases) {
        restart();
        tavrek::runmag = c.runmag;
        load(c.file);
        tavrek::readpost(tavrek::readfont);
        EXPECT_NEAR(tavrek::dvitopix, c.factor, std::fabs(c.factor) * 1e-9) << c.runmag;
        EXPECT_NE(consoletext().find("[" + std::to_string(c.runmag) + " magnification]"), std::string::npos);
    }
    EXPECT_NEAR(tex, 6.334e-5, 1e-8);
}

}  // namespace
