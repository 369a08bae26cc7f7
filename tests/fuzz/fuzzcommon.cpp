// The shared part of the fuzz harnesses; see fuzzcommon.h.
#include "fuzzcommon.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/platform.h"
#include "driver/run.h"

#ifndef TAVREK_SOURCE_DIR
#error "TAVREK_SOURCE_DIR must name the source tree"
#endif

namespace tavrek::fuzz {

int lastexit = -1;
std::string outputpath;

namespace {

std::string made;  // the folder, once made

void removework() {
    if (made.empty()) return;
    if (getenv("TAVREK_FUZZ_KEEP")) {
        fprintf(stderr, "tavrek fuzz harness: keeping %s\n", made.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
}

[[noreturn]] void die(const std::string& what) {
    fprintf(stderr, "tavrek fuzz harness: %s\n", what.c_str());
    abort();
}

}  // namespace

const std::string& workdir() {
    if (!made.empty()) return made;
    std::string base = "/dev/shm";
    struct stat st;
    if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(base.c_str(), W_OK) != 0) {
        const char* t = getenv("TMPDIR");
        base = t && *t ? t : "/tmp";
    }
    // What earlier harness processes left when they ended without running
    // their exit handlers (a crash, a timeout, an abort): folders whose pid
    // is no longer alive.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("tvkfuzz-", 0) != 0) continue;
        const long pid = strtol(n.c_str() + 8, nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(e.path(), ec);
    }
    // Short, since the program limits its directory settings to 63
    // characters; the pid in the name tells whose folder it is.
    std::string tmpl = base + "/tvkfuzz-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) die("mkdtemp " + tmpl + ": " + strerror(errno));
    made = tmpl + "/";
    atexit(removework);
    return made;
}

void writefile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) die("cannot write " + path + ": " + strerror(errno));
    if (size && fwrite(data, 1, size, f) != size) die("write failed: " + path);
    if (fclose(f) != 0) die("write failed: " + path);
}

void writefile(const std::string& path, const test::bytes& b) { writefile(path, b.data(), b.size()); }

void writefile(const std::string& path, const std::string& text) {
    writefile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void copyfile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) die("cannot read " + from);
    writefile(to, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void makedirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) die("cannot make " + path + ": " + ec.message());
}

std::string fixture(const std::string& name) { return std::string(TAVREK_SOURCE_DIR) + "/tests/fixtures/" + name; }
std::string sourceprolog() { return std::string(TAVREK_SOURCE_DIR) + "/share/tavrek.ps"; }

void setenvironment(const std::string& texfonts, const std::string& texinputs, const std::string& fontlist) {
    setenv("TEXFONTS", texfonts.c_str(), 1);
    setenv("TEXINPUTS", texinputs.c_str(), 1);
    setenv("FONTLIST", fontlist.c_str(), 1);
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    unsetenv("DVIHELP");
}

void putprolog(const std::string& dir) {
    const char* which = getenv("TAVREK_FUZZ_PROLOG");
    if (which && strcmp(which, "full") == 0) {
        copyfile(sourceprolog(), dir + "tavrek.ps");
        return;
    }
    writefile(dir + "tavrek.ps",
              std::string("%!PS stand-in prolog of the fuzz harnesses\n"
                          "/TeXdict 20 dict def   % a comment after code\n"
                          "TeXdict begin\n"
                          "\t/bdf {bind def} bind def\f\r\n"
                          "/NF {pop} bdf /SF {pop pop} bdf /D {pop pop} bdf /BOJ {} bdf /EOJ {} bdf\n"
                          "/BOP {} bdf /EOP {pop} bdf /S {pop pop pop} bdf /T {pop pop} bdf /M {pop pop} bdf\n"
                          "/B {pop pop} bdf /Q {pop pop} bdf\n"
                          "/long [") +
                  std::string(120, 'x') + " ] def\nend\n% the end");
}

// The output of one input is held to a megabyte, ten times that of the
// largest fixture. A valid font can ask for much more (256 glyphs of the
// largest box are over 400 MB of hex, from a few bytes of PK run counts
// each), and writing that takes seconds with the sanitizers, which would hide
// real slowness among inputs that are only big. Past the limit a write fails
// as on a full disk and the run ends with the program's full-disk message;
// SIGXFSZ, which would kill the process instead, is ignored.
constexpr rlim_t outputlimit = 1 << 20;

int run(const std::vector<std::string>& args) {
    static const bool limited = [] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl;
        if (getrlimit(RLIMIT_FSIZE, &rl) != 0) die(std::string("getrlimit: ") + strerror(errno));
        if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > outputlimit) {
            rl.rlim_cur = outputlimit;
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) die(std::string("setrlimit: ") + strerror(errno));
        }
        return true;
    }();
    (void)limited;
    static FILE* devnull = [] {
        if (getenv("TAVREK_FUZZ_CONSOLE")) return stderr;
        FILE* f = fopen("/dev/null", "w");
        if (!f) die("cannot open /dev/null");
        return f;
    }();
    pconsole = devnull;
    std::vector<std::string> words{"tavrek"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    lastexit = runmain(static_cast<int>(words.size()), argv.data());
    // runmain clears what the run before left at its start; clearing it at
    // the end as well gives back within the same input every block the run
    // took (the text buffer, the font records, the substitution file), so
    // libFuzzer's leak check only looks into inputs that really leak.
    resetrun();
    return lastexit;
}

}  // namespace tavrek::fuzz
