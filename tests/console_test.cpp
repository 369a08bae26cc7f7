// The console written in blocks: its text reaches standard error whole and
// in order, before what a child process or the standard output writes
// after it, by a page's end once a tenth of a second has passed, and from
// the signal handler when a signal ends the process. The buffered console
// replaces the process's standard error, so each case runs in a process
// of its own (forked), with its standard error on a file of the test's.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/platform.h"
#include "base/texmf.h"
#include "endtoend.h"

namespace tavrek::test {

namespace {

// Runs `body` in a forked process whose standard error is the file
// `path`, also open there as descriptor 7; the status of its end.
int forked(const std::string& path, const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (fd < 0 || dup2(fd, 2) < 0 || dup2(fd, 7) < 0) _exit(126);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

off_t filesize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

// A signal that ends the run writes what the console still held, then the
// note of the output it removed: a line, and a text longer than the buffer.
TEST(console, ASignalWritesTheWaitingTextBeforeItsNote) {
    tempdir dir;
    const std::string console = dir.str() + "/console", out = dir.str() + "/out.tvk";
    const std::string line = "[1\r\n\t[\\special{include fig.ps}] \r\n";
    std::string longer;
    for (int i = 0; longer.size() < 10000; ++i) longer += "[" + std::to_string(i) + "] ";
    for (const std::string& text : {line, longer}) {
        const int status = forked(console, [&] {
            pconsolebuffer();
            psignals();
            pfile* f = pfnew(out.c_str(), "wb", "Output file");
            if (!f) _exit(125);
            conputs(text.c_str());
            kill(getpid(), SIGTERM);
            _exit(124);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        EXPECT_EQ(dir.read_text("console"), text + "\r\n[Output file [" + out + "] not completed and not written]\r\n");
        EXPECT_FALSE(dir.exists("out.tvk"));
    }
}

// The lines written before a child process starts come before what the
// child writes to the same file, and the lines after it after.
TEST(console, AChildProcessWritesAfterTheLinesBeforeIt) {
    tempdir dir;
    const std::string console = dir.str() + "/console";
    const int status = forked(console, [&] {
        pconsolebuffer();
        conputs("[making font cmr10 at 329 dpi]\r\n");
        std::string said;
        if (texrun({"/bin/sh", "-c", "printf 'from the child\\r\\n' >&7"}, said) != 0) _exit(125);
        conputs("[1] ");
        conflush();
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(dir.read_text("console"), "[making font cmr10 at 329 dpi]\r\nfrom the child\r\n[1] ");
}

// At a page's end the console is written out only when it was last written
// out a tenth of a second ago or more; the end of the process writes the
// rest. The child reports what it found through its exit code.
TEST(console, APageEndWritesTheTextOnlyATenthOfASecondAfterTheLast) {
    tempdir dir;
    const std::string console = dir.str() + "/console";
    const int status = forked(console, [&] {
        pconsolebuffer();
        conflush();
        conputs("[1] ");
        conpace();
        if (filesize(console) != 0) _exit(1);  // just written out: it waits
        usleep(150000);
        conpace();
        if (filesize(console) != 4) _exit(2);  // a page later than a tenth of a second
        conputs("[2] ");
        conpace();
        if (filesize(console) != 4) _exit(3);
        conputs("[3] ");
        exit(0);  // the end of the process writes the rest
    });
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
    EXPECT_EQ(dir.read_text("console"), "[1] [2] [3] ");
}

// Where the console and the standard output are one file, the font
// listing follows the warnings the console gave while the fonts were read,
// as a console written line by line has it.
TEST(console, TheFontListingFollowsTheWarningsBeforeIt) {
    tempdir dir;
    dir.write("a.dvi", missingfontdoc());
    runoptions o;
    o.env = fontenv();
    o.cwd = dir.str();
    const runresult r = run_program("/bin/sh", {"-c", "exec \"$0\" -q --fonts a.dvi 2>&1", TAVREK_BIN}, o);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    const size_t warning = r.out.find("Font file [nosuch [mag 1500]] could not be opened");
    const size_t listing = r.out.find("dvi\ta.dvi\t");
    ASSERT_NE(warning, std::string::npos) << r.out;
    ASSERT_NE(listing, std::string::npos) << r.out;
    EXPECT_LT(warning, listing) << r.out;
}

}  // namespace tavrek::test
