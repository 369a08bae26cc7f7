// The files of a run, end to end: an input is never overwritten by the
// run's own output or log; a write that fails anywhere ends the run; only
// regular files are read; names with DOS folders are created beside their
// DVI file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drivework.h"

namespace tavrek::test {
namespace {

const std::string fullmsg = "Output error -- disk storage probably full";

// A document whose one font is nowhere: one warning while the postamble is
// read, so that the log is created.
bytes missingfont() {
    return one_page({{.name = "nosuch"}}, [](dvibuilder&) {});
}

// ---- an input is never destroyed -------------------------------------------

struct selfcase {
    const char* what;
    std::vector<std::string> args;  // the DVI names on the command line
    const char* dvi;                // a DVI file
    const char* link;               // a second name of it, or null
    bool hard;                      // the second name is a hard link
    const char* other;              // a second DVI file, or null
    bool warn;                      // the first document makes a warning
    const char* message;            // the fatal message after "FATAL--"
};

TEST(inputkept, TheOutputAndTheLogNeverOverwriteADviFile) {
    const selfcase cases[] = {
        {"a DVI file named like its output",
         {"x.tvk"},
         "x.tvk",
         nullptr,
         false,
         nullptr,
         false,
         "dviinit(): " TAVREK_BIN ": output file [x.tvk] is the DVI file itself"},
        {"the output name a hard link to the DVI file",
         {"a"},
         "a.dvi",
         "a.tvk",
         true,
         nullptr,
         false,
         "dviinit(): " TAVREK_BIN ": output file [a.tvk] is the DVI file itself"},
        {"the output name a symbolic link to the DVI file",
         {"a"},
         "a.dvi",
         "a.tvk",
         false,
         nullptr,
         false,
         "dviinit(): " TAVREK_BIN ": output file [a.tvk] is the DVI file itself"},
        {"the output name a DVI file later on the command line",
         {"a", "a.tvk"},
         "a.dvi",
         nullptr,
         false,
         "a.tvk",
         false,
         "dviinit(): " TAVREK_BIN ": output file [a.tvk] is a DVI file of the command line"},
        {"a DVI file named like its log, with a warning",
         {"x.err"},
         "x.err",
         nullptr,
         false,
         nullptr,
         true,
         "Cannot open log file [x.err]"},
        {"the log name a hard link to the DVI file",
         {"a"},
         "a.dvi",
         "a.err",
         true,
         nullptr,
         true,
         "Cannot open log file [a.err]"},
        {"the log name a DVI file later on the command line",
         {"a", "a.err"},
         "a.dvi",
         nullptr,
         false,
         "a.err",
         true,
         "Cannot open log file [a.err]"},
    };
    for (const selfcase& c : cases) {
        workspace ws;
        const bytes dvi = c.warn ? missingfont() : one_page({}, [](dvibuilder&) {});
        const bytes other = one_page({}, [](dvibuilder& b) { b.xxx("the other file"); });
        ws.put(c.dvi, dvi);
        if (c.link && c.hard) fs::create_hard_link(ws.dir / c.dvi, ws.dir / c.link);
        if (c.link && !c.hard) fs::create_symlink(c.dvi, ws.dir / c.link);
        if (c.other) ws.put(c.other, other);
        std::vector<std::string> args(c.args.begin(), c.args.end() - 1);
        runresult r = ws.run_file(c.args.back(), args);
        EXPECT_TRUE(r.exited(1)) << c.what << ": " << r.describe();
        EXPECT_TRUE(has(r.err, std::string(": FATAL--") + c.message + "\r\n")) << c.what;
        EXPECT_EQ(ws.dir.read(c.dvi), dvi) << c.what << ": the DVI file was changed";
        if (c.other) {
            EXPECT_EQ(ws.dir.read(c.other), other) << c.what << ": the second DVI file was changed";
        }
    }
}

// ---- a failed write is a failure ----------------------------------------------

// The long LaTeX document, its fonts and the prolog in a scratch folder.
struct longdoc {
    tempdir dir{"tavrek-longdoc"};
    std::map<std::string, std::string> env = {{"TEXFONTS", TAVREK_FIXTURES "/fonts/"},
                                              {"TEXINPUTS", TAVREK_SOURCE_DIR "/share/"},
                                              {"SOURCE_DATE_EPOCH", "0"}};
    longdoc() { fs::copy_file(fs::path(TAVREK_FIXTURES) / "long.dvi", dir / "long.dvi"); }
    std::string good() {
        runresult r = run_tavrek({"long"}, env, dir.str());
        EXPECT_TRUE(r.exited(0)) << r.describe();
        return dir.read_text("long.tvk");
    }
};

// The names in a folder, sorted.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// The environment that preloads the stand-in for a failing write or close.
std::map<std::string, std::string> flakyenv(std::map<std::string, std::string> env) {
    env["LD_PRELOAD"] = TAVREK_FLAKYWRITE;
    // The stand-in loads before the sanitizers' runtime, which must be told
    // that this is intended.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    return env;
}

// One write of the output fails (EIO, once; every write before and after it
// succeeds): the pages it held are missing, and the run must not end with
// [OK] and exit 0. The output of the run before is kept byte for byte, and
// nothing of the failed one is left. The output goes to the file in blocks of 64 KiB, and the
// first page at its end: the 34 pages (250 KB) take 5 writes, the first
// page's end (the prolog with it), 3 more blocks and the final flush.
// A failure in any but the last ends the run at the end of the page it
// happened in; one in the last, the final flush, ends it there.
TEST(failedwrite, OneFailedWriteInTheMiddleEndsTheRun) {
    longdoc d;
    const std::string good = d.good();
    struct {
        int failing;
        const char* who;
    } cases[] = {
        {1, "endpage():  "}, {2, "endpage():  "}, {3, "endpage():  "}, {4, "endpage():  "}, {5, "dviterm(): "}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> env = flakyenv(d.env);
        env["FLAKY_WRITE"] = std::to_string(c.failing);
        runresult r = run_tavrek({"long"}, env, d.dir.str());
        EXPECT_TRUE(r.exited(1)) << "write " << c.failing << ": " << r.describe();
        EXPECT_TRUE(has(r.err, std::string("FATAL--") + c.who + fullmsg + "\r\n")) << "write " << c.failing << r.err;
        EXPECT_TRUE(has(r.err, "[Output file [long.tvk] not completed: the earlier long.tvk is kept as it was]\r\n"))
            << r.err;
        EXPECT_TRUE(lacks(r.err, "[OK]")) << "write " << c.failing;
        EXPECT_EQ(d.dir.read_text("long.tvk"), good) << "write " << c.failing;
        EXPECT_EQ(names(d.dir.path()), (std::vector<std::string>{"long.dvi", "long.err", "long.tvk"}));
        fs::remove(d.dir / "long.err");
    }
}

// A file size limit makes the write that crosses it fail (and, unless the
// signal is ignored, kills the process with SIGXFSZ): it is a full disk.
TEST(failedwrite, FileSizeLimitIsAFullDisk) {
    longdoc d;
    runoptions o;
    o.env = d.env;
    o.cwd = d.dir.str();
    // 64 KiB, in the 1 KiB blocks of bash's ulimit: a quarter of the output.
    runresult r = run_program("/bin/bash", {"-c", "ulimit -f 64 && exec \"$0\" \"$@\"", TAVREK_BIN, "long"}, o);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, fullmsg + "\r\n")) << r.err;
}

// A warning that cannot be written to the log ends the run like any failed
// write (the log's first write fails).
TEST(failedwrite, LogThatCannotBeWrittenEndsTheRun) {
    workspace ws;
    std::map<std::string, std::string> env = flakyenv({});
    env["FLAKY_NAME"] = ".err";
    env["FLAKY_WRITE"] = "1";
    runresult r = ws.run(missingfont(), {}, env);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "FATAL--warnmsg():  " + fullmsg + "\r\n")) << r.err;
    EXPECT_FALSE(ws.dir.exists("a.tvk"));
}

// A log whose close fails (the last of its bytes lost, as a network disk
// reports at the close) fails the run like the output's: exit 1, the
// message on the console, and the log of the run before kept as it was.
TEST(failedwrite, LogWhoseCloseFailsFailsTheRun) {
    workspace ws;
    std::map<std::string, std::string> env = flakyenv({});
    env["FLAKY_NAME"] = ".err";
    env["FLAKY_CLOSE"] = "1";
    for (bool earlier : {false, true}) {
        if (earlier) ws.put("a.err", std::string("yesterday's log\r\n"));
        runresult r = ws.run(missingfont(), {}, env);
        EXPECT_TRUE(r.exited(1)) << r.describe();
        EXPECT_TRUE(has(r.err, "FATAL--finishrun():  " + fullmsg + "\r\n")) << r.err;
        EXPECT_TRUE(has(r.err, earlier ? "[Log file [a.err] not completed: the earlier a.err is kept as it was]\r\n"
                                       : "[Log file [a.err] not completed and not written]\r\n"))
            << r.err;
        EXPECT_EQ(ws.dir.exists("a.err"), earlier);
        if (earlier) {
            EXPECT_EQ(ws.log(), "yesterday's log\r\n");
        }
        // The output was complete and is in its place.
        EXPECT_TRUE(endswith(ws.tvk(), "\004"));
    }
}

// A link or a pipe under the output's or the log's name is replaced by the
// file, never written through: the file the link points to is untouched,
// and the run does not wait for a reader of the pipe.
TEST(failedwrite, LinksAndPipesUnderTheOutputsNamesAreReplaced) {
    for (const char* name : {"a.tvk", "a.err"}) {
        for (const char* kind : {"symlink", "hardlink", "fifo"}) {
            workspace ws;
            const std::string what = std::string(name) + " as a " + kind;
            const std::string precious = "a font file\n";
            ws.put("precious.pk", precious);
            const fs::path at = ws.dir / name;
            if (std::string(kind) == "symlink") fs::create_symlink("precious.pk", at);
            if (std::string(kind) == "hardlink") fs::create_hard_link(ws.dir / "precious.pk", at);
            if (std::string(kind) == "fifo") {
                ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
            }
            runresult r = ws.run(missingfont());
            EXPECT_TRUE(r.exited(0)) << what << ": " << r.describe();
            EXPECT_EQ(ws.dir.read_text("precious.pk"), precious) << what;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << what;
            EXPECT_EQ(fs::hard_link_count(at), 1u) << what;
            EXPECT_TRUE(endswith(ws.tvk(), "\004")) << what;
            EXPECT_TRUE(has(ws.log(), "Font file [nosuch [mag 1500]] could not be opened")) << what;
        }
    }
}

// A console that has gone away (standard error into a pipe whose reader has
// ended, as with "tavrek long 2>&1 | head -2") neither kills the run nor
// cuts the output short: the translation completes, the console lines are
// dropped.
TEST(failedwrite, AConsoleThatIsGoneDoesNotStopTheRun) {
    longdoc d;
    const std::string good = d.good();
    fs::remove(d.dir / "long.tvk");
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);  // nobody reads the console
    std::vector<std::string> envs;
    for (const auto& [k, v] : d.env) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = TAVREK_BIN, name = "long";
    char* argv[] = {prog.data(), name.data(), nullptr};
    const std::string cwd = d.dir.str();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (chdir(cwd.c_str()) != 0 || dup2(p[1], 2) < 0) _exit(126);
        execve(prog.c_str(), argv, envp.data());
        _exit(127);
    }
    close(p[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(d.dir.exists("long.tvk"));
    if (d.dir.exists("long.tvk")) {
        EXPECT_EQ(d.dir.read_text("long.tvk"), good);
    }
}

// ---- a run that is stopped leaves the earlier output ------------------------

// The program converting the long document with every character traced
// (-d128), its console into a pipe of 4 KiB that is read up to `marker` and
// then no more: the program soon blocks on its console, at that point of
// the run, and is sent `sig` there. Returns the status of its end and what
// the console held.
struct stopped {
    int status = 0;
    std::string console;
};
stopped stopat(const longdoc& d, const std::string& marker, int sig, const std::function<void()>& instead = {}) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    fcntl(p[0], F_SETPIPE_SZ, 4096);
    std::vector<std::string> envs;
    for (const auto& [k, v] : d.env) envs.push_back(k + "=" + v);
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
        if (const char* v = std::getenv(keep)) envs.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = TAVREK_BIN, trace = "-d128", name = "long";
    char* argv[] = {prog.data(), trace.data(), name.data(), nullptr};
    const std::string cwd = d.dir.str();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (chdir(cwd.c_str()) != 0 || dup2(p[1], 2) < 0 || dup2(null, 1) < 0 || dup2(null, 0) < 0) _exit(126);
        execve(prog.c_str(), argv, envp.data());
        _exit(127);
    }
    close(p[1]);
    stopped s;
    char buf[512];
    while (s.console.find(marker) == std::string::npos) {
        ssize_t k = read(p[0], buf, sizeof buf);
        if (k <= 0) break;
        s.console.append(buf, (size_t)k);
    }
    usleep(20000);  // on to where the full console stops it
    if (instead)
        instead();
    else
        kill(pid, sig);
    ssize_t k;
    while ((k = read(p[0], buf, sizeof buf)) > 0) s.console.append(buf, (size_t)k);
    close(p[0]);
    waitpid(pid, &s.status, 0);
    return s;
}

// A run stopped by SIGINT, SIGTERM or SIGHUP anywhere (in the header, on the
// first page, in the middle, on the last pages) leaves the output of the
// run before byte for byte and no part of its own, says which file was
// kept, and ends by the signal, as a shell that runs it expects.
TEST(stoppedrun, ASignalAnywhereLeavesTheEarlierOutputAsItWas) {
    longdoc d;
    const std::string good = d.good();
    const std::vector<std::string> before = names(d.dir.path());
    const struct {
        const char* marker;
        int sig;
    } points[] = {
        {"[Output on file long.tvk]", SIGTERM},
        {"[34{", SIGINT},
        {"[30{", SIGHUP},
        {"[17{", SIGTERM},
        {"[5{", SIGINT},
        {"[2{", SIGHUP},
        {"[1{", SIGTERM},
    };
    for (const auto& c : points) {
        const stopped s = stopat(d, c.marker, c.sig);
        const std::string what = std::string(c.marker) + " " + strsignal(c.sig);
        EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == c.sig) << what << ": status " << s.status;
        EXPECT_TRUE(lacks(s.console, "[OK]")) << what;
        EXPECT_TRUE(has(s.console,
                        "\r\n[Output file [long.tvk] not completed: the earlier long.tvk is kept as it "
                        "was]\r\n"))
            << what;
        EXPECT_EQ(d.dir.read_text("long.tvk"), good) << what;
        EXPECT_EQ(names(d.dir.path()), before) << what;
    }
}

// The output's folder removed in the middle of the run (with the DVI file
// and the earlier output in it): the output cannot take its name, and the
// run says so and fails instead of ending with [OK].
TEST(stoppedrun, AFolderRemovedInTheMiddleFailsTheRun) {
    longdoc d;
    d.good();
    const stopped s = stopat(d, "[17{", 0, [&] { fs::remove_all(d.dir.path()); });
    EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 1) << "status " << s.status;
    EXPECT_TRUE(lacks(s.console, "[OK]"));
    EXPECT_TRUE(has(s.console, "FATAL--dviterm(): " TAVREK_BIN
                               ": can't put the output in place as [long.tvk]: No such file or directory\r\n"))
        << s.console.substr(s.console.size() > 600 ? s.console.size() - 600 : 0);
    EXPECT_TRUE(has(s.console, "[Output file [long.tvk] not completed and not written]\r\n"));
}

// ---- only regular files are read -----------------------------------------------

// What stands where the program looks for a file.
enum class thing { folder, empty, fifo };

void place(const workspace& ws, const std::string& rel, thing t) {
    const fs::path p = ws.dir / rel;
    fs::remove(p);
    fs::create_directories(p.parent_path());
    if (t == thing::folder) fs::create_directories(p);
    if (t == thing::empty) ws.put(rel, std::string());
    if (t == thing::fifo) {
        ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
    }
}

// A folder, an empty file or a pipe named like the private prolog is passed
// over like a missing one: the prolog on TEXINPUTS is copied, and the output
// is the same as with no private prolog at all.
TEST(regularfiles, APrologThatIsNotARegularFileWithContentIsMissing) {
    workspace ws;
    fs::remove(ws.dir / "tavrek.ps");
    const std::map<std::string, std::string> env = {{"TEXINPUTS", TAVREK_SOURCE_DIR "/share/"}};
    const bytes dvi = one_page({}, [](dvibuilder&) {});
    ASSERT_TRUE(ws.run(dvi, {}, env).exited(0));
    const std::string expected = ws.tvk();
    ASSERT_TRUE(has(expected, "/TeXdict"));
    for (thing t : {thing::folder, thing::empty, thing::fifo}) {
        place(ws, "tavrek.ps", t);
        runresult r = ws.run(dvi, {}, env);
        EXPECT_TRUE(r.exited(0)) << int(t) << ": " << r.describe();
        EXPECT_TRUE(lacks(r.err, "[Using private PostScript definition file")) << int(t);
        EXPECT_EQ(ws.tvk(), expected) << int(t);
    }
    // With no other prolog, such a file is the missing prolog's fatal error.
    place(ws, "tavrek.ps", thing::empty);
    runresult r = ws.run(dvi);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(has(r.err, "FATAL--cppsfile():  Cannot open PostScript definition file [nowhere/tavrek.ps]"));
}

// A pipe or a folder where a font file, the substitution file or the DVI
// file is looked for is a file that does not open: the run neither waits
// for a writer nor takes a folder for a damaged font.
TEST(regularfiles, PipesAndFoldersAreFilesThatDoNotOpen) {
    const std::string missing = "Font file [cmr10 [mag 1500]] could not be opened; 0 font files are open";
    struct rcase {
        const char* what;
        const char* rel;
        thing t;
        int exit;
        const char* expect;
    } cases[] = {
        {"a pipe as the font file", "fonts/300/cmr10.pk", thing::fifo, 0, missing.c_str()},
        {"a folder as the font file", "fonts/300/cmr10.pk", thing::folder, 0, missing.c_str()},
        {"a pipe as the substitution file", "a.sub", thing::fifo, 0, missing.c_str()},
        {"a pipe as the DVI file", "a.dvi", thing::fifo, 1, "FATAL--dviinit(): " TAVREK_BIN ": can't open [a.dvi]"},
    };
    for (const rcase& c : cases) {
        workspace ws;
        ws.put("a.dvi", one_page({{.name = "cmr10"}}, [](dvibuilder& b) { b.text("A"); }));
        place(ws, c.rel, c.t);
        runresult r = ws.run_file("a.dvi");
        EXPECT_TRUE(r.exited(c.exit)) << c.what << ": " << r.describe();
        EXPECT_TRUE(has(r.err, c.expect)) << c.what;
    }
}

// A file of /proc that reports a size (0) and then reads on without end is
// read only up to that size: the inclusion finds no bounding box.
TEST(regularfiles, AProcFileIsReadUpToItsReportedSize) {
    workspace ws;
    runresult r = ws.run(one_page({}, [](dvibuilder& b) { b.xxx("include /proc/self/pagemap"); }));
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(has(r.err, "Could not find PostScript %%BoundingBox command needed to position plot on page"));
}

// ---- names with DOS folders ------------------------------------------------------

// The DVI file d:\work.old\paper is found as d:/work.old/paper.dvi; its
// output and its log go beside it through the same mapping, not into files
// of the current folder named with backslashes. The console shows the names
// as written.
TEST(dosfolders, OutputAndLogGoBesideTheDviFile) {
    workspace ws;
    ws.put("d:/work.old/paper.dvi", missingfont());
    runresult r = ws.run_file("d:\\work.old\\paper");
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_TRUE(has(r.err, "[Output on file d:\\work.old\\paper.tvk]\r\n"));
    EXPECT_TRUE(has(r.err, "[Log file [d:\\work.old\\paper.err] created]\r\n"));
    EXPECT_TRUE(ws.dir.exists("d:/work.old/paper.tvk"));
    EXPECT_TRUE(ws.dir.exists("d:/work.old/paper.err"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(ws.dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d:", "fonts", "tavrek.ps"}));
}

}  // namespace
}  // namespace tavrek::test
