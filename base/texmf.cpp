// The TeX installation's file search through libkpathsea, set up at its
// first use. Without the library (TAVREK_KPATHSEA undefined) every search
// here finds nothing.
#include "base/texmf.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "base/resolution.h"

#ifdef TAVREK_KPATHSEA
extern "C" {
#include <kpathsea/kpathsea.h>
}
#endif

namespace tavrek {

// The Metafont mode of the run's resolution when none is named: the common
// printers' modes at 300, 600 and 1200 dpi; at any other resolution the
// user names the mode (TAVREKMODE), and without it the 300-dpi one is used.
static const char* defaultmode() {
    switch (resolution) {
        case 600: return "ljfour";
        case 1200: return "ljfzzz";
        default: return "cx";
    }
}

extern "C" char** environ;

int texrun(const std::vector<std::string>& argv, std::string& said) {
    said.clear();
    int fd[2];
    if (pipe(fd) != 0) return -1;
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    posix_spawn_file_actions_addopen(&acts, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acts, fd[1], 1);
    posix_spawn_file_actions_adddup2(&acts, fd[1], 2);
    posix_spawn_file_actions_addclose(&acts, fd[0]);
    posix_spawn_file_actions_addclose(&acts, fd[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    conflush();
    fflush(nullptr);
    pid_t pid;
    int err = posix_spawn(&pid, args[0], &acts, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&acts);
    close(fd[1]);
    if (err != 0) {
        close(fd[0]);
        return -1;
    }
    char buf[4096];
    ssize_t k;
    while ((k = read(fd[0], buf, sizeof buf)) > 0 || (k < 0 && errno == EINTR))
        if (k > 0 && said.size() < 65536) said.append(buf, (size_t)k);
    close(fd[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#ifdef TAVREK_KPATHSEA

// The library keeps what it has read (texmf.cnf, ls-R, the paths it has
// expanded) for the life of the process and frees little of what it builds
// on the way; a build with the leak checker leaves the library's own
// allocations to it.
#if defined(__SANITIZE_ADDRESS__)
#define TAVREK_LEAKCHECK
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREK_LEAKCHECK
#endif
#endif
#ifdef TAVREK_LEAKCHECK
// (The count of what was left is not printed: the console stays the
// program's own.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libkpathsea.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

bool texmfhere() { return true; }

namespace {

bool ready = false;
std::string mode;

// A string kpathsea made for the caller, as a std::string, freed.
std::string taken(char* s) {
    std::string r = s ? s : "";
    free(s);
    return r;
}

// TEXINPUTS is both this program's prolog folder and TeX's input path. The
// library takes it for the path of figures when TEXPICTS is not set, and a
// value with no empty element, as a folder prefix for this program is,
// would then stand for the installation's whole path: such a value gets the
// installation's path after it (the empty element at its end), in TEXPICTS.
void picturepath() {
    const char* in = penv("TEXINPUTS");
    if (!in || penv("TEXPICTS")) return;
    std::string v = in;
    bool empty = v.empty() || v.front() == ':' || v.back() == ':' || v.find("::") != std::string::npos;
    if (!empty) setenv("TEXPICTS", (v + ":").c_str(), 1);
}

// The search reads texmf.cnf and ls-R only now, the first time a file is
// looked for, so that a run whose fonts all lie under TEXFONTS never reads
// them. The program name makes texmf.cnf's settings with ".tavrek" apply;
// the prefix gives TAVREKFONTS (PK and GF path), TAVREKSIZES (fallback
// resolutions) and TAVREKMAKEPK (the maker) their meaning. Making is off
// except inside texmakepk, and the maker's chatter goes nowhere: the run
// says itself which font it makes.
void setup() {
    if (ready) return;
    ready = true;
    picturepath();
    // The library finds the installation's files relative to the program's
    // own file too (SELFAUTOLOC): it is given the file that runs, which
    // exists whatever name this program or a test of it has.
    char self[PATHCAP + 1];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    kpse_set_program_name(n > 0 ? self : "tavrek", "tavrek");
    char* m = kpse_var_value("TAVREKMODE");
    mode = m && *m ? m : defaultmode();
    free(m);
    kpse_init_prog("TAVREK", (unsigned)resolution, mode.c_str(), nullptr);
    kpse_make_tex_discard_errors = true;
    kpse_set_program_enabled(kpse_pk_format, false, kpse_src_compile);
}

}  // namespace

std::string texfind(const char* name, texkind kind) {
    if (!*name) return "";
    setup();
    if (kind == TEXVF) return taken(kpse_find_file(name, kpse_vf_format, false));
    // A header file that is not one of the installation's PostScript
    // headers (a .ps file among a package's TeX files, say) is looked for
    // like a figure, in TeX's input trees.
    std::string found;
    if (kind == TEXHEADER) found = taken(kpse_find_file(name, kpse_tex_ps_header_format, true));
    if (found.empty()) found = taken(kpse_find_file(name, kpse_pict_format, true));
    return found;
}

glyphhow texglyph(const char* name, int dpi, bool gf, std::string& path, int& founddpi) {
    setup();
    kpse_glyph_file_type g{};
    path = taken(kpse_find_glyph(name, (unsigned)dpi, gf ? kpse_gf_format : kpse_pk_format, &g));
    if (path.empty()) return GLYPHNONE;
    founddpi = (int)g.dpi;
    return g.source == kpse_glyph_source_normal || g.source == kpse_glyph_source_alias ? GLYPHFOUND : GLYPHOTHERSIZE;
}

std::string texmakepk(const char* name, int dpi) {
    setup();
    // Without HOME the installation's per-user tree is a folder named
    // relative to the current one (./.texlive*/texmf-var), and the maker
    // would leave it in the document's folder: the shared cache
    // (VARTEXFONTS) is asked for instead.
    if (texvar("TEXMFVAR")[0] != '/' && !penv("MT_FEATURES")) setenv("MT_FEATURES", "appendonlydir:varfonts", 1);
    kpse_set_program_enabled(kpse_pk_format, true, kpse_src_compile);
    kpse_glyph_file_type g{};
    std::string path = taken(kpse_find_glyph(name, (unsigned)dpi, kpse_pk_format, &g));
    kpse_set_program_enabled(kpse_pk_format, false, kpse_src_compile);
    if (path.empty() || g.source != kpse_glyph_source_maketex) return "";
    return path;
}

std::string texmode() {
    setup();
    return mode;
}

std::string texvar(const char* name) {
    setup();
    return taken(kpse_var_value(name));
}

#else

bool texmfhere() { return false; }
// Without the library a header file is asked of the TeX tools' search
// program, as a child process.
std::string texfind(const char* name, texkind kind) { return kind == TEXHEADER ? ptexfind(name) : ""; }
glyphhow texglyph(const char*, int, bool, std::string&, int&) { return GLYPHNONE; }
std::string texmakepk(const char*, int) { return ""; }
std::string texmode() { return defaultmode(); }
std::string texvar(const char*) { return ""; }

#endif

}  // namespace tavrek
