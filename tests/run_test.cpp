// Run control, diagnostics and the log file, end to end: the console of a
// whole run, the names and places of the output and log files, when the log
// is created and what it holds, and how a fatal error ends the run.
#include <gtest/gtest.h>

#include <filesystem>

#include "endtoend.h"

namespace fs = std::filesystem;
using namespace tavrek::test;

namespace {

const fs::path fixtures = TAVREK_FIXTURES;

// Tests below count on this document having three pages, with the counters 1, 2.5 and 3, and on
// its raising no warning, since a warning would create a log beside the output.
bytes plaindvi() { return read_file(fixtures / "plain.dvi"); }

// ---- the console of a run ----------------------------------------------

TEST(RunControl, NoArgumentsPrintsTheUsageAndNothingElse) {
    // The scratch folder starts empty and is the run's current directory, so anything found in it
    // afterwards was made by the run.
    tempdir dir;
    runresult r = run_tavrek({}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, usage());
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(listing(dir.path()).empty());
}

TEST(RunControl, DviFileThatCannotBeOpenedIsFatalOnTheConsoleOnly) {
    // The extension .dvi is added only if the last part of the path has no dot. paper.x therefore
    // stays as it is, while work.old/paper still becomes work.old/paper.dvi, because the dot of a
    // folder does not count.
    struct {
        const char* arg;
        const char* dviname;
    } cases[] = {{"paper", "paper.dvi"},
                 {"paper.x", "paper.x"},
                 {"sub/paper", "sub/paper.dvi"},
                 {"work.old/paper", "work.old/paper.dvi"}};
    for (const auto& c : cases) {
        tempdir dir;
        // Both folders are there in every case, so the expected listing is the same for all four,
        // and what is missing is the file and not its folder.
        fs::create_directories(dir / "sub");
        fs::create_directories(dir / "work.old");
        runresult r = run_tavrek({c.arg}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 1) << c.arg;
        // The counters are [0] because no page has begun. Comparing the whole console also shows
        // that no note of a log file is printed.
        EXPECT_EQ(r.err, banner + fatalconsole("dviinit(): " + prog + ": can't open [" + c.dviname +
                                                   "]: No such file or directory",
                                               "0"))
            << c.arg;
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"sub", "work.old"})) << c.arg;
        EXPECT_TRUE(listing(dir / "sub").empty()) << c.arg;
    }
}

TEST(RunControl, ProgramNameIsTheFirstWordAsInvoked) {
    tempdir dir;
    // The link gives the program a second name. Its messages must show the word it was called by,
    // ./tvk with its path, and not the target of the link.
    fs::create_symlink(TAVREK_BIN, dir / "tvk");
    runresult none = run_program("./tvk", {}, {.env = fontenv(), .cwd = dir.str()});
    EXPECT_TRUE(none.exited(1)) << none.describe();
    EXPECT_NE(none.err.find("\r\nUsage: ./tvk {-a} {-b} "), std::string::npos) << none.err;
    // -d16 traces each attempt to open a file, so the failed open shows up ahead of the fatal
    // lines that it causes.
    runresult r = run_program("./tvk", {"-d16", "paper"}, {.env = fontenv(), .cwd = dir.str()});
    EXPECT_TRUE(r.exited(1)) << r.describe();
    // The text is spelled out here because fatalconsole() is not told a program name. The name
    // comes twice: before FATAL, and again inside the message of dviinit().
    EXPECT_EQ(r.err, banner + "%Open [paper.dvi] mode [rb]--[FAILED]\r\n" +
                         "\r\n./tvk: FATAL--dviinit(): ./tvk: can't open [paper.dvi]: No such file or directory\r\n"
                         "Current TeX page counters: [0]\r\n\r\n");
}

TEST(RunControl, ConsoleOfAWholeRun) {
    const std::string header = fileheader("plain.dvi", "plain.tvk", 3);
    // Pages go out last to first unless -b is given. The number before the brace is the page's
    // place in the file and the braces hold its TeX counters, so the second page, with counters 2
    // and 5, reads [2{2.5}].
    const std::string backward = "[3{3}] [2{2.5}] [1{1}]  [OK]\r\n";
    const std::string forward = "[1{1}] [2{2.5}] [3{3}]  [OK]\r\n";
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"plain.dvi"}, banner + header + backward},
        {{"plain"}, banner + header + backward},
        {{"-b", "plain.dvi"}, banner + header + forward},
        {{"plain.dvi", "-b"}, banner + header + forward},  // a switch after the name applies too
        {{"-q", "plain.dvi"}, ""},
        {{"plain.dvi", "-q"}, ""},
        {{"-q", "-b", "plain"}, ""},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("plain.dvi", plaindvi());
        runresult r = run_tavrek(c.args, fontenv(), dir.str());
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_code, 0) << what << r.describe();
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"plain.dvi", "plain.tvk"})) << what;
        const bytes out = dir.read("plain.tvk");
        // This has to be an ASSERT, because back() on an empty output is undefined. The last byte
        // must be 4, so an output that lost its end fails even when the console looks right.
        ASSERT_FALSE(out.empty()) << what;
        EXPECT_EQ(out.back(), 4) << what;
    }
}

TEST(RunControl, CommandLineOfSwitchesOnlyShowsTheBanner) {
    // Switches without a file are no error: the exit code is 0, whereas an empty command line
    // gives the usage and 1. In the quiet cases, -q and -Q, even the banner is absent.
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {{{"-b"}, banner}, {{"-c2", "-d24", "-x2in", "-o3:4"}, banner}, {{"-q"}, ""}, {{"-l", "-Q"}, ""}};
    for (const auto& c : cases) {
        tempdir dir;
        runresult r = run_tavrek(c.args, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(listing(dir.path()).empty());
    }
}

// ---- names and places of the files ---------------------------------------

TEST(RunControl, OutputNameFollowsTheDviName) {
    // Only the last extension gives way to .tvk, so sub/doc.v2.dvi becomes sub/doc.v2.tvk. A name
    // ending in a dot counts as having an extension: paper. is opened as it stands, without .dvi,
    // and still yields paper.tvk.
    struct {
        const char* file;  // written in the scratch folder
        const char* arg;   // given on the command line
        const char* dvi;   // reported input name
        const char* out;   // reported and written output name
    } cases[] = {
        {"paper.dvi", "paper", "paper.dvi", "paper.tvk"},
        {"paper.x", "paper.x", "paper.x", "paper.tvk"},
        {"paper.", "paper.", "paper.", "paper.tvk"},
        {"paper.dvi", "paper.dvi", "paper.dvi", "paper.tvk"},
        {"work.old/paper.dvi", "work.old/paper", "work.old/paper.dvi", "work.old/paper.tvk"},
        {"sub/doc.v2.dvi", "sub/doc.v2.dvi", "sub/doc.v2.dvi", "sub/doc.v2.tvk"},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write(c.file, cleandoc());
        runresult r = run_tavrek({c.arg}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << c.arg << r.describe();
        EXPECT_EQ(r.err, banner + fileheader(c.dvi, c.out, 1) + "[1{1}]  [OK]\r\n") << c.arg;
        // Stops the test before the read below, since a file that is missing or empty has no last
        // byte to look at.
        ASSERT_TRUE(dir.exists(c.out)) << c.arg;
        EXPECT_EQ(dir.read(c.out).back(), 4) << c.arg;
    }
}

TEST(RunControl, DviFileInASubdirectoryGetsItsOutputAndLogThere) {
    tempdir dir;
    dir.write("sub/doc.dvi", missingfontdoc());
    runresult r = run_tavrek({"sub/doc"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The order matters here: the two file names first, then the note that the log was created,
    // then the warning. Its counters are 0 because the missing font is reported before a page has
    // begun.
    EXPECT_NE(r.err.find(fileheader("sub/doc.dvi", "sub/doc.tvk", 1) + "[Log file [sub/doc.err] created]\r\n" +
                         warnrecord(missingfontwarning, "0")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(listing(dir / "sub"), (std::vector<std::string>{"doc.dvi", "doc.err", "doc.tvk"}));
    // The log holds the bare warning record. The note that the log was created belongs to the
    // console and must not get into the file.
    EXPECT_EQ(dir.read_text("sub/doc.err"), warnrecord(missingfontwarning, "0"));
}

TEST(RunControl, OutputThatCannotBeCreatedBesideTheDviFileGoesToTheCurrentDirectory) {
    tempdir dir;
    dir.write("sub/doc.dvi", missingfontdoc());
    fs::create_directories(dir / "sub/doc.tvk");  // fopen "wb" fails on a directory
    runresult r = run_tavrek({"-d8", "-d16", "sub/doc"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The output is tried beside the DVI file first and then under its bare name in the current
    // directory. The header must report the name that was opened in the end, doc.tvk, and not the
    // one first tried.
    const std::string opens =
        "%Open [sub/doc.dvi] mode [rb]--[OK]\r\n"
        "%Open [sub/doc.tvk] mode [wb]--[FAILED]\r\n"
        "%Open [doc.tvk] mode [wb]--[OK]\r\n"
        "[Input from DVI file sub/doc.dvi]\r\n[Output on file doc.tvk]\r\n";
    EXPECT_NE(r.err.find(opens), std::string::npos) << r.err;
    // The log goes where the output went and not where the DVI file is: with the output at doc.tvk
    // it is doc.err in the current directory, though the input is sub/doc.dvi.
    EXPECT_NE(r.err.find("%Open [doc.err] mode [w+]--[OK]\r\n[Log file [doc.err] created]\r\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"doc.err", "doc.tvk", "sub"}));
    EXPECT_EQ(listing(dir / "sub"), (std::vector<std::string>{"doc.dvi", "doc.tvk"}));
    EXPECT_TRUE(fs::is_directory(dir / "sub/doc.tvk"));
    EXPECT_EQ(dir.read("doc.tvk").back(), 4);
    EXPECT_EQ(dir.read_text("doc.err"), warnrecord(missingfontwarning, "0"));
}

TEST(RunControl, OutputThatCannotBeCreatedAnywhereIsFatalWithTheSecondName) {
    // If the DVI file is already in the current directory, the first and the second name are the
    // same. The second case therefore expects two failed opens of doc.tvk, and one directory is
    // enough to block both.
    struct {
        const char* dvi;  // the DVI file, with the output name taken by a directory
        const char* arg;
        std::vector<std::string> blocked;
        std::string traces;  // of -d16
    } cases[] = {
        {"sub/doc.dvi",
         "sub/doc",
         {"sub/doc.tvk", "doc.tvk"},
         "%Open [sub/doc.tvk] mode [wb]--[FAILED]\r\n%Open [doc.tvk] mode [wb]--[FAILED]\r\n"},
        {"doc.dvi",
         "doc",
         {"doc.tvk"},
         "%Open [doc.tvk] mode [wb]--[FAILED]\r\n%Open [doc.tvk] mode [wb]--[FAILED]\r\n"},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write(c.dvi, missingfontdoc());
        for (const auto& d : c.blocked) fs::create_directories(dir / d);
        runresult r = run_tavrek({"-d16", c.arg}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 1) << c.arg;
        // The log is named only once both files are open: console only.
        EXPECT_EQ(r.err, banner + c.traces +
                             fatalconsole("dviinit(): " + prog + ": can't open [doc.tvk]: Is a directory", "0"))
            << c.arg;
        // The document has a missing font and would normally cause a log. The run ends before that
        // warning is reached, so there must be no log in either place.
        EXPECT_FALSE(dir.exists("doc.err") || dir.exists("sub/doc.err")) << c.arg;
        for (const auto& d : c.blocked) EXPECT_TRUE(fs::is_directory(dir / d)) << c.arg;
    }
}

// ---- the log file ----------------------------------------------------------

TEST(RunControl, LogIsCreatedAtTheFirstWarningAndHoldsEveryWarning) {
    // One document gives two warnings at different times: the missing font before any page, and
    // the overlong special on the page with counters 7, 0 and 2. The expected log therefore
    // carries 0 in its first record and 7.0.2 in its second.
    dvibuilder b;
    b.pre();
    b.bop({7, 0, 2}).fontdef(nosuchfont()).font(0).xxx(std::string(longspecial, 'x')).eop();
    const std::string log = warnrecord(missingfontwarning, "0") + warnrecord(specialwarning(longspecial), "7.0.2");
    // -q takes away the banner, the header and the page progress, but not the warnings or the note
    // about the log. The log itself must be the same with and without it.
    for (bool quiet : {false, true}) {
        tempdir dir;
        dir.write("doc.dvi", b.finish());
        std::vector<std::string> args{"doc"};
        if (quiet) args.insert(args.begin(), "-q");
        runresult r = run_tavrek(args, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        // Created at the first warning, while the postamble is read.
        const std::string first = "[Log file [doc.err] created]\r\n" + warnrecord(missingfontwarning, "0");
        // The exact offset is checked, not just the presence of the text. With -q the note is the
        // very first output; otherwise it follows straight after the banner and the header, with
        // no page progress before it.
        EXPECT_EQ(r.err.find(first), quiet ? 0 : (banner + fileheader("doc.dvi", "doc.tvk", 1)).size()) << r.err;
        EXPECT_EQ(count(r.err, "[Log file"), 1u);
        // The progress text has no closing bracket yet, because this warning arrives while the
        // page is still being translated. With -q that prefix is absent and only the record itself
        // is looked for.
        EXPECT_NE(r.err.find((quiet ? "" : "[1{7.0.2}") + warnrecord(specialwarning(longspecial), "7.0.2")),
                  std::string::npos)
            << r.err;
        // The report of the \special that is not understood is console only.
        EXPECT_NE(r.err.find("command not understood]"), std::string::npos);
        EXPECT_EQ(dir.read_text("doc.err"), log) << "quiet " << quiet;
    }
}

TEST(RunControl, RunWithoutMessagesCreatesNoLogAndLeavesAnOldOneAlone) {
    for (bool old : {false, true}) {
        tempdir dir;
        dir.write("plain.dvi", plaindvi());
        // Opening the log with mode w+ would empty an existing file. If the old text survives, the
        // log was never opened during a run that had nothing to report.
        if (old) dir.write("plain.err", "an earlier run's log\n");
        runresult r = run_tavrek({"plain"}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.err.find("[Log file"), std::string::npos);
        if (old)
            EXPECT_EQ(dir.read_text("plain.err"), "an earlier run's log\n");
        else
            EXPECT_FALSE(dir.exists("plain.err"));
    }
}

TEST(RunControl, LogTakesTheNameOfTheFileOfTheFirstMessage) {
    // The first document gives no warning and the other two give one each. Their counters, 11 and
    // 22, tell the records apart in a shared log.
    const bytes quiet1 = numberedpages(1, 11), noisy1 = longspecialdoc({11}), noisy2 = longspecialdoc({22});
    struct {
        const char* what;
        bytes a, b;
        const char* logfile;
        const char* nolog;
        std::string log;
    } cases[] = {
        {"warning in the second only", quiet1, noisy2, "b.err", "a.err", warnrecord(specialwarning(longspecial), "22")},
        {"warnings in both", noisy1, noisy2, "a.err", "b.err",
         warnrecord(specialwarning(longspecial), "11") + warnrecord(specialwarning(longspecial), "22")},
        // The second file starts with cleared counters.
        {"postamble warning in the second", noisy1, missingfontdoc(), "a.err", "b.err",
         warnrecord(specialwarning(longspecial), "11") + warnrecord(missingfontwarning, "0")},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("a.dvi", c.a);
        dir.write("b.dvi", c.b);
        runresult r = run_tavrek({"a.dvi", "b.dvi"}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 0) << c.what << r.describe();
        EXPECT_EQ(dir.read_text(c.logfile), c.log) << c.what;
        EXPECT_FALSE(dir.exists(c.nolog)) << c.what;
        // There is one log for the whole command line. Once it is open, warnings from later files
        // are added to it under the first name, so a second note or a second .err file would be
        // wrong.
        EXPECT_EQ(count(r.err, "[Log file"), 1u) << c.what;
        EXPECT_NE(r.err.find(std::string("[Log file [") + c.logfile + "] created]"), std::string::npos) << c.what;
        EXPECT_TRUE(dir.exists("a.tvk") && dir.exists("b.tvk")) << c.what;
    }
}

// The console shows each warning as it comes and the fatal lines, with the
// note of the output left unfinished; then the log once more, without the
// fatal record the console has just shown: no message is printed twice.
TEST(RunControl, FatalErrorAfterWarningsEchoesTheWarningsOfTheLog) {
    // The page pops a stack onto which nothing was pushed, which is fatal in the middle of a page,
    // when the output b.tvk has already been started.
    dvibuilder underflow;
    underflow.pre();
    underflow.bop({22}).pop().eop();
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string fatal;
        std::string counters;
        // Empty if the run fails before an output is begun: gone.dvi cannot be opened, so there is
        // no unfinished output to speak of.
        std::string note;
    } cases[] = {
        {"fatal on a page of the second file",
         {"a.dvi", "b.dvi", "c.dvi"},
         "prtpage():  stack underflow",
         "22",
         notwritten("b.tvk")},
        {"second file missing",
         {"a.dvi", "gone.dvi", "c.dvi"},
         "dviinit(): " + prog + ": can't open [gone.dvi]: No such file or directory",
         "0",
         ""},
    };
    for (const auto& c : cases) {
        tempdir dir;
        // The first file completes with one warning, which opens the log as a.err. That gives the
        // later fatal error something to echo, and fixes the log's name for both cases.
        dir.write("a.dvi", longspecialdoc({11}));
        dir.write("b.dvi", underflow.finish());
        dir.write("c.dvi", cleandoc());
        runresult r = run_tavrek(c.args, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 1) << c.what;
        const std::string warning = warnrecord(specialwarning(longspecial), "11");
        const std::string fatal =
            c.note.empty() ? fatalrecord(c.fatal, c.counters) : fatalrecord(c.fatal, c.counters, c.note);
        // On disk the fatal record follows the warning. The echo on the console stops short of
        // that record, so the file and the echo differ by exactly this part.
        EXPECT_EQ(dir.read_text("a.err"), warning + fatal) << c.what;
        // The warning as it came, the fatal lines, then the warning once more.
        EXPECT_NE(r.err.find("[1{11}[Log file [a.err] created]\r\n" + warning), std::string::npos) << r.err;
        const std::string lines =
            c.note.empty() ? fatalconsole(c.fatal, c.counters) : fatalconsole(c.fatal, c.counters, c.note);
        // Checking the end of the console shows that nothing follows the echoed warning. A second
        // copy of the fatal lines there would fail here as well as in the count below.
        EXPECT_TRUE(endswith(r.err, lines + warning)) << c.what << "\n" << r.err;
        EXPECT_EQ(count(r.err, specialwarning(longspecial)), 2u) << c.what;
        EXPECT_EQ(count(r.err, "FATAL--"), 1u) << c.what;
        // The rest of the command line is not processed.
        EXPECT_EQ(r.err.find("c.dvi"), std::string::npos) << c.what;
        EXPECT_FALSE(dir.exists("c.tvk")) << c.what;
        EXPECT_FALSE(dir.exists("b.err") || dir.exists("gone.err")) << c.what;
    }
}

// A fatal error on the second page leaves no output cut short: without an
// earlier output there is none, and an earlier one stays byte for byte.
TEST(RunControl, FatalErrorLeavesTheEarlierOutputAsItWas) {
    tempdir dir;
    dvibuilder b;
    b.pre();
    // The first page is sound and the second pops an empty stack, so the error comes when one page
    // has already been translated.
    b.bop({1}).eop().bop({2}).pop().eop();
    dir.write("doc.dvi", b.finish());
    // -b is needed for this: in the default order the faulty last page would come first, and the
    // run would fail before any page was complete.
    runresult r = run_tavrek({"-b", "doc"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 1);
    // Eleven characters take in the whole first page and the start of the second: [1{1}] and a
    // space make 7, and [2{2 makes 4 more.
    EXPECT_EQ(progress(r.err).substr(0, 11), "[1{1}] [2{2");
    const std::string underflow = "prtpage():  stack underflow";
    EXPECT_NE(r.err.find(fatalconsole(underflow, "2", notwritten("doc.tvk"))), std::string::npos) << r.err;
    // The listing is exact, so neither doc.tvk nor a partial file under some other name may
    // remain. Only the input and the log are left.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"doc.dvi", "doc.err"}));
    const std::string yesterday = "%!\r\nyesterday's output\r\n";
    dir.write("doc.tvk", yesterday);
    // The same failure again, now with an output already in place. The note must change from not
    // written to kept, and the log of the first run is still in the folder.
    r = run_tavrek({"-b", "doc"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(fatalconsole(underflow, "2", keptas("doc.tvk"))), std::string::npos) << r.err;
    EXPECT_EQ(dir.read_text("doc.tvk"), yesterday);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"doc.dvi", "doc.err", "doc.tvk"}));
}

TEST(RunControl, WithoutTheLogWarningsKeepTheirCountersAndFatalErrorsEchoNothing) {
    dvibuilder b;
    b.pre();
    // A warning and then a fatal error on the same page. With a log the warning would be echoed
    // after the fatal lines; with -l there is no log to echo from.
    b.bop({5}).xxx(std::string(longspecial, 'x')).pop().eop();
    tempdir dir;
    dir.write("warn.dvi", longspecialdoc({5}));
    dir.write("fatal.dvi", b.finish());
    runresult w = run_tavrek({"-l", "warn"}, fontenv(), dir.str());
    EXPECT_EQ(w.exit_code, 0) << w.describe();
    EXPECT_NE(w.err.find("[1{5}" + warnrecord(specialwarning(longspecial), "5")), std::string::npos) << w.err;
    runresult f = run_tavrek({"fatal", "-l"}, fontenv(), dir.str());
    EXPECT_EQ(f.exit_code, 1);
    EXPECT_NE(f.err.find(warnrecord(specialwarning(longspecial), "5")), std::string::npos) << f.err;
    // The expected tail begins with the end of the warning and goes straight on to the fatal
    // lines, with nothing after them. This rules out an echo, and shows the warning keeps its
    // counters, 5, without a log.
    EXPECT_TRUE(endswith(f.err, "request ignored\r\nCurrent TeX page counters: [5]\r\n" +
                                    fatalconsole("prtpage():  stack underflow", "5", notwritten("fatal.tvk"))))
        << f.err;
    for (const runresult* r : {&w, &f}) EXPECT_EQ(r->err.find("[Log file"), std::string::npos);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"fatal.dvi", "warn.dvi", "warn.tvk"}));
}

TEST(RunControl, FatalSwitchBeforeAnyDviFileIsOnTheConsoleOnly) {
    // Two of the bad switches stand after the file name and still stop the run before the file is
    // touched, so all switches are read first. Only the FONTLIST case shows the banner: its switch
    // is accepted and fails later, before the DVI file is opened.
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-z", "plain.dvi"}, usage() + fatalconsole("option():  -z is not a legal switch", "0")},
        {{"plain.dvi", "-o5x"}, usage() + fatalconsole("option():  x is not a legal page number switch", "0")},
        // The font formats are ranked before the DVI file is opened.
        {{"-eFONTLIST=TFM", "plain.dvi"},
         banner + fatalconsole("dvifile():  FONTLIST does not define at least one of GF, PK, or PXL fonts", "0")},
        {{"plain.dvi", "-x2"},
         fatalconsole(
             "inch():  Unrecognized dimension string [2];\nexpected one of bp, cc, cm, dd, in, mm, pc, pt or sp\n",
             "0")},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("plain.dvi", plaindvi());
        runresult r = run_tavrek(c.args, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 1) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"plain.dvi"});
    }
}

TEST(RunControl, WarningFromASwitchIsNotLogged) {
    tempdir dir;
    dir.write("doc.dvi", numberedpages(2));
    runresult r = run_tavrek({"-m1606", "doc"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Offset 0 means that the warning comes even before the banner, while the switches are being
    // read. No DVI file has given the log a name at that point.
    EXPECT_EQ(r.err.find("\r\noption():  Requested magnification 1606 not available.\r\n\r\n  Magnification reset to "
                         "nearest legal value 1635 in family "),
              0u)
        << r.err;
    // Unlike the warnings raised within a file, this one has no line of counters.
    EXPECT_EQ(r.err.find("Current TeX page counters"), std::string::npos);
    // The header must show the magnification in use, 1635, and not the 1606 that was asked for.
    EXPECT_NE(r.err.find(fileheader("doc.dvi", "doc.tvk", 2, 1635)), std::string::npos) << r.err;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"doc.dvi", "doc.tvk"}));
}

TEST(RunControl, LogThatCannotBeCreated) {
    const std::string cannot = "Cannot open log file [doc.err]";
    // The second byte of a DVI file, after the opcode of the preamble, is its format number.
    // Changing it from 2 to 3 makes the file fatal at its very start, after the two file names are
    // printed but before the rest of the header.
    const std::string format3 = "dviinit(): DVI format = 3, can only process DVI format 2 files.";
    struct {
        const char* what;
        bytes file;
        std::string err;
    } cases[] = {
        // The warning becomes a fatal error, said once.
        {"at a warning", longspecialdoc({3}),
         banner + fileheader("doc.dvi", "doc.tvk", 1) + "[1{3}" + fatalconsole(cannot, "3", notwritten("doc.tvk"))},
        // The fatal error is reported on the console only.
        {"at a fatal error", patched(cleandoc(), 1, 3),
         banner + "[Input from DVI file doc.dvi]\r\n[Output on file doc.tvk]\r\n" + cannot + "\r\n" +
             fatalconsole(format3, "0", notwritten("doc.tvk"))},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("doc.dvi", c.file);
        // A directory under the log's name makes the open fail whatever the user's rights are;
        // file permissions would not stop a privileged user.
        fs::create_directories(dir / "doc.err");
        runresult r = run_tavrek({"doc"}, fontenv(), dir.str());
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(fs::is_directory(dir / "doc.err")) << c.what;
    }
}

TEST(RunControl, LaterDviFileThatCannotBeOpenedIsLoggedUnderTheNameBefore) {
    tempdir dir;
    // This file gives no message, so no log exists until the second name fails. By then a.dvi has
    // supplied a name, and the fatal error can be logged, unlike one for the first file on the
    // command line.
    dir.write("a.dvi", cleandoc());
    runresult r = run_tavrek({"a", "gone"}, fontenv(), dir.str());
    EXPECT_EQ(r.exit_code, 1);
    const std::string msg = "dviinit(): " + prog + ": can't open [gone.dvi]: No such file or directory";
    EXPECT_TRUE(endswith(r.err, "[1{1}]  [OK]\r\n[Log file [a.err] created]\r\n" + fatalconsole(msg, "0"))) << r.err;
    // The log holds the fatal record alone. With no warning before it there is nothing to echo,
    // which is why the console above ends with the fatal lines.
    EXPECT_EQ(dir.read_text("a.err"), fatalrecord(msg, "0"));
    EXPECT_FALSE(dir.exists("gone.err") || dir.exists("gone.tvk"));
}

}  // namespace
