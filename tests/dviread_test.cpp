// How often the DVI file is read, and that reading it less changes nothing:
// the back chain and the pre-scan share one forward pass over the pages, so
// that the file is read once before the first page is printed and twice in
// all, in either page order, with any selection; the pre-scan's parties
// hear exactly the pages of the table also when the forward pass finds
// others (a damaged or hand-made file); and the \special texts read from
// the window come out as the byte readers read them, at the window's edge
// and at the end of the file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "drivework.h"
#include "dvi/command.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "endtoend.h"
#include "interp/interp.h"
#include "interp/prescan.h"

namespace tavrek::test {
namespace {

// The window of the DVI input layer, the most a fill reads at once.
constexpr std::int64_t WINDOW = 65536;

// `pages` pages of about `pagebytes` bytes each: rules and motions (no
// fonts needed), and a \special on every page, the pages numbered in
// \count0.
bytes ruledpages(int pages, int pagebytes) {
    dvibuilder b;
    b.pre();
    for (int p = 0; p < pages; ++p) {
        b.bop({p + 1});
        b.xxx("ps: " + std::to_string(p));
        const std::size_t end = b.size() + (std::size_t)pagebytes;
        while (b.size() < end) b.push().right(pt(p % 50)).rule(pt(0.4), pt(10)).pop().down(pt(1));
        b.eop();
    }
    return b.finish();
}

// The run of tavrek in this process on a.dvi, with the pages' progress on
// a console of its own; the bytes read from the DVI file.
struct inprocessrun {
    workspace ws;
    std::string cwd;
    inprocessrun() {
        char here[4096];
        EXPECT_NE(getcwd(here, sizeof here), nullptr);
        cwd = here;
        EXPECT_EQ(chdir(ws.dir.str().c_str()), 0);
    }
    ~inprocessrun() {
        pconsole = stderr;
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }
    std::int64_t run(const bytes& dvi, std::vector<std::string> switches) {
        ws.put("a.dvi", dvi);
        setenv("TEXFONTS", "fonts/", 1);
        setenv("TEXINPUTS", "./", 1);
        setenv("SOURCE_DATE_EPOCH", "0", 1);
        std::vector<std::string> words = {"tavrek", "-q"};
        words.insert(words.end(), switches.begin(), switches.end());
        words.push_back("a.dvi");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        FILE* console = tmpfile();
        pconsole = console;
        dvifetched = -1;
        const int code = runmain((int)words.size(), argv.data());
        resetrun();
        pconsole = stderr;
        std::fclose(console);
        EXPECT_EQ(code, 0);
        return dvifetched;
    }
};

// Pages smaller than the window, about its size, and larger: the default
// order (last page first) goes back through the file a window or a page at
// a time, and neither the back chain nor the pre-scan reads the file on
// their own.
TEST(DviRead, TheFileIsReadTwiceInAllInEitherOrderAndWithAnySelection) {
    struct {
        int pages, pagebytes;
    } files[] = {{3000, 500}, {300, 5000}, {26, 60000}, {15, 100000}};
    const std::vector<std::vector<std::string>> switches = {
        {}, {"-b"}, {"-o2:-1:3"}, {"-b", "-o-5:-1"}, {"-c3"}, {"-o1", "-o-1"}, {"--pages=3-9"},
    };
    inprocessrun r;
    for (const auto& f : files) {
        const bytes dvi = ruledpages(f.pages, f.pagebytes);
        const auto size = (std::int64_t)dvi.size();
        for (const auto& sw : switches) {
            const std::int64_t read = r.run(dvi, sw);
            const std::string what = std::to_string(f.pages) + " pages of " + std::to_string(f.pagebytes) + " bytes, " +
                                     ::testing::PrintToString(sw);
            ASSERT_GE(read, size) << what;
            // The preamble's and the postamble's windows come on top.
            EXPECT_LE(read, 2 * size + 2 * WINDOW) << what << ": " << (double)read / (double)size << " times";
        }
    }
}

// Before the first page, the postamble, the back chain and the pre-scan
// read the file once between them, and the table is the file's pages.
TEST(DviRead, ThePagesAreFoundAndScannedInOneReading) {
    for (const auto& [pages, pagebytes] : std::vector<std::pair<int, int>>{{1, 100}, {3000, 500}, {15, 100000}}) {
        dvibuilder b;
        b.pre();
        for (int p = 0; p < pages; ++p) {
            b.bop({p + 1}).xxx("color push gray 0");
            const std::size_t end = b.size() + (std::size_t)pagebytes;
            while (b.size() < end) b.rule(pt(1), pt(1));
            b.xxx("color pop").eop();
        }
        const bytes dvi = b.finish();
        tempdir dir{"tavrek-read"};
        dir.write("in.dvi", dvi);
        resetrun();
        setdefaults();
        quiet = true;
        dvistream = pfopen((dir / "in.dvi").c_str(), "rb");
        ASSERT_TRUE(dvistream);
        readpages();
        resetprescan();
        prescan();
        EXPECT_EQ(pagetable, b.bops()) << pages;
        EXPECT_EQ(npages, pages);
        EXPECT_LE(dvistream->fetched, (std::int64_t)dvi.size() + 2 * WINDOW)
            << pages << " pages: " << (double)dvistream->fetched / (double)dvi.size() << " times";
        resetrun();
    }
}

// Files whose forward pass finds other pages than the back chain holds, or
// pages the pass must find its way between: the code of the "!" specials
// in the output's prolog shows which pages the pre-scan heard, and they
// are the pages of the table, as the chain gives them.
TEST(DviRead, ThePreScanHearsThePagesOfTheTable) {
    const auto mark = [](int n) { return "! /seen" + std::to_string(n) + " true def"; };
    struct built {
        bytes file;
        std::vector<int> heard;  // the marks the prolog holds
        std::string progress;    // the pages printed, -b
        std::string selected;    // the pages printed with -b --pages=3
    };
    std::vector<std::pair<std::string, built>> cases;
    {  // page 3 points back to page 1: page 2 is not in the table
        dvibuilder b;
        b.pre();
        b.bop({1}).xxx(mark(1)).eop().bop({2}).xxx(mark(2)).eop();
        b.bop({3}, b.bops()[0]).xxx(mark(3)).eop();
        cases.push_back({"a chain past a page", {b.finish(), {1, 3}, "[1{1}] [2{3}] ", "[2{3}] "}});
    }
    {  // the postamble points to page 2: page 3 is not in the table
        dvibuilder b;
        b.pre();
        b.bop({1}).xxx(mark(1)).eop().bop({2}).xxx(mark(2)).eop().bop({3}).xxx(mark(3)).eop();
        cases.push_back(
            {"a postamble before the last page", {b.finish({.last_bop = b.bops()[1]}), {1, 2}, "[1{1}] [2{2}] ", ""}});
    }
    {  // a special between two pages, which no page holds
        dvibuilder b;
        b.pre();
        b.bop({1}).xxx(mark(1)).eop().xxx(mark(9)).bop({2}).xxx(mark(2)).eop();
        cases.push_back({"a special between pages", {b.finish(), {1, 2}, "[1{1}] [2{2}] ", ""}});
    }
    {  // nops and a font definition between pages, as the format allows
        dvibuilder b;
        b.pre();
        b.nop().fnt_def(1, {.k = 5, .name = "nofont"});
        b.bop({1}).xxx(mark(1)).eop().nop().nop().fnt_def(1, {.k = 6, .name = "nofont"}).nop();
        b.bop({2}).xxx(mark(2)).eop().nop();
        cases.push_back({"nops and font definitions between pages", {b.finish(), {1, 2}, "[1{1}] [2{2}] ", ""}});
    }
    {  // a page without its eop ends at the next bop
        dvibuilder b;
        b.pre();
        b.bop({1}).xxx(mark(1)).bop({2}).xxx(mark(2)).eop();
        cases.push_back({"a page without eop", {b.finish(), {1, 2}, "[1{1}] [2{2}] ", ""}});
    }
    for (const auto& [what, c] : cases) {
        workspace ws;
        runresult r = ws.run(c.file, {"-b"});
        ASSERT_TRUE(r.exited(0)) << what << r.describe();
        const std::string shown = test::progress(r.err);
        EXPECT_EQ(shown.substr(std::min(shown.find("[1{"), shown.size())), c.progress) << what;
        // The \count0 of a page comes from the pass, or from the file
        // when the table is the chain's.
        runresult some = ws.run(c.file, {"-b", "--pages=3"});
        const std::string someshown = test::progress(some.err);
        EXPECT_EQ(someshown.substr(std::min(someshown.find("[2{"), someshown.size())), c.selected) << what;
        ws.run(c.file, {"-b"});
        const std::string out = ws.dir.read_text("a.tvk");
        const std::string prolog = out.substr(0, out.find("%%Page: "));
        for (int n : {1, 2, 3, 9}) {
            const bool heard = std::find(c.heard.begin(), c.heard.end(), n) != c.heard.end();
            EXPECT_EQ(prolog.find("/seen" + std::to_string(n) + " true def") != std::string::npos, heard)
                << what << ": page mark " << n;
        }
    }
}

// A \special's text read through the window, its head looked at first:
// the same bytes as one byte at a time, wherever the text meets the end of
// the window, and bytes past the end of the file read as 255.
TEST(DviRead, SpecialTextsAreReadAsTheByteReadersReadThem) {
    // A file that ends 40 bytes after the first window, of bytes that are
    // never 0.
    bytes file((std::size_t)WINDOW + 40);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = (std::uint8_t)((i % 251) + 1);
    tempdir dir{"tavrek-read"};
    dir.write("text.bin", file);
    const auto limit = [](const char*, std::size_t) { return 24; };
    for (std::int64_t start = WINDOW - 40; start < WINDOW + 40; ++start)
        for (std::uint32_t k : {0u, 5u, 16u, 24u, 30u, 90u}) {
            pfile* f = pfopen((dir / "text.bin").c_str(), "rb");
            ASSERT_TRUE(f);
            // Read up to `start` a byte at a time, so that the window ends
            // where it ends for a reader coming from the start.
            for (std::int64_t i = 0; i < start; ++i) pgetc(f);
            char text[64];
            const std::uint32_t keep = k < 24 ? k : 24;
            EXPECT_EQ(peeklimit(f, k, text, limit), 24u);
            EXPECT_EQ(ptell(f), start) << start << " " << k;
            readspecial(f, k, 24, text);
            std::string want;
            for (std::uint32_t i = 0; i < keep; ++i) {
                const std::size_t at = (std::size_t)start + i;
                want += at < file.size() ? (char)file[at] : (char)255;
            }
            EXPECT_EQ(std::string(text), want) << start << " " << k;
            // The bytes kept stop at the end of the file; the rest is passed
            // over from there.
            const std::int64_t at = std::min<std::int64_t>(start + keep, (std::int64_t)file.size()) + (k - keep);
            EXPECT_EQ(ptell(f), at) << start << " " << k;
            const int next = pgetc(f);
            EXPECT_EQ(next, at < (std::int64_t)file.size() ? (int)file[(std::size_t)at] : EOF) << start << " " << k;
            pfclose(f);
        }
}

}  // namespace
}  // namespace tavrek::test
