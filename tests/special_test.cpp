// \special commands that copy a PostScript file onto the page, end to end:
// the page's output and the console of a one-page DVI file whose \special
// stands at the top-left corner of the page (h = v = 0: X = 300, Y = 3000
// with the default one-inch offsets).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "drivework.h"

using namespace tavrek::test;

namespace {

const std::string scale = "save\r\n300 72 div 300 72 div scale\r\n";

// The body of an included file as it must stand after the placement: run
// protected (FP ... FS), counted in bytes by FR from the line after it to
// the end of the %%EndDocument line, between which the body stands
// bracketed by %%BeginDocument and %%EndDocument; then restore.
std::string included(const std::string& name, const std::string& body) {
    const std::string run = "%%BeginDocument: " + name + "\r\n" + body + "%%EndDocument\r\n";
    return "FP\r\n" + std::to_string(run.size()) + " FR\r\n" + run + "FS\r\nrestore\r\n";
}

class specialfile : public ::testing::Test {
protected:
    workspace ws;
    runresult r;

    // Runs a page holding the \special (after `move`), returns the page.
    std::string page(const std::string& text, std::vector<std::string> switches = {},
                     const std::function<void(dvibuilder&)>& move = {}) {
        dvibuilder b;
        b.pre().bop();
        if (move) move(b);
        b.xxx(text).eop();
        r = ws.run(b.finish(), switches);
        EXPECT_TRUE(r.exited(0)) << r.describe();
        const std::string out = ws.tvk();
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out.empty() ? 0 : out.back(), '\004') << "the document is complete";
        const auto pages = ps_pages(out);
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? "" : pages[0];
    }
    // The page as it must be: BOP, what the \special wrote, EOP.
    static std::string framed(const std::string& inside) { return "%%Page: 1 1 \r\nBOP\r\n" + inside + "1 EOP\r\n\f"; }
    static std::string ignored(const std::string& text) {
        return "\\special{" + text + "} request ignored\r\nCurrent TeX page counters: [1]\r\n";
    }
};

TEST_F(specialfile, CommandsOtherThanTheThreeAreReportedWithTheHelpText) {
    ws.put("fig.ps", "%%BoundingBox: 0 0 10 10\n%begin(plot)\nfig\n%end(plot)\n");
    for (const char* text : {"Overlay fig.ps", "Include fig.ps", "INSERT fig.ps", "overlayfig.ps", "insert",
                             "PS: 1 0 0 setrgbcolor", "psfile fig.ps"}) {
        const std::string p = page(text);
        EXPECT_EQ(p, framed("")) << text;
        EXPECT_TRUE(has(r.err, std::string("\r\n[TeX \\special{") + text + "} command not understood]\r\n" +
                                   "Expected one of:\r\n"
                                   "\t\\special{overlay filename} [relative to page origin in lower-left corner]\r\n"
                                   "or\r\n"
                                   "\t\\special{insert filename} [relative to current position]\r\n"
                                   "or\r\n"
                                   "\t\\special{include filename} [relative to current position]\r\n" +
                                   ignored(text)))
            << text;
        EXPECT_FALSE(ws.has_log()) << "reports go to the console only";
    }
}

TEST_F(specialfile, FileThatDoesNotOpen) {
    struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"overlay ", ""}, {"include ", ""}, {"insert nothere.ps", "nothere.ps"}, {"include  fig.ps", " fig.ps"}};
    ws.put("fig.ps", "%%BoundingBox: 0 0 10 10\n");
    for (auto& c : cases) {
        const std::string p = page(c.text, {"-d16"});
        EXPECT_EQ(p, framed("")) << c.text;
        EXPECT_TRUE(has(r.err, std::string("%Open [") + c.name + "] mode [r]--[FAILED]\r\n")) << c.text;
        EXPECT_TRUE(
            has(r.err, std::string("\r\nOpen failure on \\special file [") + c.name + "]\r\n" + ignored(c.text)))
            << c.text;
        EXPECT_FALSE(ws.has_log());
    }
}

TEST_F(specialfile, SecondBlankIsPartOfTheName) {
    ws.put("fig.ps", "%%BoundingBox: 0 0 100 100\n%begin(plot)\nwrong file\n%end(plot)\n");
    ws.put(" fig.ps", "%%BoundingBox: 0 0 100 100\n%begin(plot)\nright file\n%end(plot)\n");
    EXPECT_EQ(page("include  fig.ps"), framed(scale + "72 720 translate\r\n" + included(" fig.ps", "right file\n")));
}

TEST_F(specialfile, InsertAndIncludeGiveTheSameOutput) {
    ws.put("fig.ps", "%!\n%%BoundingBox: 5 10 77 82\n%begin(plot)\nnewpath 0 0 moveto\n%end(plot)\n");
    page("include fig.ps");
    const std::string a = ws.tvk();
    page("insert fig.ps");
    EXPECT_EQ(ws.tvk(), a);
    EXPECT_TRUE(has(a, scale + "67 710 translate\r\n" + included("fig.ps", "newpath 0 0 moveto\n")));
}

TEST_F(specialfile, BoundingBoxSearch) {
    const std::string filler = [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "% filler line " + std::to_string(i) + " of fifty characters.........\n";
        return s;
    }();
    ASSERT_GT(filler.size(), 1000u);
    struct {
        const char* what;
        std::string file;
        const char* translate;  // nullptr: no box found
    } cases[] = {
        {"box first", "%%BoundingBox: 0 0 100 100\n%begin(plot)\n%end(plot)\n", "72 720"},
        {"three numbers passed over", "%%BoundingBox: 1 2 3\n%%BoundingBox: 10 20 110 120\n", "62 700"},
        {"tabs, signs, no blank after the colon", "%%BoundingBox:\t-10\t+20 30 40\n", "82 700"},
        {"reals", "%%BoundingBox: 0.5 0 100 100\n%%BoundingBox: 1 1 2 2\n", "71.5 720"},
        {"exponents", "%%BoundingBox: 1e1 2E1 100 100\n", "62 700"},
        {"beyond 16 bits", "%%BoundingBox: -70000 65536 100 70000\n", "70072 -64816"},
        {"a word among the numbers passed over", "%%BoundingBox: 1 2 3 x4\n%%BoundingBox: 5 6 7 8\n", "67 714"},
        {"the high-resolution box beside the box",
         "%%BoundingBox: 0 0 100 100\n%%HiResBoundingBox: 0.25 0.5 99.5 99.75\n", "71.75 719.5"},
        {"the high-resolution box before the box", "%%HiResBoundingBox: 1.5 2.5 9 9\n%%BoundingBox: 1 2 9 9\n",
         "70.5 717.5"},
        {"only a high-resolution box", "%%HiResBoundingBox: 1.5 2.5 9 9\nx\n", "70.5 717.5"},
        {"no high-resolution box past the comments",
         "%%BoundingBox: 0 0 100 100\n%%EndComments\nx\n%%HiResBoundingBox: 5 5 9 9\n", "72 720"},
        {"more than four numbers", "%%BoundingBox: 3 4 5 6 7\n", "69 716"},
        {"not at the start of a line", " %%BoundingBox: 1 1 1 1\n%%BoundingBox: 2 2 3 3\n", "70 718"},
        {"atend, box in the last 1000 bytes",
         "%%BoundingBox: (atend)\n%begin(plot)\n" + filler + "%end(plot)\n%%BoundingBox: 10 20 110 120\n", "62 700"},
        {"atend, short rest read on", "%%BoundingBox: (atend)\n%%BoundingBox: 5 6 7 8\n", "67 714"},
        {"atend, box before the last 1000 bytes", "%%BoundingBox: (atend)\n%%BoundingBox: 1 2 3 4\n" + filler, nullptr},
        {"atend, box line starting exactly 1000 bytes before the end",
         "%%BoundingBox: (atend)\n" + filler + "%%BoundingBox: 10 20 110 120\n" + std::string(970, '%') + "\n",
         "62 700"},
        {"no box", "%begin(plot)\nx\n%end(plot)\n", nullptr},
        {"upper y of -1", "%%BoundingBox: 0 0 100 -1\n", nullptr},
        {"upper y of -1 ends the search", "%%BoundingBox: 0 0 100 -1\n%%BoundingBox: 0 0 100 100\n", nullptr},
        {"empty file", "", nullptr},
    };
    for (auto& c : cases) {
        ws.put("box.ps", c.file);
        const std::string p = page("include box.ps");
        if (c.translate) {
            EXPECT_TRUE(has(p, "\r\nBOP\r\n" + scale + c.translate + " translate\r\n")) << c.what;
            EXPECT_TRUE(has(r.err, "{include box.ps}] \r\n [OK]\r\n")) << c.what;
        } else {
            EXPECT_EQ(p, framed("")) << c.what;
            EXPECT_TRUE(
                has(r.err, "\r\nCould not find PostScript %%BoundingBox command needed to position plot on page\r\n" +
                               ignored("include box.ps")))
                << c.what;
            EXPECT_FALSE(ws.has_log()) << c.what;
        }
    }
}

// After "(atend)" the search jumps to 1000 bytes before the end only when
// more than 1000 bytes follow.
TEST_F(specialfile, EndOfFileBoxWithExactly1000BytesFollowing) {
    for (std::size_t rest : {1000u, 1001u}) {
        std::string tail = "%%BoundingBox: 1 2 3 4\n";
        while (tail.size() < rest) tail += std::string(std::min<std::size_t>(40, rest - tail.size() - 1), '%') + "\n";
        ASSERT_EQ(tail.size(), rest);
        ws.put("end.ps", "%%BoundingBox: (atend)\n" + tail);
        const std::string p = page("include end.ps");
        if (rest == 1000)
            EXPECT_TRUE(has(p, scale + "71 718 translate\r\n")) << rest;
        else
            EXPECT_EQ(p, framed("")) << rest << ": the box line is passed by the jump";
    }
}

TEST_F(specialfile, OnlyTheFirstMarkedSectionIsCopied) {
    struct {
        const char* what;
        std::string file;
        std::string body;
    } cases[] = {
        {"no marked section: all after the header comments",
         "%%BoundingBox: 0 0 100 100\n%%EndComments\nnewpath\n%x\nstroke\n", "newpath\n%x\nstroke\n"},
        {"one section", "%%BoundingBox: 0 0 100 100\nbefore\n%begin(plot)\nA 1\n  B\n%end(plot)\nafter\n",
         "A 1\n  B\n"},
        {"second section", "%%BoundingBox: 0 0 100 100\n%begin(plot)\nA\n%end(plot)\nB\n%begin(plot)\nC\n%end(plot)\n",
         "A\n"},
        {"markers with more on their lines",
         "%%BoundingBox: 0 0 100 100\n x%begin(plot)\n%begin(plot) here\n %end(plot)\nA\n%end(plot)trailing\nB\n",
         " %end(plot)\nA\n"},
        {"section to the end of the file", "%%BoundingBox: 0 0 100 100\n%begin(plot)\nA\nB\n", "A\nB\n"},
        {"last line without a line end", "%%BoundingBox: 0 0 100 100\n%begin(plot)\nA\nB", "A\nB\r\n"},
        {"CR LF lines", "%%BoundingBox: 0 0 100 100\r\n%begin(plot)\r\nA\r\n%end(plot)\r\n", "A\r\n"},
    };
    for (auto& c : cases) {
        ws.put("sec.ps", c.file);
        EXPECT_EQ(page("include sec.ps"), framed(scale + "72 720 translate\r\n" + included("sec.ps", c.body)))
            << c.what;
    }
}

TEST_F(specialfile, TranslationPutsTheBoxCornerOnTheCurrentPosition) {
    struct {
        double right, down;
        const char* box;
        const char* numbers;
    } cases[] = {
        {0, 0, "0 0 100 100", "72 720"},    {700, 0, "0 0 100 100", "240 720"}, {0, 300, "0 0 100 100", "72 648"},
        {133, 0, "0 0 100 100", "103 720"}, {0, 0, "50 -20 100 100", "22 740"}, {-300, 2700, "0 0 1 1", "0 72"},
        {-310, 0, "0 0 1 1", "-2 720"},
    };
    for (auto& c : cases) {
        ws.put("t.ps", std::string("%%BoundingBox: ") + c.box + "\n%begin(plot)\nbody\n%end(plot)\n");
        const std::string p =
            page("include t.ps", {}, [&](dvibuilder& b) { b.right(sp_px(c.right)).down(sp_px(c.down)); });
        EXPECT_EQ(p, framed(scale + c.numbers + " translate\r\n" + included("t.ps", "body\n")))
            << c.right << " " << c.down << " " << c.box;
    }
}

TEST_F(specialfile, OverlayIsPlacedOnThePageWithoutABox) {
    ws.put("o.ps", "no box here\n%begin(plot)\n0 0 moveto\n%end(plot)\n");
    const std::string p = page("overlay o.ps", {"-d8"}, [](dvibuilder& b) { b.right(sp_px(500)).down(sp_px(500)); });
    EXPECT_EQ(p, framed(scale + included("o.ps", "0 0 moveto\n")));
    EXPECT_TRUE(has(r.err, "%Open [o.ps] mode [r]--[OK]\r\n"));
    EXPECT_TRUE(has(r.err, "\r\n\t[\\special{overlay o.ps}] \r\n [OK]\r\n"));
}

TEST_F(specialfile, QuietKeepsTheFileLineButNotTheOk) {
    ws.put("f.ps", "%%BoundingBox: 0 0 100 100\n%begin(plot)\nx\n%end(plot)\n");
    page("include f.ps");
    EXPECT_TRUE(has(r.err, "\r\n\t[\\special{include f.ps}] \r\n [OK]\r\n"));
    page("include f.ps", {"-q"});
    EXPECT_TRUE(has(r.err, "\r\n\t[\\special{include f.ps}] \r\n"));
    EXPECT_TRUE(lacks(r.err, "[OK]"));
    // Failures are reported with -q too.
    page("include none.ps", {"-q"});
    EXPECT_TRUE(has(r.err, "\r\nOpen failure on \\special file [none.ps]\r\n"));
}

TEST_F(specialfile, ReportsAreNotLogged) {
    // The missing font's warning is logged; the \special reports are not.
    dvibuilder b;
    b.pre().bop().fontdef({.name = "nofont"}).font(0).xxx("Include x.ps").xxx("include none.ps").eop();
    r = ws.run(b.finish());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    ASSERT_TRUE(ws.has_log());
    const std::string log = ws.log();
    EXPECT_TRUE(has(log, "could not be opened"));
    EXPECT_TRUE(lacks(log, "special"));
    EXPECT_TRUE(has(r.err, "command not understood"));
    EXPECT_TRUE(has(r.err, "Open failure on \\special file [none.ps]"));
}

TEST_F(specialfile, HostileFilesLeaveTheOutputWellFormed) {
    const std::string longline(10000, 'x');
    std::string binary = "%begin(plot)\n";
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    binary += "\n";
    binary += std::string("\0\0\0", 3) + "\n%end(plot)\n";
    struct {
        const char* what;
        std::string text;
        std::string file;
        std::string body;  // the bytes between the translation (or scale) and restore; "?" for any
    } cases[] = {
        {"long line in the body", "include h.ps", "%%BoundingBox: 0 0 100 100\n%begin(plot)\n" + longline + "\nend\n",
         longline + "\nend\n"},
        {"long line before the box", "include h.ps", "%" + longline + "\n%%BoundingBox: 0 0 100 100\n%begin(plot)\nA\n",
         "A\n"},
        {"long last line without a line end", "include h.ps", "%%BoundingBox: 0 0 100 100\n%begin(plot)\n" + longline,
         longline + "\r\n"},
        {"binary body", "overlay h.ps", binary, binary.substr(13, binary.size() - 13 - 11)},
        {"huge box numbers", "include h.ps",
         "%%BoundingBox: 99999999999 -99999999999 4294967296 100\n%begin(plot)\nA\n", "?"},
        {"marker past the first 4095 characters of a line", "overlay h.ps",
         "%begin(plot)\n" + std::string(4095, 'y') + "%end(plot) is no marker here\nB\n%end(plot)\n",
         std::string(4095, 'y') + "%end(plot) is no marker here\nB\n"},
        {"marker 4094 characters into a line", "overlay h.ps",
         "%begin(plot)\n" + std::string(4094, 'y') + "%end(plot)\nB\n%end(plot)\n",
         std::string(4094, 'y') + "%end(plot)\nB\n"},
        {"section never ended", "overlay h.ps", "%begin(plot)\nA\n%end", "A\n%end\r\n"},
    };
    for (auto& c : cases) {
        if (!c.file.empty()) ws.put("h.ps", c.file);
        const std::string p = page(c.text);
        const std::size_t at = p.find(scale);
        ASSERT_NE(at, std::string::npos) << c.what;
        std::size_t from = at + scale.size();
        if (c.text.rfind("include", 0) == 0) {
            const std::size_t t = p.find(" translate\r\n", from);
            ASSERT_NE(t, std::string::npos) << c.what;
            from = t + 12;
        }
        const std::string open = "FR\r\n%%BeginDocument: h.ps\r\n",
                          close = "%%EndDocument\r\nFS\r\nrestore\r\n1 EOP\r\n\f";
        ASSERT_TRUE(endswith(p, close)) << c.what;
        const std::size_t b = p.find(open, from);
        ASSERT_NE(b, std::string::npos) << c.what;
        from = b + open.size();
        const std::string body = p.substr(from, p.size() - from - close.size());
        if (c.body != "?") {
            EXPECT_TRUE(body == c.body) << c.what << ": " << body.size() << " bytes, expected " << c.body.size();
        }
    }
}

// A figure's lines are copied from the read window (64 KiB) a stretch at a
// time: files over 64 KiB whose box line, end marker or first body line
// begins anywhere from 13 bytes before the window's end to 13 after it,
// and whose long lines cross it, come out as their line rules give them.
TEST_F(specialfile, FigureLinesAcrossTheReadWindowsEnd) {
    constexpr int WINDOW = 65536;
    std::string lines;  // lines of 1 to 199 bytes, each ending in a line end
    for (int i = 0; lines.size() < WINDOW + 5000; ++i) lines += std::string(1 + (i * 37) % 199, 'a' + i % 26) + "\n";
    // The first `bytes` bytes of the lines, the last one cut to end there.
    auto filler = [&](size_t bytes) {
        std::string f = lines.substr(0, bytes);
        f.back() = '\n';
        return f;
    };
    for (int shift = -13; shift <= 13; ++shift) {
        const size_t at = (size_t)(WINDOW + shift);
        const std::string what = "line start at " + std::to_string(at);
        {  // marked: the end marker begins at `at`
            const std::string head = "%%BoundingBox: 0 0 100 100\n%begin(plot)\n";
            const std::string body = filler(at - head.size());
            ws.put("h.ps", head + body + "%end(plot)\nafter\n");
            const std::string p = page("include h.ps");
            EXPECT_TRUE(has(p, "%%BeginDocument: h.ps\r\n" + body + "%%EndDocument\r\n")) << what;
            EXPECT_TRUE(lacks(p, "after")) << what;
        }
        {  // unmarked: a comment line over the window's end, the box, and the body from `at`
            const std::string box = "%%BoundingBox: 0 0 100 100\n";
            const std::string head = "%" + std::string(at - box.size() - 2, 'c') + "\n" + box;
            const std::string body = "first\n" + filler(3000);
            ws.put("h.ps", head + body);
            const std::string p = page("include h.ps");
            EXPECT_TRUE(has(p, "%%BeginDocument: h.ps\r\n" + body + "%%EndDocument\r\n")) << what;
            EXPECT_TRUE(has(p, " translate\r\n")) << what;
        }
    }
}

// A DOS EPS file: the 30-byte header (offset and length of the PostScript,
// little-endian, at bytes 4 and 8), its PostScript, and a binary preview.
// Only the PostScript section is searched for the box and copied, by
// include and by psfile= alike; a header whose section does not lie in the
// file is reported and the file passed over.
TEST_F(specialfile, DosEpsFilesAreReadFromTheirPostScriptSection) {
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 120\nfigure\n";
    const std::string preview = std::string("\x89TIFF\0\xff\n%%BoundingBox: 0 0 1 1\nshowpage\n", 38);
    auto dos = [&](uint32_t from, uint32_t length, size_t headsize = 30) {
        std::string h = "\xc5\xd0\xd3\xc6";
        for (uint32_t v : {from, length, 0u, 0u, (uint32_t)(30 + ps.size()), (uint32_t)preview.size()})
            for (int i = 0; i < 4; ++i) h += (char)((v >> (8 * i)) & 0xff);
        h += "\xff\xff";
        return h.substr(0, headsize) + ps + preview;
    };
    ws.put("d.eps", dos(30, (uint32_t)ps.size()));
    EXPECT_EQ(page("include d.eps"), framed(scale + "62 700 translate\r\n" + included("d.eps", "figure\n")));
    const std::string fig = page("psfile=d.eps");
    EXPECT_TRUE(has(fig, "%%BeginDocument: d.eps\r\n" + ps + "%%EndDocument\r\n")) << fig;
    EXPECT_TRUE(lacks(fig, "TIFF") && lacks(fig, "showpage")) << fig;
    EXPECT_TRUE(lacks(r.err, "ignored")) << r.err;
    const uint32_t size = (uint32_t)dos(30, 1).size();
    struct {
        const char* what;
        std::string file;
    } bad[] = {
        {"section inside the header", dos(20, (uint32_t)ps.size())},
        {"empty section", dos(30, 0)},
        {"section past the end", dos(30, size)},
        {"offset past the end", dos(size + 1, 1)},
        {"length that wraps round", dos(30, 0xffffffffu)},
        {"header cut short", dos(30, (uint32_t)ps.size(), 12).substr(0, 12)},
    };
    for (auto& c : bad) {
        ws.put("bad.eps", c.file);
        for (const char* text : {"include bad.eps", "psfile=bad.eps"}) {
            EXPECT_EQ(page(text), framed("")) << c.what << ": " << text;
            EXPECT_TRUE(
                has(r.err, std::string("\r\nBad DOS EPS header in \\special file [bad.eps]\r\n") + ignored(text)))
                << c.what << ": " << r.err;
        }
    }
}

TEST_F(specialfile, OnlyPlainFilesAreIncluded) {
    // A folder, a device that never ends, one that is always empty and a pipe
    // that nobody writes: each is reported like a file that does not open
    // (the pipe without waiting for a writer), and nothing is written.
    ASSERT_EQ(mkfifo((ws.dir / "pipe.ps").c_str(), 0644), 0);
    for (const char* name : {".", "/dev/zero", "/dev/null", "pipe.ps"}) {
        for (const char* cmd : {"include ", "overlay "}) {
            const std::string text = std::string(cmd) + name;
            const std::string p = page(text);
            EXPECT_TRUE(has(r.err, std::string("\r\nOpen failure on \\special file [") + name + "]\r\n")) << text;
            EXPECT_EQ(p.find("save"), std::string::npos) << text;
        }
    }
}

// A pipe named by a \special is never opened, not even to be refused: a
// writer waiting in its open would go on the moment anything opened the
// pipe to read. A plain file named on every page is included each time.
TEST_F(specialfile, APipeIsNeverOpened) {
    const std::string fifo = (ws.dir / "wait.ps").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<bool> opened{false};
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);  // waits for a reader
        opened = true;
        if (fd >= 0) close(fd);
    });
    ws.put("logo.ps", "%%BoundingBox: 0 0 10 10\n%begin(plot)\nlogo\n%end(plot)\n");
    dvibuilder b;
    b.pre();
    for (int i = 1; i <= 3; ++i) b.bop({i}).xxx("include logo.ps").xxx("include wait.ps").eop();
    r = ws.run(b.finish(), {});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(opened) << "the program opened the pipe";
    const auto pages = ps_pages(ws.tvk());
    ASSERT_EQ(pages.size(), 3u);
    for (const std::string& p : pages) EXPECT_NE(p.find("logo\n"), std::string::npos) << p;
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets a waiting writer go
    writer.join();
    if (reader >= 0) close(reader);
}

// A DOS name is included through its form with '/' when nothing is there
// under the name as written; but a name that is, as written, a folder is not
// a plain file, and is refused even when the form with '/' is one.
TEST_F(specialfile, DosNamesAreIncludedOnlyWhenTheNameAsWrittenIsNoFolder) {
    const std::string fig = "%%BoundingBox: 0 0 10 10\n%begin(plot)\nfig\n%end(plot)\n";
    ws.put("sub/fig.ps", fig);
    EXPECT_EQ(page("include sub\\fig.ps"), framed(scale + "72 720 translate\r\n" + included("sub\\fig.ps", "fig\n")));
    ws.put("odd/fig.ps", fig);
    fs::create_directories(ws.dir / "odd\\fig.ps");
    EXPECT_EQ(page("include odd\\fig.ps"), framed(""));
    EXPECT_TRUE(has(r.err, "\r\nOpen failure on \\special file [odd\\fig.ps]\r\n")) << r.err;
}

}  // namespace

namespace {

using namespace tavrek::test;

TEST(specialself, TheOutputFileCannotIncludeItself) {
    // Page 1 writes a "%begin(plot)" line into the output; page 2 overlays the
    // output file itself. Copying it would lengthen it as fast as it is read.
    tempdir dir;
    std::string fig = "%%BoundingBox: 0 0 10 10\n%begin(plot)\n%begin(plot)\n";
    for (int i = 0; i < 3000; ++i) fig += "line " + std::to_string(i) + " of the body, long enough to fill a buffer\n";
    fig += "%end(plot)\n";
    dir.write("a.ps", bytes(fig.begin(), fig.end()));
    dvibuilder b;
    b.pre();
    b.bop({1}).xxx("include a.ps").eop();
    b.bop({2}).xxx("overlay self.tvk").eop();
    dir.write("self.dvi", b.finish());
    runresult r = run_tavrek({"-q", "-b", "self"},
                             {{"TEXINPUTS", TAVREK_SOURCE_DIR "/share/"}, {"SOURCE_DATE_EPOCH", "0"}}, dir.str());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_NE(r.err.find("Open failure on \\special file [self.tvk]"), std::string::npos) << r.err;
    EXPECT_LT(dir.read_text("self.tvk").size(), 1000000u);
}

}  // namespace
