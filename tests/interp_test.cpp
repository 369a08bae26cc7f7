// The page interpreter and its motion, end to end: hand-made pages run
// through the program, observed on the console (page counters, messages,
// the -d128 traces of every character and string set with its pixel
// position) and in the output file.
#include <gtest/gtest.h>

#include <functional>

#include "endtoend.h"

using namespace tavrek::test;

namespace {

using pagefn = std::function<void(dvibuilder&)>;

// One page with the given counters and commands; fonts cmr10 (0), cmbx10
// (1), cmsl10 (63), cmti10 (200) and cmtt10 (70000) are defined in the
// postamble only, so the page selects them itself.
bytes onepage(std::initializer_list<std::int32_t> counters, const pagefn& body, bool eop = true,
              std::optional<std::uint16_t> depth = {}) {
    // The five definitions go to the postamble builder and none into the page's own bytes, so a
    // body that selects no font really runs without one. Several cases rest on that, such as a
    // character set before any font.
    dvibuilder b;
    b.pre();
    b.postamble_font(cmr10(0)).postamble_font({.k = 1, .name = "cmbx10"});
    b.postamble_font({.k = 63, .name = "cmsl10"}).postamble_font({.k = 200, .name = "cmti10"});
    b.postamble_font({.k = 70000, .name = "cmtt10"});
    b.bop(counters);
    body(b);
    if (eop) b.eop();
    // The depth becomes the stack depth stated in the file. Two tests state less than the page
    // really nests: 1 for 101 pushes and 99 for 100 pushes. What they expect follows from the
    // pushes the page makes, not from the number stated.
    return b.finish({.stack_depth = depth});
}

// Builds the exact line expected from -d128 for a single character. The caller gives the character
// as the trace shows it, which is not always the byte itself: code 200 is passed as \310 and code
// 127 as \177, both octal, while the number in angle brackets is decimal.
std::string chartrace(const std::string& shown, int code, int hh, int vv, const std::string& font = "cmr10") {
    return "setchar('" + shown + "'<" + std::to_string(code) + ">) (hh,vv) = (" + std::to_string(hh) + "," +
           std::to_string(vv) + ") font name <" + font + ">\r\n";
}
// The counterpart for a run of characters set as one string. The position is where the string
// starts, so it can be foretold without glyph widths only when nothing was set before it.
std::string strtrace(const std::string& text, int hh, int vv, const std::string& font = "cmr10") {
    return "setstr(\"" + text + "\") (hh,vv) = (" + std::to_string(hh) + "," + std::to_string(vv) + ") font name <" +
           font + ">\r\n";
}

// The last setchar trace line of a run, line end included.
std::string lastchartrace(const std::string& err) {
    const std::size_t at = err.rfind("setchar('");
    // Without this return, substr() would be called with npos and throw. The fallback text makes a
    // missing trace an ordinary failed comparison instead.
    if (at == std::string::npos) return "<no setchar trace>";
    const std::size_t end = err.find("\r\n", at);
    // The 2 takes in the CR and LF, so the result can be compared whole with chartrace(). If the
    // console stops in the middle of the line, the rest of it is returned and the comparison fails
    // on the missing end.
    return err.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

// Writes the document as doc.dvi in the given folder and runs the program there, the name after
// the switches. A second call with the same folder replaces doc.dvi but does not clear doc.tvk or
// doc.err of the run before, so tests that check for a file's absence take a fresh tempdir.
runresult rundoc(const tempdir& dir, const bytes& file, std::vector<std::string> sw = {}) {
    dir.write("doc.dvi", file);
    sw.push_back("doc");
    return run_tavrek(sw, fontenv(), dir.str());
}

// ---- counters and fatal commands ------------------------------------------

TEST(PageInterp, CountersOfEveryPageOnTheConsole) {
    dvibuilder b;
    b.pre();
    b.bop({12, 0, 0, 3}).eop();
    b.bop({-5}).eop();
    b.bop({0}).eop();
    b.bop({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).eop();
    b.bop({0, 0, 0, 0, 0, 0, 0, 0, 0, -1}).eop();
    // The least 32-bit value is written as a subtraction because 2147483648 does not fit an int;
    // this way the whole expression stays in int. The two values are the ends of the range a
    // counter can have.
    b.bop({2147483647, -2147483647 - 1}).eop();
    tempdir dir;
    // With -b the pages come in the order of the file; without it the last page comes first, and
    // the list below would be reversed.
    runresult r = rundoc(dir, b.finish(), {"-b"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(progress(r.err),
              "[1{12.0.0.3}] [2{-5}] [3{0}] [4{1.2.3.4.5.6.7.8.9.10}] [5{0.0.0.0.0.0.0.0.0.-1}] "
              "[6{2147483647.-2147483648}] ");
}

// A run that a page ends with a fatal message: the counters of that page in
// the progress, the message once, in the log too, and no output.
void expectpagefatal(const std::string& what, const bytes& file, const std::string& msg, const std::string& counters) {
    tempdir dir;
    runresult r = rundoc(dir, file);
    EXPECT_TRUE(r.exited(1)) << what << ": " << r.describe();
    // An ASSERT leaves only this helper, not the test that called it. A missing log therefore
    // skips the read below, and the caller goes on with its next case.
    ASSERT_TRUE(dir.exists("doc.err")) << what;
    const std::string log = dir.read_text("doc.err");
    // The log must end with the fatal record, including the note that no output was written. Only
    // its end is compared, so warnings logged before it would not matter here.
    EXPECT_TRUE(endswith(log, fatalrecord(msg, counters, notwritten("doc.tvk")))) << what << "\n" << log;
    EXPECT_NE(r.err.find(fatalconsole(msg, counters, notwritten("doc.tvk"))), std::string::npos) << what << r.err;
    EXPECT_EQ(count(r.err, "FATAL--"), 1u) << what << "\n" << r.err;
    EXPECT_FALSE(dir.exists("doc.tvk")) << what;
    // The first number is the page's place in the file and the braces hold its counters. This
    // shows that the page had been started, so the message comes from its commands and not from
    // reading the postamble.
    EXPECT_NE(r.err.find("[1{" + counters + "}"), std::string::npos) << what;
    EXPECT_EQ(r.err.find(" [OK]"), std::string::npos) << what;
}

TEST(PageInterp, CommandsThatEndTheRunInsideAPage) {
    struct {
        std::string what;
        pagefn body;
        std::string msg;
        // Left empty for the cases where the stated stack depth has no part in what is tested.
        std::optional<std::uint16_t> depth;
    } cases[] = {
        {"101 nested pushes",
         [](dvibuilder& b) {
             // One push more than HundredNestedPushesAreInterpreted makes, which passes; together
             // the two tests pin the limit at 100.
             for (int i = 0; i < 101; ++i) b.push();
         },
         "prtpage():  stack overflow", 1},
        {"pop on an empty stack", [](dvibuilder& b) { b.pop(); }, "prtpage():  stack underflow", {}},
        {"one pop too many",
         [](dvibuilder& b) { b.push().right(pt(1)).pop().pop(); },
         "prtpage():  stack underflow",
         {}},
        {"pre", [](dvibuilder& b) { b.font(0).op(247); }, "prtpage():  PRE occurs within file", {}},
        {"post_post", [](dvibuilder& b) { b.op(249); }, "prtpage():  POST_POST with no preceding POST", {}},
        {"character before any font",
         [](dvibuilder& b) { b.set_char('A'); },
         "prtpage():  character 65 set before any font was selected on the page",
         {}},
        {"set1 before any font",
         [](dvibuilder& b) { b.right(pt(1)).set(1, 200); },
         "prtpage():  character 200 set before any font was selected on the page",
         {}},
        {"put1 before any font",
         [](dvibuilder& b) { b.put(1, 66); },
         "prtpage():  character 66 set before any font was selected on the page",
         {}},
        {"\\special running past the end",
         [](dvibuilder& b) {
             // Command 242 takes a length of four bytes: 00 0F 42 40 is 1000000, while only the x
             // and the rest of this small file follow.
             b.op(242).raw({0, 0x0F, 0x42, 0x40, 'x'});
         },
         "prtpage():  \\special{} string of 1000000 characters runs past the end of the DVI file",
         {}},
        {"\\special of 4 GB",
         [](dvibuilder& b) {
             // The length is unsigned: four bytes of FF are 4294967295. Read as a signed number
             // they would be -1, which a plain comparison with the bytes left would let pass.
             b.op(242).raw({0xFF, 0xFF, 0xFF, 0xFF});
         },
         "prtpage():  \\special{} string of 4294967295 characters runs past the end of the DVI file",
         {}},
        {"\\special of 250 bytes running past the end",
         [](dvibuilder& b) { b.op(239).raw({250}); },
         "prtpage():  \\special{} string of 250 characters runs past the end of the DVI file",
         {}},
    };
    // DVI defines no commands above 249, so all six codes must be refused by number. A font is
    // selected first, so that the message cannot come from a missing font.
    for (int code = 250; code <= 255; ++code)
        expectpagefatal("command " + std::to_string(code),
                        onepage({3, 1}, [code](dvibuilder& b) { b.font(0).op(static_cast<std::uint8_t>(code)); }),
                        "prtpage():  " + std::to_string(code) + " is an undefined command", "3.1");
    // The counters 3 and 1 give the text 3.1 expected in the progress, in the message and in the
    // log. Each body is followed by a proper EOP, so the fatal end comes from the body's commands
    // alone.
    for (const auto& c : cases) expectpagefatal(c.what, onepage({3, 1}, c.body, true, c.depth), c.msg, "3.1");
}

TEST(PageInterp, SpecialThatEndsExactlyAtTheEndOfTheFile) {
    // A \special whose length takes every byte up to the end of the file
    // is read whole; the command after it is beyond the end: the file ends
    // early. One byte more runs past the end.
    struct made {
        bytes file;
        int length;
    };
    // The length depends on the size of the finished file, which is not known while the page is
    // being built. So a zero is written as the length byte, the postamble is added, and the byte
    // is then patched.
    auto build = [](int extra) {
        dvibuilder b;
        b.pre();
        b.bop({6}).op(239);
        // Command 239 has been written and its length byte has not, so this is the offset of the
        // first byte of the string. The length byte itself stands at after - 1.
        const std::size_t after = b.size() + 1;
        b.raw({0});
        bytes file = b.finish({.stack_depth = 0});
        // With extra 0 the string takes the remaining bytes of the file, postamble included; with
        // 1 it claims a byte that is not there.
        const int length = static_cast<int>(file.size() - after) + extra;
        return made{patched(file, after - 1, static_cast<std::uint8_t>(length)), length};
    };
    const made exact = build(0), over = build(1);
    // The length has to fit the single byte of command 239. At 256 the cast in build() would wrap
    // to 0 and the case would test an empty string. The larger of the two is checked, which covers
    // the other.
    ASSERT_LT(over.length, 256);
    expectpagefatal("\\special up to the end", exact.file, endsearly, "6");
    expectpagefatal("\\special one byte past the end", over.file,
                    "prtpage():  \\special{} string of " + std::to_string(over.length) +
                        " characters runs past the end of the DVI file",
                    "6");
}

TEST(PageInterp, EveryPageStartsWithAnEmptyStack) {
    // Pushes left on the stack by a page, ended by its EOP or by the next
    // BOP, do not count on the next page.
    dvibuilder b;
    // Each page leaves 60 pushes open. If they carried over, page 2 would reach 120 and pass the
    // limit of 100, ending the run with a stack overflow; so three pages printed show that the
    // stack is emptied both after an EOP and at a BOP that follows none.
    b.pre();
    b.bop({1});
    for (int i = 0; i < 60; ++i) b.push();
    b.eop().bop({2});
    for (int i = 0; i < 60; ++i) b.push();
    b.bop({3});  // page 2 has no EOP
    for (int i = 0; i < 60; ++i) b.push();
    b.eop();
    tempdir dir;
    runresult r = rundoc(dir, b.finish({.stack_depth = 60}), {"-b"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(progress(r.err), "[1{1}] [2{2}] [3{3}] ");
}

TEST(PageInterp, FontSelectionEndsWithThePage) {
    dvibuilder b;
    b.pre();
    b.postamble_font(cmr10(0));
    b.bop({1}).font(0).text("A").eop();
    b.bop({2}).text("B").eop();
    tempdir dir;
    // The order matters: with -b page 1 has selected font 0 before page 2 is read. Without it page
    // 2 would come first, and the test would show nothing about a font carried over.
    runresult r = rundoc(dir, b.finish(), {"-b"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string msg = "prtpage():  character 66 set before any font was selected on the page";
    // The notice of the log stands in the middle of the progress because the log is created only
    // when there is something to put in it, here the fatal message of page 2.
    EXPECT_TRUE(
        endswith(r.err, "[1{1}] [2{2}[Log file [doc.err] created]\r\n" + fatalconsole(msg, "2", notwritten("doc.tvk"))))
        << r.err;
    EXPECT_EQ(dir.read_text("doc.err"), fatalrecord(msg, "2", notwritten("doc.tvk")));
}

TEST(PageInterp, FileEndingInsideAPageSaysSo) {
    // The last four bytes are never examined by the trailer scan; the last
    // of them is the page's BOP, whose counters and commands lie beyond the
    // end of the file and read as all ones: the file ends early.
    dvibuilder b;
    b.pre();
    bytes file = b.finish({.padding = 3});
    // The size before the push is the offset the BOP will have. With the three bytes of padding it
    // makes up the last four bytes of the file.
    const std::int64_t bop = static_cast<std::int64_t>(file.size());
    // 139 is the BOP command. Nothing follows it, so all ten of its counters read as -1, which is
    // why the expected counters are ten times -1.
    file.push_back(139);
    file = patched(file, b.size() + 1, 4, bop);  // p of the postamble
    expectpagefatal("BOP as the last byte", file, endsearly, "-1.-1.-1.-1.-1.-1.-1.-1.-1.-1");
}

TEST(PageInterp, HundredNestedPushesAreInterpreted) {
    tempdir dir;
    runresult r = rundoc(dir,
                         onepage(
                             {1},
                             [](dvibuilder& b) {
                                 b.font(0);
                                 // Every level moves by 3pt and 2pt, so the innermost position is
                                 // 300pt right and 200pt down of the start. A pop that restored
                                 // the wrong level would leave the second A visibly off.
                                 for (int i = 0; i < 100; ++i) b.push().right(pt(3)).down(pt(2));
                                 b.put_char('A');
                                 for (int i = 0; i < 100; ++i) b.pop();
                                 b.put_char('A');
                             },
                             true, 99),
                         {"-d128"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The last trace is that of the A after the hundred pops, which must be back at the start of
    // the page.
    EXPECT_EQ(lastchartrace(r.err), chartrace("A", 65, 300, 300));
    EXPECT_EQ(count(r.err, "setchar('A'"), 2u);
    EXPECT_TRUE(endswith(r.err, "]  [OK]\r\n"));
}

// ---- \special strings ---------------------------------------------------------

// A \special is handed on up to SPECIALMAX bytes: as much as a keyword and a
// file name of the longest kind take.
TEST(PageInterp, LongSpecialIsCutToItsLimit) {
    static_assert(tavrek::SPECIALMAX >= 8 + tavrek::PATHCAP, "an include of the longest file name fits");
    // Exactly SPECIALMAX bytes, the last one different from the others. A cut one byte too early
    // loses the b and one byte too late lets a c through, so either shows in the text handed on.
    const std::string head = std::string(tavrek::SPECIALMAX - 1, 'a') + "b";
    struct {
        std::string text;
        bool warns;
        // The text expected to reach the handler of \special commands, after the cut and up to the
        // first NUL.
        std::string handed;
    } cases[] = {
        {std::string(tavrek::SPECIALMAX - 1, 'a'), false, std::string(tavrek::SPECIALMAX - 1, 'a')},
        {head, false, head},
        {head + "c", true, head},
        {head + std::string(100, 'c'), true, head},
        {std::string("abc\0def", 7), false, "abc"},  // the text ends at a NUL byte
    };
    for (const auto& c : cases) {
        tempdir dir;
        runresult r = rundoc(dir, onepage({4}, [&](dvibuilder& b) { b.xxx(c.text); }));
        const std::string what = std::to_string(c.text.size()) + " bytes";
        EXPECT_EQ(r.exit_code, 0) << what << r.describe();
        // The warning gives the length the file states, not the length after the cut: SPECIALMAX +
        // 100 bytes are reported as such.
        const std::string warning = warnrecord(specialwarning(static_cast<int>(c.text.size())), "4");
        // Compared with c.warns in both directions: the warning must be there for the strings that
        // are cut and absent for the others, including the one of exactly SPECIALMAX bytes.
        EXPECT_EQ(r.err.find("[1{4}[Log file [doc.err] created]\r\n" + warning) != std::string::npos, c.warns)
            << what << r.err;
        EXPECT_EQ(dir.exists("doc.err"), c.warns) << what;
        if (c.warns) {
            // The log holds the warning and nothing else. The two lines checked below, that the
            // command is not understood and is ignored, appear on the console but do not go to the
            // log.
            EXPECT_EQ(dir.read_text("doc.err"), warning) << what;
        }
        // The strings of this test are no command the program knows, so it echoes them. That echo
        // is how the test sees what was handed on.
        EXPECT_NE(r.err.find("[TeX \\special{" + c.handed + "} command not understood]"), std::string::npos) << what;
        EXPECT_NE(r.err.find("\\special{" + c.handed + "} request ignored\r\n"), std::string::npos) << what;
    }
}

TEST(PageInterp, SpecialOfEveryLengthFormReachesTheInclusion) {
    // The number is how many bytes the command uses for the length, from xxx1 to xxx4. The text is
    // the same, so the inclusion has to come out the same.
    for (int n = 1; n <= 4; ++n) {
        tempdir dir;
        // The figure is copied beside doc.dvi because the run's current folder is this one and the
        // \special names the file without a folder.
        dir.write("fig.ps", read_file(std::string(TAVREK_FIXTURES) + "/fig.ps"));
        runresult r = rundoc(dir, onepage({1}, [n](dvibuilder& b) { b.xxx(n, "include fig.ps"); }));
        EXPECT_EQ(r.exit_code, 0) << n << r.describe();
        EXPECT_NE(r.err.find("[1{1}\r\n\t[\\special{include fig.ps}] \r\n [OK]\r\n]  [OK]\r\n"), std::string::npos)
            << "xxx" << n << "\n"
            << r.err;
        const std::string out = dir.read_text("doc.tvk");
        // PostScript counts in points, 72 to the inch, and the page in pixels, 300 to the inch.
        // The scale of 300/72, about 4.17, is what an included figure needs to keep its size.
        EXPECT_NE(out.find("save\r\n300 72 div 300 72 div scale\r\n"), std::string::npos) << n;
    }
}

// ---- page ends -------------------------------------------------------------

TEST(PageInterp, PageWithoutEopEndsAtTheNextBop) {
    dvibuilder b;
    b.pre();
    b.bop({1}).nop();  // no eop
    b.bop({2}).eop();
    b.bop({3}).eop();
    for (bool forward : {false, true}) {
        tempdir dir;
        // finish() is called anew in each round on the same builder, so both orders are tested
        // with the same document.
        runresult r = rundoc(dir, b.finish(), forward ? std::vector<std::string>{"-b"} : std::vector<std::string>{});
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(progress(r.err), forward ? "[1{1}] [2{2}] [3{3}] " : "[3{3}] [2{2}] [1{1}] ");
        const std::string out = dir.read_text("doc.tvk");
        EXPECT_EQ(count(out, "%%Page: "), 3u);
        // Pages 2 and 3 have an EOP command and page 1 has none, so two of the three pages close
        // in the output whichever order is used.
        EXPECT_EQ(count(out, "\r\n1 EOP\r\n"), 2u) << "page 1 ends without endpage";
        // Page 1's BOP must be followed at once by what comes next. Forward that is the header of
        // page 2. Backward page 1 is printed third, hence the header 1 3, and the end of the job
        // follows.
        EXPECT_NE(out.find(forward ? "%%Page: 1 1 \r\nBOP\r\n%%Page: 2 2 \r\n"
                                   : "%%Page: 1 3 \r\nBOP\r\nEOJ\r\n%%Trailer\r\n"),
                  std::string::npos)
            << out.substr(out.find("%%Page: "));
        // The end-of-job byte (Ctrl-D) is the last one written, so finding it shows that the
        // output is complete.
        EXPECT_EQ(out.back(), '\004');
    }
}

// A page that runs into the postamble is a damaged file: it is reported,
// its output is not written (an earlier one is kept), the run goes on with
// the next file, and the run's exit code is 1.
TEST(PageInterp, PostInsideTheLastPageIsADamagedFileAndTheRunGoesOn) {
    dvibuilder b;
    b.pre();
    b.bop({1}).eop();
    b.bop({2}).nop();  // runs into the postamble
    // The message begins as an error and not as a fatal one, which is what lets the second file on
    // the command line still be converted.
    const std::string msg = "prtpage():  POST inside a page: the DVI file [doc.dvi] is damaged and is not printed";
    struct {
        std::vector<std::string> sw;
        std::string progress;
        bool earlier;  // an earlier doc.tvk is there
    } cases[] = {
        {{}, "[2{2}", false},
        {{"-b"}, "[1{1}] [2{2}", true},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("doc.dvi", b.finish());
        dir.write("next.dvi", cleandoc());
        // The text is nothing the program would write, so a single byte of new output in doc.tvk
        // would show. In this case page 1 has already been converted when the damage is found, and
        // the earlier file must still survive.
        if (c.earlier) dir.write("doc.tvk", "yesterday");
        std::vector<std::string> args = c.sw;
        args.insert(args.end(), {"doc", "next"});
        runresult r = run_tavrek(args, fontenv(), dir.str());
        const std::string what = ::testing::PrintToString(c.sw);
        // The exit code is 1 although the last file ended with [OK]: a later success does not hide
        // the earlier damage.
        EXPECT_EQ(r.exit_code, 1) << what << r.describe();
        const std::string note = c.earlier ? keptas("doc.tvk") : notwritten("doc.tvk");
        const std::string record = "\r\n" + prog + ": ERROR--" + msg + "\r\nCurrent TeX page counters: [2]\r\n";
        // One unbroken stretch of the console is compared: header of the first file, its progress,
        // the log's creation, the error, the note on the output, then the second file from header
        // to [OK]. Anything printed in between would break the match.
        EXPECT_NE(
            r.err.find(fileheader("doc.dvi", "doc.tvk", 2) + c.progress + "[Log file [doc.err] created]\r\n" + record +
                       "\r\n" + note + "\r\n" + fileheader("next.dvi", "next.tvk", 1) + "[1{1}]  [OK]\r\n"),
            std::string::npos)
            << what << r.err;
        EXPECT_EQ(count(r.err, "ERROR--"), 1u) << what << r.err;
        EXPECT_EQ(dir.read_text("doc.err"), record + "\r\n" + note + "\r\n") << what;
        EXPECT_EQ(dir.exists("doc.tvk"), c.earlier) << what;
        if (c.earlier) {
            EXPECT_EQ(dir.read_text("doc.tvk"), "yesterday") << what;
        }
        EXPECT_EQ(dir.read_text("next.tvk").back(), '\004') << what;
    }
}

TEST(PageInterp, FontDefinitionsInsideAPageChangeNothing) {
    const pagefn text = [](dvibuilder& b) { b.text("AB").right(pt(2)).text("C"); };
    const bytes plainpage = onepage({1}, [&](dvibuilder& b) {
        b.font(0);
        text(b);
    });
    // Each definition is built to be noticed if it took effect. The first would turn font 0 into
    // cmbx10 at 20pt, the second would look for a font that does not exist, and the third would
    // make font 1 cmr10 from another folder.
    const bytes withdefs = onepage({1}, [&](dvibuilder& b) {
        b.fnt_def(1, {.k = 0, .name = "cmbx10", .scaled = pt(20)});  // font 0 again, otherwise
        b.font(0);
        b.fnt_def(4, {.k = 9, .name = "nosuch"});  // a font of no postamble
        text(b);
        b.fnt_def(2, {.k = 1, .name = "cmr10", .area = "elsewhere/"});
    });
    // Two folders keep the outputs apart, since both runs write files of the same names.
    tempdir a, b;
    runresult ra = rundoc(a, plainpage, {"-d128"});
    runresult rb = rundoc(b, withdefs, {"-d128"});
    EXPECT_EQ(ra.exit_code, 0) << ra.describe();
    EXPECT_EQ(rb.exit_code, 0) << rb.describe();
    // With -d128 the console holds the font and pixel position of each string, so equal consoles
    // mean equal fonts and equal motion.
    EXPECT_EQ(rb.err, ra.err);
    // Equal consoles alone would also hold if neither run traced anything; this makes sure that
    // the text was set, and where.
    EXPECT_NE(rb.err.find(strtrace("AB", 300, 300)), std::string::npos) << rb.err;
    EXPECT_FALSE(b.exists("doc.err"));
    EXPECT_TRUE(a.read("doc.tvk") == b.read("doc.tvk")) << "outputs differ";
}

// ---- characters and strings --------------------------------------------------

TEST(PageInterp, CharacterCommandsUseTheLow8BitsOfTheCode) {
    struct {
        const char* what;
        pagefn body;
        // Expected traces by the low byte: 321 is 256 + 65, so it sets A; 0x010041 and 0x7F000141
        // both end in 0x41, again 65; -191 is 0xFFFFFF41 in 32 bits, also 65. The other cases show
        // how codes are printed, as octal for 200 and 127 and as itself for the space.
        std::string trace;
    } cases[] = {
        {"set2 321", [](dvibuilder& b) { b.set(2, 321); }, chartrace("A", 65, 300, 300)},
        {"put2 321", [](dvibuilder& b) { b.put(2, 321); }, chartrace("A", 65, 300, 300)},
        {"set3 0x010041", [](dvibuilder& b) { b.set(3, 0x010041); }, chartrace("A", 65, 300, 300)},
        {"set4 0x7F000141", [](dvibuilder& b) { b.set(4, 0x7F000141); }, chartrace("A", 65, 300, 300)},
        {"put4 -191", [](dvibuilder& b) { b.put(4, -191); }, chartrace("A", 65, 300, 300)},
        {"set1 200", [](dvibuilder& b) { b.set(1, 200); }, chartrace("\\310", 200, 300, 300)},
        {"set1 32", [](dvibuilder& b) { b.set(1, 32); }, chartrace(" ", 32, 300, 300)},
        {"set1 127", [](dvibuilder& b) { b.set(1, 127); }, chartrace("\\177", 127, 300, 300)},
    };
    for (const auto& c : cases) {
        tempdir dir;
        runresult r = rundoc(dir,
                             onepage({1},
                                     [&](dvibuilder& b) {
                                         b.font(0);
                                         c.body(b);
                                     }),
                             {"-d128"});
        EXPECT_EQ(r.exit_code, 0) << c.what << r.describe();
        // Between the page's opening and its closing bracket there must be this trace alone, so a
        // character cannot be set twice or be accompanied by a warning.
        EXPECT_NE(r.err.find("[1{1}" + c.trace + "]  [OK]\r\n"), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(count(r.err, "setchar("), 1u) << c.what;
    }
}

TEST(PageInterp, RunsOfSetCharGoToSetstrInPiecesOf57) {
    // The ten letters repeat, so the character at index 57 is H. The rest of 60 characters after a
    // full piece is therefore HIJ, and the rest of 58 is H.
    const std::string sixty = "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ";
    const std::string first57 = sixty.substr(0, 57);
    struct {
        const char* what;
        pagefn body;
        // The strings expected in order. A character set by set1 is traced as setchar and does not
        // appear here, so AB, set1 C, D gives AB and D.
        std::vector<std::string> texts;
        std::string last;  // the full trace of the last string, when its position is known
    } cases[] = {
        {"60 characters", [&](dvibuilder& b) { b.text(sixty); }, {first57, "HIJ"}, ""},
        {"58 characters", [&](dvibuilder& b) { b.text(sixty.substr(0, 58)); }, {first57, "H"}, ""},
        {"57 characters", [&](dvibuilder& b) { b.text(first57); }, {first57}, strtrace(first57, 300, 300)},
        // The command after a full run of 57 is the interpreter's: a large
        // move down sets vv afresh (10pt = 41.5 pixels).
        {"57 characters and a move down",
         [&](dvibuilder& b) { b.text(first57).push().down(pt(10)).text("B").pop().text("C"); },
         {first57, "B", "C"},
         ""},
        {"a nop splits a run", [](dvibuilder& b) { b.text("AB").nop().text("CD"); }, {"AB", "CD"}, ""},
        {"a set1 splits a run", [](dvibuilder& b) { b.text("AB").set(1, 'C').text("D"); }, {"AB", "D"}, ""},
    };
    for (const auto& c : cases) {
        tempdir dir;
        runresult r = rundoc(dir,
                             onepage({1},
                                     [&](dvibuilder& b) {
                                         b.font(0);
                                         c.body(b);
                                     }),
                             {"-d128"});
        EXPECT_EQ(r.exit_code, 0) << c.what << r.describe();
        std::vector<std::string> seen;
        // Collects the text of each setstr trace in order. The 8 skips the characters of the
        // opening up to and including the quote, and the text is taken up to the quote that stands
        // before the position.
        for (std::size_t at = r.err.find("setstr(\""); at != std::string::npos; at = r.err.find("setstr(\"", at + 1)) {
            const std::size_t end = r.err.find("\") (hh,vv)", at);
            seen.push_back(r.err.substr(at + 8, end - at - 8));
        }
        EXPECT_EQ(seen, c.texts) << c.what;
        // An empty string is found in any text, so the check would pass without meaning; cases
        // whose positions depend on glyph widths leave it empty.
        if (!c.last.empty()) {
            EXPECT_NE(r.err.find(c.last), std::string::npos) << c.what << r.err;
        }
    }
    // The B of the fourth case stands 42 pixels lower.
    tempdir dir;
    // The 10pt move is 655360 units, above the 546130 where vertical moves become large, so vv is
    // set from the exact position: 41.51 pixels from 300 is 341.51, rounded to 342.
    runresult r =
        rundoc(dir, onepage({1}, [&](dvibuilder& b) { b.font(0).text(first57).down(pt(10)).text("B"); }), {"-d128"});
    const std::size_t b = r.err.find("setstr(\"B\")");
    ASSERT_NE(b, std::string::npos) << r.err;
    const std::string line = r.err.substr(b, r.err.find("\r\n", b) - b);
    // Only vv and the font are compared. The horizontal position depends on the widths of the 57
    // characters before the B.
    EXPECT_TRUE(endswith(line, ",342) font name <cmr10>")) << line;
}

// ---- motion ----------------------------------------------------------------

// 23527 DVI units are 1.4902 pixels with TeX's unit; cmr10 at 10pt has a
// fontspace of 655360 / 6 = 109226 units, and vertical moves are small
// below 5 times that, 546130.
constexpr std::int32_t px149 = 23527;

TEST(PageInterp, MotionTracesShowThePixelPosition) {
    auto repeat = [](int n, const pagefn& f) {
        // Both are captured by value, so the returned function stays usable after the arguments of
        // repeat(), often temporaries, are gone.
        return [n, f](dvibuilder& b) {
            for (int i = 0; i < n; ++i) f(b);
        };
    };
    // 1.49 pixels rounds to 1, so each such move loses about half a pixel. The cases below count
    // on this loss to tell a sum of rounded moves from the exact position.
    const pagefn small_right = [](dvibuilder& b) { b.right(px149); };
    const pagefn small_down = [](dvibuilder& b) { b.down(px149); };
    // Two rules account for the numbers. A small move adds its own rounded pixels to the position,
    // which is then held within 2 pixels of the rounded exact one. A large move drops the
    // accumulated error and takes the rounded exact position. Most cases start from 300, one inch
    // at 300 dpi, unless a switch says otherwise.
    struct {
        const char* what;
        std::vector<std::string> sw;
        pagefn body;  // ends before a put of 'A', whose trace is checked
        int hh, vv;
        // The font current when the final A is put; cases that select another one name it.
        std::string font = "cmr10";
    } cases[] = {
        {"start of the page", {}, [](dvibuilder& b) { b.font(0); }, 300, 300},
        {"offsets", {"-x0.5in", "-y2in"}, [](dvibuilder& b) { b.font(0); }, 150, 600},
        {"offsets in cm and negative", {"-x1cm", "-y-1in"}, [](dvibuilder& b) { b.font(0); }, 118, -300},
        // The run magnification scales positions, not the offsets: 12.67 * 1.2 = 15.2.
        {"run magnification", {"-m1"}, [](dvibuilder& b) { b.font(0).right(200000); }, 315, 300},
        {"offsets truncate toward zero", {"-x-1cm", "-y0.999in"}, [](dvibuilder& b) { b.font(0); }, -118, 299},
        // Pixel positions are 32 bits wide: 30000 + 2906 does not wrap
        // round to -32630.
        {"pixel positions pass 16 bits",
         {"-x100in"},
         [](dvibuilder& b) { b.font(0).right(pt(300)).right(pt(400)); },
         30000 + 2906,
         300},
        {"offsets move every position",
         {"-x2in", "-y0in"},
         [&](dvibuilder& b) { b.font(0).right(200000).down(600000); },
         600 + 13,
         38},
        {"three small moves add rounded pixels",
         {},
         [&](dvibuilder& b) {
             // Exactly 4.47 pixels would be 304, but three times 1 gives 303. The gap of 1 is
             // within the limit and stays.
             b.font(0);
             repeat(3, small_right)(b);
         },
         303,
         300},
        {"twenty small moves drift by at most 2",
         {},
         [&](dvibuilder& b) {
             // The exact distance is 29.80 pixels, so 330. The rounded moves alone would give 320,
             // and the limit holds the position at 328.
             b.font(0);
             repeat(20, small_right)(b);
         },
         328,
         300},
        {"five small moves are within 2",
         {},
         [&](dvibuilder& b) {
             // The exact 7.45 pixels give 307 and the rounded moves 305: a gap of exactly 2, which
             // is still allowed.
             b.font(0);
             repeat(5, small_right)(b);
         },
         305,
         300},
        {"the sixth small move is pulled up",
         {},
         [&](dvibuilder& b) {
             // The exact 8.94 pixels give 309 and the rounded moves 306. The gap of 3 is one too
             // many, so the position becomes 307.
             b.font(0);
             repeat(6, small_right)(b);
         },
         307,
         300},
        {"a move just below fontspace is small",
         {},
         [&](dvibuilder& b) {
             // The last move is 6.92 pixels, rounded to 7 and added to 303. The exact position,
             // 11.39 pixels, would be 311, which is what the next case gets for one unit more.
             b.font(0);
             repeat(3, small_right)(b);
             b.right(109225);
         },
         310,
         300},
        {"a move of fontspace is large",
         {},
         [&](dvibuilder& b) {
             b.font(0);
             repeat(3, small_right)(b);
             b.right(109226);
         },
         311,
         300},
        {"a large left move too",
         {},
         [&](dvibuilder& b) {
             // The two large moves cancel out, but the first has already replaced 303 by the exact
             // position. The result is the rounded 4.47, so 304 and not 303.
             b.font(0);
             repeat(3, small_right)(b);
             b.right(109226).right(-109226);
         },
         304,
         300},
        {"small moves before any font are exact",
         {},
         [&](dvibuilder& b) {
             // With no font selected there is no fontspace to call a move small, so the exact 4.47
             // pixels are rounded to 304. The font must come after the moves for this.
             repeat(3, small_right)(b);
             b.font(0);
         },
         304,
         300},
        {"small left moves truncate toward zero",
         {},
         [&](dvibuilder& b) {
             // Adding a half and cutting toward zero turns -1.49 into 0, so the moves themselves
             // change nothing. The exact -4.47 becomes -3 in the same way, so 297, and the limit
             // of 2 pulls the position from 300 to 299.
             b.font(0);
             repeat(3, [](dvibuilder& d) { d.right(-px149); })(b);
         },
         299,
         300},
        {"three small moves down",
         {},
         [&](dvibuilder& b) {
             b.font(0);
             repeat(3, small_down)(b);
         },
         300,
         303},
        {"a move down just below 5 fontspaces is small",
         {},
         [&](dvibuilder& b) {
             // 546129 units are 34.59 pixels, rounded to 35 and added to 303. The exact sum of
             // 39.06 would be 339, the result of the next case, whose move is one unit longer.
             b.font(0);
             repeat(3, small_down)(b);
             b.down(546129);
         },
         300,
         338},
        {"a move down of 5 fontspaces is large",
         {},
         [&](dvibuilder& b) {
             b.font(0);
             repeat(3, small_down)(b);
             b.down(546130);
         },
         300,
         339},
        {"w0 before any w moves by 0", {}, [](dvibuilder& b) { b.font(0).w0(); }, 300, 300},
        {"x0 before any x moves by 0", {}, [](dvibuilder& b) { b.font(0).x0(); }, 300, 300},
        {"y0 before any y moves by 0", {}, [](dvibuilder& b) { b.font(0).y0(); }, 300, 300},
        {"z0 before any z moves by 0", {}, [](dvibuilder& b) { b.font(0).z0(); }, 300, 300},
        {"w then w0", {}, [](dvibuilder& b) { b.font(0).w(pt(3)).w0(); }, 325, 300},
        {"w then x0", {}, [](dvibuilder& b) { b.font(0).w(pt(3)).x0(); }, 312, 300},
        {"x then x0 then w0", {}, [](dvibuilder& b) { b.font(0).x(pt(3)).x0().w0(); }, 325, 300},
        {"y then y0 (small)", {}, [](dvibuilder& b) { b.font(0).y(pt(3)).y0(); }, 300, 324},
        {"z then y0", {}, [](dvibuilder& b) { b.font(0).z(pt(3)).y0(); }, 300, 312},
        {"registers of the previous page are gone",
         {"-b"},
         [](dvibuilder& b) {
             // The body closes page 1 and opens page 2 itself, so the final A lands on page 2. The
             // four registers are set on page 1 and used on page 2 without being set there; -b
             // makes sure that page 1 is read first.
             b.font(0).w(pt(3)).x(pt(3)).y(pt(3)).z(pt(3)).eop().bop({2}).font(0).w0().x0().y0().z0();
         },
         300,
         300},
        {"pop restores w", {}, [](dvibuilder& b) { b.font(0).push().w(pt(3)).pop().w0(); }, 300, 300},
        {"pop restores the pixel position as it was",
         {},
         [&](dvibuilder& b) {
             // The position is 303 when pushed, while the exact one would round to 304. Getting
             // 303 back shows that the pixel position is saved with the rest and not worked out
             // again on the pop.
             b.font(0);
             repeat(3, small_right)(b);
             b.push().right(pt(20)).down(pt(20)).pop();
         },
         303,
         300},
        {"pop keeps the font", {}, [](dvibuilder& b) { b.font(0).push().font(1).pop(); }, 300, 300, "cmbx10"},
        {"fnt_num_63", {}, [](dvibuilder& b) { b.font(0).fnt_num(63); }, 300, 300, "cmsl10"},
        {"fnt1 200 reads an unsigned number", {}, [](dvibuilder& b) { b.font(0).fnt(1, 200); }, 300, 300, "cmti10"},
        {"fnt3 70000", {}, [](dvibuilder& b) { b.font(0).fnt(3, 70000); }, 300, 300, "cmtt10"},
        {"fnt4 70000", {}, [](dvibuilder& b) { b.font(0).fnt(4, 70000); }, 300, 300, "cmtt10"},
        {"right3 reads a signed distance",
         {},
         [](dvibuilder& b) { b.font(0).right(4, pt(10)).right(3, -pt(5)); },
         321,
         300},
        {"down2 reads a signed distance",
         {},
         [](dvibuilder& b) { b.font(0).down(4, pt(10)).down(2, -pt(0.4)); },
         300,
         341},
        {"w3 reads a signed distance", {}, [](dvibuilder& b) { b.font(0).right(pt(10)).w(3, -pt(5)).w0(); }, 300, 300},
        {"z4 reads a signed distance", {}, [](dvibuilder& b) { b.font(0).down(pt(20)).z(4, -pt(10)); }, 300, 342},
        // A rule advances by its width rounded up: 12.45 pixels make 13.
        {"set_rule advances", {}, [](dvibuilder& b) { b.font(0).rule(pt(1), pt(3)); }, 313, 300},
        {"set_rule without height still advances", {}, [](dvibuilder& b) { b.font(0).rule(0, pt(3)); }, 313, 300},
        {"put_rule does not move", {}, [](dvibuilder& b) { b.font(0).put_rule(pt(1), pt(3)); }, 300, 300},
        {"rule before any font", {}, [](dvibuilder& b) { b.rule(pt(1), pt(3)).font(0); }, 313, 300},
        {"rules drift by at most 2",
         {},
         [&](dvibuilder& b) {
             // Five widths of 13 would make 65. The exact 62.27 pixels round to 62, and the limit
             // holds the position at 64.
             b.font(0);
             repeat(5, [](dvibuilder& d) { d.rule(pt(1), pt(3)); })(b);
         },
         364,
         300},
    };
    for (const auto& c : cases) {
        tempdir dir;
        std::vector<std::string> sw = c.sw;
        sw.push_back("-d128");
        runresult r = rundoc(dir,
                             onepage({1},
                                     [&](dvibuilder& b) {
                                         c.body(b);
                                         // A put leaves the position alone and is traced where it
                                         // stands, so its trace shows just what the case's
                                         // commands led to.
                                         b.put_char('A');
                                     }),
                             sw);
        EXPECT_EQ(r.exit_code, 0) << c.what << r.describe();
        // Only the last trace counts, since the body may set things of its own before the final A.
        EXPECT_EQ(lastchartrace(r.err), chartrace("A", 65, c.hh, c.vv, c.font)) << c.what;
    }
}

TEST(PageInterp, CharactersAdvanceWithTheDriftLimit) {
    // put does not move; set moves by the character's width, so a put after
    // a set shows where the set left the position, and two sets of A make
    // the same step as one set and a move of A's width.
    tempdir dir;
    runresult r = rundoc(
        dir, onepage({1}, [](dvibuilder& b) { b.font(0).put_char('A').put_char('A').set(1, 'A').put_char('A'); }),
        {"-d128"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    const std::string a300 = chartrace("A", 65, 300, 300);
    // Three equal traces in a row: the two puts do not move, and the set1 is traced at its own
    // position before it advances.
    EXPECT_NE(r.err.find(a300 + a300 + a300), std::string::npos) << r.err;
    // A of cmr10 is 7.5 points wide: 31 pixels at 300 dpi (the glyph's dx).
    EXPECT_EQ(lastchartrace(r.err), chartrace("A", 65, 331, 300));
}

// ---- the read window -------------------------------------------------------

// The page loop takes commands straight from the DVI file's read window (64
// KiB), and hands each that the window does not hold whole, or that reads
// the stream itself, to the reader of the stream. A page of a repeated
// pattern of every kind of command and operand width, over 64 KiB long, is
// printed with 0 to P-1 nops before it (P the pattern's length), so that
// the window's end falls at every byte of the pattern once: every page must
// come out as the one without nops does, and so must the console.
TEST(PageInterp, CommandsAcrossTheReadWindowsEndAtEveryOffset) {
    const std::string sixty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";
    // Each repetition must leave the state the next one expects. The pop takes back the position
    // and the registers, and since it keeps the font, font 0 is selected again by fnt1 beforehand.
    // Only the last move of 0.3pt adds up from one repetition to the next.
    auto pattern = [&](dvibuilder& b) {
        b.push().w(3, pt(3.33)).text("Ab").w0().x(2, 1234).text("cde").x0();
        b.right(1, -7).right(2, 3000).right(3, pt(2)).right(4, pt(-1.5)).text(sixty);
        b.down(1, 5).down(2, -300).down(3, pt(1)).down(4, pt(0.5)).text("f");
        b.y(1, -3).y0().y(2, 700).y(3, pt(0.2)).y(4, pt(-0.1)).y0().text("g");
        b.z(1, 9).z0().z(2, -800).z(3, pt(-0.3)).z(4, pt(0.4)).z0().text("h");
        b.rule(pt(0.4), pt(3)).put_rule(pt(1), pt(2)).fnt_num(1).text("X").fnt(1, 0).text("y");
        // The nop, the two character commands and the \special are there so that the window's end
        // also falls on and inside commands of these kinds.
        b.nop().set(1, 'q').put(1, 'r').xxx("ps: newpath").pop().down(3, pt(0.3));
    };
    dvibuilder one;
    pattern(one);
    // The length is measured on a builder that holds the pattern alone, so it follows any change
    // to the pattern.
    const int period = (int)one.size();
    auto doc = [&](int nops) {
        dvibuilder b;
        b.pre();
        b.postamble_font(cmr10(0)).postamble_font({.k = 1, .name = "cmbx10"});
        b.bop({1});
        // A nop is one byte and prints nothing, so each one more moves the pattern a byte further
        // in the file and must change nothing in the output.
        for (int i = 0; i < nops; ++i) b.nop();
        b.font(0);
        // As many whole repetitions as fit into 70000 bytes, which passes the 65536 of one window
        // as long as the pattern stays well below 4 KB.
        for (int i = 0; i < 70000 / period; ++i) pattern(b);
        b.eop();
        return b.finish();
    };
    tempdir dir;
    runresult first = rundoc(dir, doc(0));
    ASSERT_EQ(first.exit_code, 0) << first.describe();
    const bytes expected = dir.read("doc.tvk");
    // Guards the comparisons below: a short output would mean that the page was not really
    // printed, and equal outputs would then prove little.
    ASSERT_GT(expected.size(), 100000u);
    for (int nops = 1; nops < period; ++nops) {
        runresult r = rundoc(dir, doc(nops));
        // An ASSERT, because the folder is used again: after a failed run doc.tvk could still be
        // the one of the run before, and the comparison would pass on it.
        ASSERT_EQ(r.exit_code, 0) << nops << " nops: " << r.describe();
        // The console must match too, since a command misread at the window's end may show as a
        // message while the output stays the same.
        EXPECT_EQ(r.err, first.err) << nops << " nops";
        EXPECT_TRUE(dir.read("doc.tvk") == expected) << nops << " nops";
    }
}

}  // namespace
