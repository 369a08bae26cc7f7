// \special commands of literal PostScript and figures, on hand-made pages:
// what each form writes, where the prolog-section code goes, the reports of
// missing files and boxes, and (in Ghostscript) where the drawings land and
// that a figure's errors and stray state stay inside it.
//
// The \special stands at h = v = 0 unless a case moves it: the top-left
// corner of the page, pixel (300, 300), the origin of the drivers' pixel
// space.
#include "special/literal.h"

#include <functional>

#include "drivework.h"
#include "interp/interp.h"

using namespace tavrek::test;

namespace {

class literal : public ::testing::Test {
protected:
    workspace ws;
    runresult r;

    bytes doc(const std::vector<std::string>& texts, const std::function<void(dvibuilder&)>& move = {}) {
        dvibuilder b;
        b.pre().bop();
        if (move) move(b);
        for (const auto& t : texts) b.xxx(t);
        b.eop();
        return b.finish();
    }
    // The one page of a document made of the \special texts.
    std::string page(const std::vector<std::string>& texts, std::vector<std::string> switches = {},
                     const std::function<void(dvibuilder&)>& move = {}) {
        r = ws.run(doc(texts, move), switches);
        EXPECT_TRUE(r.exited(0)) << r.describe();
        const auto pages = ps_pages(ws.tvk());
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? "" : pages[0];
    }
    static std::string framed(const std::string& inside) { return "%%Page: 1 1 \r\nBOP\r\n" + inside + "1 EOP\r\n\f"; }
    // The page rendered at 300 dpi: rows of '0' (white) and '1' (black).
    std::vector<std::string> render() {
        if (find_in_path("gs").empty()) return {};
        runoptions o;
        o.cwd = ws.dir.str();
        const runresult g = run_program(find_in_path("gs"),
                                        {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pbm", "-r300",
                                         "-sPAPERSIZE=letter", "-sOutputFile=a.pbm", "a.tvk"},
                                        o);
        EXPECT_TRUE(g.exited(0)) << g.describe() << g.out << g.err;
        EXPECT_EQ((g.out + g.err).find("Error"), std::string::npos) << g.out << g.err;
        return render_file("a.pbm");
    }
    // A page Ghostscript wrote as a plain PBM file, in the same rows.
    std::vector<std::string> render_file(const std::string& name) {
        std::istringstream in(ws.dir.read_text(name));
        std::string magic;
        int w = 0, h = 0;
        in >> magic >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
        }
        in >> w >> h;
        std::vector<std::string> rows((size_t)h, std::string((size_t)w, '0'));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) in >> std::ws, rows[y][x] = (char)in.get();
        return rows;
    }
    static long black(const std::vector<std::string>& px, int x0, int y0, int x1, int y1) {
        long n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += px[y][x] == '1';
        return n;
    }
};

TEST_F(literal, EachFormWritesItsCodeInItsSpace) {
    struct {
        const char* text;
        std::string written;
    } cases[] = {
        {"ps: 1 2 add pop", "0 0 PM  1 2 add pop\r\nDX\r\n"},
        {"ps::[begin] gsave", "0 0 PM  gsave\r\nDX\r\n"},
        {"ps:: grestore", "PX  grestore\r\nDX\r\n"},
        {"ps::[end] grestore", "PX  grestore\r\nDX\r\n"},
        {"ps::[nobreak]% a comment kept whole", "PX\r\n% a comment kept whole\r\nDX\r\n"},
        {"\" 0 0 moveto 72 0 rlineto stroke",
         "0 0 FB\r\n(%%EndFigureData-tvk) FR\r\n 0 0 moveto 72 0 rlineto stroke\r\n%%EndFigureData-tvk\r\nFE\r\n"},
        {"! /x 1 def", ""},
        {"header=tavrek.ps", ""},
        {"ps: plotfile plot.ps", "0 0 PM \r\nline 1\n  line 3\r\nDX\r\n"},
    };
    ws.put("plot.ps", "line 1\n%line 2\n  line 3");
    for (auto& c : cases) {
        EXPECT_EQ(page({c.text}), framed(c.written)) << c.text;
        EXPECT_EQ(r.err.find("special"), std::string::npos) << c.text << ": " << r.err;
    }
    // The position in pixel space: from the reference point, y down.
    EXPECT_TRUE(
        has(page({"ps: x"}, {}, [](dvibuilder& b) { b.right(sp_px(100)).down(sp_px(40)); }), "100 40 PM  x\r\n"));
}

TEST_F(literal, LongCodeIsBrokenOnlyBetweenTokensOutsideStrings) {
    std::string code = "ps: ";
    for (int i = 0; i < 40; ++i) code += "(a \\(string\\) that is long) pop ";
    const std::string p = page({code});
    // Every line but the first starts a token; no string is cut.
    std::istringstream lines(p);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 140u) << line;
        EXPECT_EQ(count(line, "(a "), count(line, " long)")) << line;
    }
    EXPECT_EQ(count(p, "(a \\(string\\) that is long)"), 40u);
    EXPECT_TRUE(lacks(r.err, "longer than")) << "PostScript code is not cut at 500 characters";
}

TEST_F(literal, CodeLongerThanOtherSpecialsIsKeptWhole) {
    const std::string tail = " % the end";
    std::string code = "ps: " + std::string(3000, ' ') + "true pop" + tail;
    EXPECT_TRUE(has(page({code}), "true pop" + tail));
    EXPECT_TRUE(lacks(r.err, "longer than DVI driver limit"));
    // other texts are cut as before
    const int other = tavrek::SPECIALMAX + 100;
    page({"include " + std::string(other - 8, 'x')});
    EXPECT_TRUE(has(r.err, "string of " + std::to_string(other) + " characters longer than DVI driver limit of " +
                               std::to_string(tavrek::SPECIALMAX) + " -- truncated."));
    // and code beyond its own limit too
    page({"ps: " + std::string(tavrek::LITERALMAX, ' ')});
    EXPECT_TRUE(has(r.err, "string of " + std::to_string(tavrek::LITERALMAX + 4) +
                               " characters longer than DVI driver limit of " + std::to_string(tavrek::LITERALMAX)));
}

TEST_F(literal, HeaderCodeGoesOnceBeforeTheFirstPageInDviOrder) {
    ws.put("one.pro", "%!\n/fromfile 1 def\n");
    dvibuilder b;
    b.pre();
    b.bop({1}).xxx("! /first 1 def").xxx("ps: first pop").eop();
    b.bop({2}).xxx("header=one.pro").xxx("! /second 2 def").eop();
    b.bop({3}).xxx("! /first 1 def").eop();
    for (const auto& sw : std::vector<std::vector<std::string>>{{}, {"-b"}, {"-o2", "-b"}, {"-v", "-c2"}}) {
        r = ws.run(b.finish(), sw);
        ASSERT_TRUE(r.exited(0)) << r.describe();
        const std::string out = ws.tvk();
        const std::size_t page1 = out.find("%%Page:");
        const std::size_t first = out.find("SDict begin\r\n /first 1 def\r\nend\r\n");
        const std::size_t file = out.find("end\r\n%!\n/fromfile 1 def\n");
        const std::size_t second = out.find("SDict begin\r\n /second 2 def\r\nend\r\n");
        ASSERT_NE(first, std::string::npos) << out.substr(0, page1);
        ASSERT_NE(file, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, file);
        EXPECT_LT(file, second);
        EXPECT_LT(second, page1);
        EXPECT_TRUE(has(out.substr(file), "TeXdict begin\r\n")) << "back in the prolog's dictionary";
        EXPECT_EQ(count(out, "/first 1 def"), 2u) << "each text as often as it stands";
        EXPECT_EQ(count(out, "/fromfile"), 1u);
        EXPECT_EQ(r.err.find("special{"), std::string::npos) << r.err;
    }
}

// A macro that writes its header on every page names the file hundreds of
// times: it is sent once, where it was first named, and the output stays
// about its size.
TEST_F(literal, EachHeaderFileGoesOnceWhateverTheSpecialsNamingIt) {
    const std::string body = "%!\n/bigheader 1 def\n" + std::string(20000, '%') + "\n";
    ws.put("big.pro", body);
    ws.put("small.pro", "/smallheader 1 def\n");
    dvibuilder b;
    b.pre();
    for (int page = 1; page <= 4; ++page) {
        b.bop({page});
        for (int i = 0; i < 50; ++i) b.xxx(i == 25 ? "header=small.pro" : "header=big.pro");
        b.xxx("! /code 1 def");
        b.eop();
    }
    for (const auto& sw : std::vector<std::vector<std::string>>{{}, {"-b"}, {"-o3"}}) {
        r = ws.run(b.finish(), sw);
        ASSERT_TRUE(r.exited(0)) << r.describe();
        const std::string out = ws.tvk();
        EXPECT_EQ(count(out, "/bigheader 1 def"), 1u);
        EXPECT_EQ(count(out, "/smallheader 1 def"), 1u);
        EXPECT_LT(out.find("/bigheader"), out.find("/smallheader")) << "in the order first named";
        EXPECT_EQ(count(out, "/code 1 def"), 4u) << "code is sent as often as it stands";
        EXPECT_LT(out.size(), body.size() + 20000) << "one copy";
    }
}

TEST_F(literal, HeaderFilesAreFoundBesideTheDviFileThenInTheTexTree) {
    ws.put("sub/here.pro", "/besidethedvi 1 def\n");
    ws.put("sub/there.pro", "/alsobesidethedvi 1 def\n");
    dvibuilder b;
    b.pre().bop().xxx("header=here.pro").xxx("header=l3backend-dvips.pro").xxx("header=missing.pro");
    b.xxx("header={there.pro} pre={/before 1 def} post={/after {x} def}").eop();
    ws.put("sub/a.dvi", b.finish());
    r = ws.run_file("sub/a.dvi");
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.dir.read_text("sub/a.tvk");
    EXPECT_TRUE(has(out, "/besidethedvi 1 def"));
    EXPECT_TRUE(has(out, "end\r\n/before 1 def\r\n/alsobesidethedvi 1 def\n/after {x} def\r\nTeXdict begin\r\n"))
        << "the extended form, with code before and after the file";
    EXPECT_TRUE(has(r.err,
                    "\r\nOpen failure on \\special file [missing.pro]\r\n"
                    "\\special{header=missing.pro} request ignored\r\n"
                    "Current TeX page counters: [0]\r\n"));
    if (!find_in_path("kpsewhich").empty()) {
        EXPECT_TRUE(has(out, "/pdf.dvi.pt")) << "LaTeX's own header, from the TeX tree";
    }
}

TEST_F(literal, FiguresArePlacedScaledAndClippedAsTheKeywordsSay) {
    ws.put("f.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 70\nfigure body\n");
    struct {
        const char* text;
        std::string transform;  // between "0 0 FB" and the figure
    } cases[] = {
        {"PSfile=\"f.eps\" llx=10 lly=20 urx=110 ury=70 rwi=2000", "2 2 scale\r\n-10 -20 translate\r\n"},
        {"PSfile=\"f.eps\" llx=10 lly=20 urx=110 ury=70 rwi=500 rhi=1000", "0.5 2 scale\r\n-10 -20 translate\r\n"},
        {"PSfile=\"f.eps\" llx=10 lly=20 urx=110 ury=70 rhi=250 clip",
         "0.5 0.5 scale\r\n-10 -20 translate\r\n10 20 110 70 FC\r\n"},
        {"psfile=f.eps", ""},
        {"psfile=f.eps hoffset=72 voffset=-36 hscale=50 vscale=200 angle=90",
         "72 -36 translate\r\n0.5 2 scale\r\n90 rotate\r\n"},
        {"psfile=f.eps hsize=100 vsize=50", "0 0 100 50 FC\r\n"},
        {"psfile=f.eps rwi=500", "0.5 0.5 scale\r\n-10 -20 translate\r\n"},  // the file's box
        {"psfile=f.eps clip", "-10 -20 translate\r\n10 20 110 70 FC\r\n"},
    };
    for (auto& c : cases) {
        const std::string p = page({c.text}, {"-q"});
        // FR counts the bytes from the line after it to the %%EndDocument line's end
        const std::string run =
            "%%BeginDocument: f.eps\r\n"
            "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 70\nfigure body\n"
            "%%EndDocument\r\n";
        EXPECT_EQ(p, framed("0 0 FB\r\n" + c.transform + std::to_string(run.size()) + " FR\r\n" + run + "FE\r\n"))
            << c.text;
        EXPECT_EQ(r.err, "") << c.text;
    }
}

TEST_F(literal, FigureReports) {
    ws.put("nobox.eps", "%!PS\nnewpath\n");
    ws.put("dir/f.eps", "%!PS\n");
    struct {
        const char* text;
        const char* first;
    } cases[] = {
        {"PSfile=\"missing.eps\" llx=0 lly=0 urx=10 ury=10", "Open failure on \\special file [missing.eps]"},
        {"psfile=dir", "Open failure on \\special file [dir]"},
        // a command in the name is never run: it names no file
        {"PSfile=\"`touch ran.eps\" llx=0 lly=0 urx=10 ury=10", "Open failure on \\special file [`touch ran.eps]"},
        {"psfile=nobox.eps rwi=100", "Could not find PostScript %%BoundingBox command needed to position plot on page"},
        {"psfile=nobox.eps clip", "Could not find PostScript %%BoundingBox command needed to position plot on page"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(page({c.text}), framed("")) << c.text;
        EXPECT_TRUE(has(r.err, std::string("\r\n") + c.first + "\r\n\\special{" + c.text +
                                   "} request ignored\r\nCurrent TeX page counters: [1]\r\n"))
            << c.text;
    }
    EXPECT_FALSE(ws.dir.exists("ran.eps"));
    // Without a box to fit, a box-less figure is placed by its origin.
    EXPECT_TRUE(has(page({"psfile=nobox.eps"}, {"-q"}), "%%BeginDocument: nobox.eps"));
    EXPECT_EQ(r.err, "");
}

TEST_F(literal, FiguresBesideTheDviFileComeFirst) {
    ws.put("sub/f.eps", "%!PS\n(beside the DVI file) pop\n");
    ws.put("f.eps", "%!PS\n(in the current folder) pop\n");
    ws.put("only.eps", "%!PS\n(only in the current folder) pop\n");
    dvibuilder b;
    b.pre().bop().xxx("psfile=f.eps").xxx("psfile=only.eps").eop();
    ws.put("sub/a.dvi", b.finish());
    r = ws.run_file("sub/a.dvi");
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const std::string out = ws.dir.read_text("sub/a.tvk");
    EXPECT_TRUE(has(out, "(beside the DVI file)"));
    EXPECT_TRUE(lacks(out, "(in the current folder)"));
    EXPECT_TRUE(has(out, "(only in the current folder)"));
}

TEST_F(literal, DrawingsLandAtTheCurrentPointInGhostscript) {
    if (find_in_path("gs").empty()) GTEST_SKIP() << "gs is not installed";
    // A one-inch square from the current point, up and right, in points;
    // one inch to the right a square in pixels through ps:, after a turn by
    // 90 degrees (counterclockwise on the page) kept from one \special to
    // the next.
    dvibuilder b;
    b.pre().bop().right(sp_px(600)).down(sp_px(900)).xxx("\" 0 0 72 72 rectfill").right(sp_px(600));
    b.xxx("ps: gsave currentpoint currentpoint translate -90 rotate neg exch neg exch translate");
    b.xxx("ps: currentpoint 150 150 rectfill").xxx("ps: grestore").eop();
    r = ws.run(b.finish());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto px = render();
    ASSERT_EQ(px.size(), 3300u);
    // the square: columns 900..1199, rows 901..1200 (y up from row 1200)
    EXPECT_GE(black(px, 902, 903, 1197, 1198), 294L * 294);
    // the turned one: columns 1500..1649, rows 1051..1200, since y down
    // turned counterclockwise by 90 degrees points right, x points up
    EXPECT_GE(black(px, 1502, 1053, 1647, 1198), 144L * 144);
    EXPECT_LE(black(px, 0, 0, 2549, 3299), 300L * 300 + 150L * 150 + 2000) << "and nothing else";
}

TEST_F(literal, FigureErrorsAndStrayStateStayInsideTheFigure) {
    // (and those of " drawings)
    if (find_in_path("gs").empty()) GTEST_SKIP() << "gs is not installed";
    ws.put("bad.eps",
           "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
           "0 0 36 36 rectfill\nthisnameisnotdefined\n0 36 36 36 rectfill\n");
    ws.put("leaky.eps",
           "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
           "1 2 3 10 dict begin 20 dict begin /S { } def gsave 0.5 0.5 scale showpage\n");
    // After both figures, a drawing one inch to the right: where it belongs,
    // full size, and on this same page.
    page({"psfile=bad.eps", "psfile=leaky.eps", "\" 1 2 3 nosuchname 4 dict begin",
          "ps: gsave 300 0 rmoveto currentpoint 300 -300 rectfill grestore"},
         {"-q"}, [](dvibuilder& b) { b.down(sp_px(1000)); });
    EXPECT_EQ(r.err, "");
    const auto px = render();
    ASSERT_EQ(px.size(), 3300u);
    EXPECT_GE(black(px, 302, 1152, 447, 1297), 145L * 145) << "the figure up to its error";
    EXPECT_EQ(black(px, 302, 1002, 447, 1147), 0) << "nothing after the error";
    EXPECT_GE(black(px, 602, 1002, 897, 1297), 295L * 295) << "the page goes on unharmed";
}

// The hooks of the drivers' conventions, defined by header code, each
// telling Ghostscript when it runs and drawing in the default coordinates:
// start-hook once before the first page, bop-hook with the page's place in
// the output (which it leaves), eop-hook before the page is printed,
// end-hook once at the end. The peer, run on the same DVI file, calls them
// in the same order with the same numbers.
TEST_F(literal, PageHooksRunWhereTheConventionsSay) {
    if (find_in_path("gs").empty()) GTEST_SKIP() << "gs is not installed";
    ws.put("hooks.pro",
           "userdict begin\n"
           "/start-hook { (start-hook\\n) print } def\n"
           "/bop-hook { (bop-hook ) print dup = gsave 0 0 72 72 rectfill grestore } def\n"
           "/eop-hook { (eop-hook\\n) print gsave 540 720 72 72 rectfill grestore } def\n"
           "/end-hook { (end-hook\\n) print } def\n"
           "end\n");
    dvibuilder b;
    b.pre();
    b.bop({1}).xxx("header=hooks.pro").xxx("ps: 1 pop").eop();
    b.bop({2}).eop();
    b.bop({3}).eop();
    ws.put("a.dvi", b.finish());
    auto ghostscript = [&](const std::string& ps) {
        runoptions o;
        o.cwd = ws.dir.str();
        return run_program(find_in_path("gs"),
                           {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pbm", "-r300", "-sPAPERSIZE=letter",
                            "-sOutputFile=a-%d.pbm", ps},
                           o);
    };
    const std::string calls =
        "start-hook\nbop-hook 0\neop-hook\nbop-hook 1\neop-hook\nbop-hook 2\neop-hook\nend-hook\n";
    for (const auto& sw : std::vector<std::vector<std::string>>{{}, {"-b"}, {"-v"}, {"-c2"}, {"-o2:3", "-b"}}) {
        std::string how;
        for (const auto& s : sw) how += s + " ";
        r = ws.run_file("a.dvi", sw);
        ASSERT_TRUE(r.exited(0)) << r.describe();
        const runresult g = ghostscript("a.tvk");
        ASSERT_TRUE(g.exited(0)) << how << g.describe() << g.err;
        const bool two = sw.size() == 2;  // pages 2 and 3 only
        EXPECT_EQ(g.out, two ? "start-hook\nbop-hook 0\neop-hook\nbop-hook 1\neop-hook\nend-hook\n" : calls) << how;
        for (int page = 1; page <= (sw.empty() ? 3 : 0); ++page) {
            const std::string pbm = "a-" + std::to_string(page) + ".pbm";
            ASSERT_TRUE(ws.dir.exists(pbm)) << how << "page " << page;
            std::filesystem::rename(ws.dir / pbm, ws.dir / "a.pbm");
            const auto px = render_file("a.pbm");
            ASSERT_EQ(px.size(), 3300u) << how;
            EXPECT_EQ(black(px, 0, 3000, 299, 3299), 300L * 300) << how << "bop-hook: an inch at the lower left";
            EXPECT_EQ(black(px, 2250, 0, 2549, 299), 300L * 300) << how << "eop-hook: an inch at the upper right";
            EXPECT_NEAR(black(px, 0, 0, 2549, 3299), 2 * 300L * 300, 1000) << how << "and nothing else";
        }
    }
    if (!find_in_path("dvips").empty()) {
        runoptions o;
        o.cwd = ws.dir.str();
        const runresult d = run_program(find_in_path("dvips"), {"-q", "-o", "peer.ps", "a.dvi"}, o);
        ASSERT_TRUE(d.exited(0)) << d.describe();
        EXPECT_EQ(ghostscript("peer.ps").out, calls) << "the peer's order";
    }
}

// After code that may have undone the font selection (a save and restore
// around characters, in each form of literal code), the next glyph sent
// selects its font first, and the page prints as the same page without
// the code does.
TEST_F(literal, TheNextDownloadAfterCodeSelectsItsFont) {
    if (find_in_path("gs").empty()) GTEST_SKIP() << "gs is not installed";
    ws.link_font("300/cmr10.pk", "300/cmr10.pk");
    auto doc = [](const std::string& open, const std::string& close) {
        dvibuilder b;
        b.pre().bop().fontdef({.k = 0, .name = "cmr10"}).font(0).down(sp_px(200));
        b.text("Ab");
        if (!open.empty()) b.xxx(open);
        b.text("cd");
        if (!close.empty()) b.xxx(close);
        // glyphs sent before, then new ones
        b.text("Ab").right(sp_px(50)).text("ef").right(sp_px(50)).text("Abg");
        return b.eop().finish();
    };
    r = ws.run(doc("", ""));
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto plain = render();
    ASSERT_EQ(plain.size(), 3300u);
    const long ink = black(plain, 0, 0, 2549, 3299);
    ASSERT_GT(ink, 1000);
    const struct {
        const char* open;
        const char* close;
    } forms[] = {
        {"ps: save", "ps: restore"},   {"ps:: save", "ps:: restore"}, {"ps::[begin] save", "ps::[end] restore"},
        {"ps: gsave", "ps: grestore"}, {"\" 1 pop", "ps: 2 pop"},
    };
    for (const auto& f : forms) {
        for (const auto& sw : std::vector<std::vector<std::string>>{{}, {"-s25"}}) {  // some of them oversize
            r = ws.run(doc(f.open, f.close), sw);
            ASSERT_TRUE(r.exited(0)) << r.describe();
            const std::string out = ws.tvk();
            if (sw.empty()) {
                const std::string t = pstokens(out);
                const std::size_t after = t.rfind(" DX ");
                ASSERT_NE(after, std::string::npos) << f.open;
                EXPECT_EQ(t.substr(after, 8), " DX F1 [") << f.open << ": e is sent into F1";
            }
            const auto px = render();
            ASSERT_EQ(px.size(), 3300u) << f.open;
            EXPECT_EQ(black(px, 0, 0, 2549, 3299), ink) << f.open << (sw.empty() ? "" : " -s25");
        }
    }
}

TEST_F(literal, RulesInATurnedBoxAreTurnedWithIt) {
    if (find_in_path("gs").empty()) GTEST_SKIP() << "gs is not installed";
    // A rule 1 inch by 1/10 inch inside a box turned by 45 degrees: a slanted
    // bar, not the upright box around its corners.
    dvibuilder b;
    b.pre().bop().right(sp_px(600)).down(sp_px(900));
    b.xxx("ps: gsave currentpoint currentpoint translate -45 rotate neg exch neg exch translate");
    b.rule(sp_px(30), sp_px(300)).xxx("ps: grestore").eop();
    r = ws.run(b.finish());
    ASSERT_TRUE(r.exited(0)) << r.describe();
    const auto px = render();
    ASSERT_EQ(px.size(), 3300u);
    const long ink = black(px, 0, 0, 2549, 3299);
    EXPECT_NEAR(ink, 300L * 30, 900) << "the area of the rule";
    // The bar runs from (900, 1200) up and right to about (1112, 988).
    EXPECT_GT(black(px, 995, 1080, 1010, 1095), 100) << "on the diagonal";
    EXPECT_EQ(black(px, 1060, 1150, 1110, 1195), 0) << "not in the corner of its box";
}

}  // namespace

namespace {

// A file size limit stops the run at the figure whose copy fails, as a full
// disk does, rather than the run going on with every later write lost.
TEST(literalspace, FileSizeLimitStopsTheRunAtTheFigure) {
    workspace ws;
    ws.put("big.eps", "%!PS\n" + std::string(300 * 1024, ' ') + "\n");
    dvibuilder b;
    b.pre().bop().xxx("psfile=big.eps").xxx("ps: 1 pop").eop();
    ws.put("a.dvi", b.finish());
    runresult r = ws.run_limited(100);  // the figure alone is 300 KiB
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "FATAL--special():  Output error -- disk storage probably full\r\n")) << r.err;
}

}  // namespace
