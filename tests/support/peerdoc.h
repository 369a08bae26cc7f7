// Real documents next to the peer: LaTeX sources of tests/fixtures/tex made
// into DVI files in a scratch folder by Debian's LaTeX, their fonts made by
// Metafont through scripts/mkfonts (kept in the build folder's fontcache for
// the next run, one maker at a time), the peer dvips' PostScript of them
// with the same PK files, pages rendered in colour by Ghostscript at 300 dpi,
// and the pixel comparison that allows the drivers' placement differences.
//
//   peerdocs d("tavrek-mydoc");          // when peerdocs::missing() is ""
//   d.latex("mydoc.tex");  d.makefonts("mydoc");
//   auto want = d.peer("mydoc");  d.convert("mydoc", {"-q"});
//   auto got = d.render("mydoc.tvk");
//   EXPECT_EQ(unmatched(got[0], want[0], 3).str(), "");
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/runtavrek.h"

namespace tavrek::test {

// A suite's documents are made in its first test (prepareonce in its SetUp),
// not in SetUpTestSuite: after a failure in SetUpTestSuite GoogleTest skips
// the suite's tests, and ctest counts them skipped, not failed. prepareonce
// runs prepare the first time, where its failures are the first test's, and
// fails every test of the suite after it, in the same process, when it failed.
// False when the test is not to go on.
struct suiteprep {
    bool done = false;
    bool failed = false;
};
inline bool prepareonce(suiteprep& p, void (*prepare)()) {
    if (!p.done) {
        p.done = true;
        prepare();
        p.failed = ::testing::Test::HasFailure();
    }
    // A fatal failure, so that GoogleTest does not run the test's body.
    if (p.failed) [] { FAIL() << "the suite's documents could not be made (see its first test)"; }();
    return !p.failed;
}

// A page in colour, 3 bytes a pixel, rows from the top.
struct colourpage {
    int w = 0, h = 0;
    std::string rgb;
    const unsigned char* at(int x, int y) const { return (const unsigned char*)rgb.data() + 3 * ((size_t)y * w + x); }
};

inline colourpage read_ppm(const std::filesystem::path& p) {
    const pnmimage im = read_pnm(p);
    colourpage g;
    if (im.magic != "P6") return g;
    g.w = im.w;
    g.h = im.h;
    g.rgb = im.raster;
    g.rgb.resize((size_t)g.w * g.h * 3);
    return g;
}

// Two pixels of about the same colour: each channel within 40 of the other.
inline bool near(const unsigned char* a, const unsigned char* b) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > 40) return false;
    return true;
}

// The pixels of one page with no pixel of about their colour on another
// within a reach, and the box around them.
struct inkdiff {
    long pixels = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    std::string why;  // set when the pages cannot be compared at all
    // "" when there are none, else how many and where.
    std::string str() const {
        if (!why.empty()) return why;
        if (pixels == 0) return "";
        return std::to_string(pixels) + " pixels in " + std::to_string(x0) + "," + std::to_string(y0) + " .. " +
               std::to_string(x1) + "," + std::to_string(y1);
    }
};

inline inkdiff unmatched(const colourpage& a, const colourpage& b, int reach) {
    inkdiff d;
    if (a.w != b.w || a.h != b.h) {
        d.why = "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " + std::to_string(b.w) + "x" +
                std::to_string(b.h);
        return d;
    }
    d.x0 = a.w, d.y0 = a.h;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const unsigned char* p = a.at(x, y);
            if (near(p, b.at(x, y))) continue;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < a.w && v < a.h && near(p, b.at(u, v));
                }
            if (!found) {
                ++d.pixels;
                d.x0 = std::min(d.x0, x), d.y0 = std::min(d.y0, y), d.x1 = std::max(d.x1, x), d.y1 = std::max(d.y1, y);
            }
        }
    return d;
}

// The pixels of a page that are not about white.
inline long inked(const colourpage& a) {
    static const unsigned char white[3] = {255, 255, 255};
    long n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) n += !near(a.at(x, y), white);
    return n;
}

// A scratch folder of documents, with the prolog in it.
class peerdocs {
public:
    explicit peerdocs(const std::string& prefix) : dir(prefix) {
        std::filesystem::copy_file(std::filesystem::path(TAVREK_SOURCE_DIR) / "share" / "tavrek.ps", dir / "tavrek.ps");
    }

    // The tools the documents need that are not installed, or "".
    static std::string missing() {
        std::string m;
        for (const char* t : {"latex", "mf", "gftopk", "dvips", "gs"})
            if (find_in_path(t).empty()) m += std::string(t) + " ";
        return m;
    }
    // Where the tests keep what TeX and Metafont made, for the next run:
    // the folder TAVREK_TEST_CACHE names (scripts/test gives its two suites
    // one, so that the sanitizer build takes what the first build made),
    // else the build folder.
    static std::filesystem::path cachefolder() {
        const char* c = std::getenv("TAVREK_TEST_CACHE");
        return c && *c ? std::filesystem::path(c) : std::filesystem::path(TAVREK_BIN).parent_path();
    }
    static std::filesystem::path fontcache() { return cachefolder() / "fontcache"; }

    const tempdir& folder() const { return dir; }

    runresult run(const std::string& prog, const std::vector<std::string>& args,
                  std::map<std::string, std::string> env = {}) const {
        runoptions o;
        o.env = std::move(env);
        o.cwd = dir.str();
        o.timeout = std::chrono::milliseconds(300000);
        return run_program(prog, args, o);
    }

    // Copies tests/fixtures/tex/REL (a .tex file, or a folder of files) here
    // and runs latex on STEM.tex `passes` times (twice resolves references).
    void latex(const std::string& rel, const std::string& stem, int passes = 1) const {
        const std::filesystem::path from = std::filesystem::path(TAVREK_FIXTURES) / "tex" / rel;
        if (std::filesystem::is_directory(from)) {
            for (const auto& e : std::filesystem::directory_iterator(from))
                std::filesystem::copy_file(e.path(), dir / e.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
        } else {
            std::filesystem::copy_file(from, dir / from.filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        for (int i = 0; i < passes; ++i) {
            const runresult r = run(find_in_path("latex"), {"-interaction=nonstopmode", stem + ".tex"});
            EXPECT_TRUE(r.exited(0)) << stem << ".tex: " << r.describe() << r.out;
        }
    }

    // The fonts of STEM.dvi in the font cache, for tavrek run with the
    // switches (such as -m1) that mkfonts takes.
    void makefonts(const std::string& stem, const std::vector<std::string>& switches = {}) const {
        std::filesystem::create_directories(fontcache());
        const std::string mkfonts = std::string(TAVREK_SOURCE_DIR) + "/scripts/mkfonts";
        std::vector<std::string> args = switches;
        args.insert(args.end(), {fontcache().string(), stem + ".dvi"});
        // mkfonts asks the program under test which fonts the file needs.
        const std::map<std::string, std::string> env{{"TAVREK", TAVREK_BIN}};
        runresult r;
        if (find_in_path("flock").empty()) {
            r = run(mkfonts, args, env);
        } else {  // several test programs may make fonts at once: one at a time
            args.insert(args.begin(), {(fontcache() / ".lock").string(), mkfonts});
            r = run(find_in_path("flock"), args, env);
        }
        EXPECT_TRUE(r.exited(0)) << "mkfonts " << stem << ".dvi: " << r.describe();
    }

    // The peer's pages of STEM.dvi, made with the dvips switches; the peer
    // reads the cache's PK files under the names it looks for, and no font
    // map, so that it takes no outline fonts instead.
    std::vector<colourpage> peer(const std::string& stem, const std::vector<std::string>& switches = {}) const {
        const std::filesystem::path peerfonts = dir / "peerfonts";
        std::filesystem::remove_all(peerfonts);
        std::filesystem::create_directories(peerfonts);
        for (const auto& res : std::filesystem::directory_iterator(fontcache()))
            if (res.is_directory())
                for (const auto& e : std::filesystem::directory_iterator(res.path()))
                    if (e.path().extension() == ".pk")
                        std::filesystem::create_symlink(e.path(), peerfonts / (e.path().stem().string() + "." +
                                                                               res.path().filename().string() + "pk"));
        std::ofstream(dir / "none.map").close();
        std::vector<std::string> args = {"-q", "-D", "300", "-M", "-u", (dir / "none.map").string()};
        args.insert(args.end(), switches.begin(), switches.end());
        std::string out = "peer-" + stem;
        for (const auto& s : switches) out += s;
        out += ".ps";
        args.insert(args.end(), {"-o", out, stem + ".dvi"});
        const runresult r = run(find_in_path("dvips"), args, {{"PKFONTS", peerfonts.string()}});
        EXPECT_TRUE(r.exited(0)) << "dvips " << stem << ".dvi: " << r.describe();
        return render(out);
    }

    // tavrek's conversion of STEM.dvi with the switches; its console.
    runresult convert(const std::string& stem, std::vector<std::string> switches) const {
        switches.push_back(stem + ".dvi");
        return run(TAVREK_BIN, switches,
                   {{"TEXFONTS", fontcache().string() + "/"}, {"TEXINPUTS", "nowhere/"}, {"SOURCE_DATE_EPOCH", "0"}});
    }

    // The pages of a PostScript file rendered in colour on `paper`.
    std::vector<colourpage> render(const std::string& ps, const std::string& paper = "letter") const {
        const std::string stem = std::filesystem::path(ps).stem().string() + "-" + paper;
        const runresult r =
            run(find_in_path("gs"), {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=ppmraw", "-r300",
                                     "-sPAPERSIZE=" + paper, "-sOutputFile=" + stem + "-%d.ppm", ps});
        EXPECT_TRUE(r.exited(0)) << ps << ": " << r.describe();
        EXPECT_EQ((r.out + r.err).find("Error"), std::string::npos) << ps << ": " << r.out << r.err;
        std::vector<colourpage> pages;
        for (int n = 1;; ++n) {
            const std::filesystem::path p = dir / (stem + "-" + std::to_string(n) + ".ppm");
            if (!std::filesystem::exists(p)) break;
            pages.push_back(read_ppm(p));
            std::filesystem::remove(p);
        }
        return pages;
    }

private:
    tempdir dir;
};

}  // namespace tavrek::test
