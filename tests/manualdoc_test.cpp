// A TikZ-heavy manual of several hundred pages, whole: the circuitikz manual
// of Debian's texlive-pictures-doc (its LaTeX sources, typeset here once and
// the DVI file kept in the build folder, for the run takes minutes), with
// its Latin Modern fonts made by scripts/mkfonts, converted by tavrek and by
// the peer dvips with the same PK files. Both are rendered by Ghostscript:
// they must have the same number of pages, each page about the ink of the
// peer's (a page that prints nothing, or loses its pictures, fails), and a
// sample of pages across the manual is compared pixel by pixel
// (support/peerdoc.h) in colour at 300 dpi.
//
// Skipped when latex, mf, gftopk, dvips, gs, gzip or the manual's sources
// (texlive-pictures-doc, with texlive-science for siunitx) are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/peerdoc.h"

namespace tavrek::test {
namespace {

namespace fs = std::filesystem;

const char* const SOURCES = "/usr/share/texlive/texmf-dist/doc/latex/circuitikz";
const char* const STEM = "circuitikzmanual";

// Ink of each page (the sum of its C, M, Y and K coverage) as Ghostscript's
// inkcov device measures it; empty when Ghostscript fails.
std::vector<double> inkcoverage(const peerdocs& d, const std::string& ps) {
    const runresult r = d.run(find_in_path("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=inkcov", "-r100",
                                                   "-sOutputFile=-", ps});
    EXPECT_TRUE(r.exited(0)) << ps << ": " << r.describe();
    EXPECT_EQ((r.out + r.err).find("Error"), std::string::npos) << ps << ": " << r.err;
    std::vector<double> ink;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        double c, m, y, k;
        if (sscanf(line.c_str(), "%lf %lf %lf %lf", &c, &m, &y, &k) == 4) ink.push_back(c + m + y + k);
    }
    return ink;
}

class manualdoc : public ::testing::Test {
protected:
    static inline peerdocs* docs = nullptr;
    static inline std::string skip;

    static inline suiteprep prep;
    static void prepare() {
        skip = peerdocs::missing();
        if (find_in_path("gzip").empty()) skip += "gzip ";
        if (!fs::exists(fs::path(SOURCES) / (std::string(STEM) + ".tex.gz"))) skip += "texlive-pictures-doc ";
        if (!skip.empty()) return;
        docs = new peerdocs("tavrek-manualdoc");
        const fs::path dir = docs->folder().path();
        const fs::path cache = peerdocs::cachefolder() / "manualcache";
        const fs::path dvi = cache / (std::string(STEM) + ".dvi");
        if (!fs::exists(dvi)) {
            for (const auto& e : fs::directory_iterator(SOURCES)) {
                const std::string name = e.path().filename().string();
                if (e.path().extension() == ".gz") {
                    const runresult r = docs->run(find_in_path("gzip"), {"-dc", e.path().string()});
                    std::ofstream(dir / name.substr(0, name.size() - 3), std::ios::binary) << r.out;
                } else if (e.path().extension() != ".pdf") {
                    fs::copy_file(e.path(), dir / name, fs::copy_options::overwrite_existing);
                }
            }
            const runresult r =
                docs->run(find_in_path("latex"), {"-interaction=nonstopmode", std::string(STEM) + ".tex"});
            if (!fs::exists(dir / (std::string(STEM) + ".dvi"))) {
                skip = "the manual does not typeset here: " + r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
                return;
            }
            fs::create_directories(cache);
            fs::copy_file(dir / (std::string(STEM) + ".dvi"), dvi, fs::copy_options::overwrite_existing);
        } else {
            fs::copy_file(dvi, dir / dvi.filename(), fs::copy_options::overwrite_existing);
        }
        docs->makefonts(STEM);
    }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
    }
    void SetUp() override {
        if (!prepareonce(prep, prepare)) return;
        if (!skip.empty()) GTEST_SKIP() << "not installed: " << skip;
    }

    // The peer's PostScript of the manual with the font cache's PK files.
    // The peer asks for a font at the exact resolution of its size (270 dpi
    // for 9 points of a 10-point design), tavrek for the magnification step
    // nearest to it (274); so each file is offered under the resolutions
    // around its own, as the peer would find a file made for it.
    static void peerps(const std::string& out) {
        const fs::path dir = docs->folder().path();
        const fs::path fonts = dir / "nearfonts";
        fs::remove_all(fonts);
        fs::create_directories(fonts);
        for (const auto& res : fs::directory_iterator(peerdocs::fontcache())) {
            if (!res.is_directory()) continue;
            const int dpi = atoi(res.path().filename().string().c_str());
            if (dpi <= 0) continue;
            for (const auto& e : fs::directory_iterator(res.path())) {
                if (e.path().extension() != ".pk") continue;
                for (int near = dpi - dpi / 50; near <= dpi + dpi / 50; ++near) {
                    const fs::path link = fonts / (e.path().stem().string() + "." + std::to_string(near) + "pk");
                    std::error_code ec;
                    if (near == dpi) fs::remove(link, ec);
                    if (!fs::exists(link)) fs::create_symlink(e.path(), link, ec);
                }
            }
        }
        std::ofstream(dir / "none.map").close();
        const runresult r = docs->run(find_in_path("dvips"),
                                      {"-q", "-D", "300", "-M", "-u", (dir / "none.map").string(), "-t", "a4", "-o",
                                       out, std::string(STEM) + ".dvi"},
                                      {{"PKFONTS", fonts.string()}});
        EXPECT_TRUE(r.exited(0)) << "dvips: " << r.describe();
    }

    // Page k (1-based) of a PostScript file in colour at 300 dpi.
    static colourpage onepage(const std::string& ps, int k) {
        const std::string out = "one-" + fs::path(ps).stem().string() + ".ppm";
        const runresult r =
            docs->run(find_in_path("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r300",
                                           "-sPAPERSIZE=a4", "-dFirstPage=" + std::to_string(k),
                                           "-dLastPage=" + std::to_string(k), "-sOutputFile=" + out, ps});
        EXPECT_TRUE(r.exited(0)) << ps << " page " << k << ": " << r.describe();
        colourpage p = read_ppm(docs->folder().path() / out);
        fs::remove(docs->folder().path() / out);
        return p;
    }
};

TEST_F(manualdoc, EveryPageInksLikeThePeersAndASampleMatchesPixelForPixel) {
    peerps("peer.ps");
    const runresult r = docs->convert(STEM, {"-q", "-b"});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.err.find("ignored"), std::string::npos) << r.err;
    const std::vector<double> ours = inkcoverage(*docs, std::string(STEM) + ".tvk"),
                              theirs = inkcoverage(*docs, "peer.ps");
    ASSERT_GT(theirs.size(), 200u) << "the peer's pages";
    ASSERT_EQ(ours.size(), theirs.size()) << "pages printed";
    int off = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
        const bool near = std::fabs(ours[k] - theirs[k]) <= 0.1 * theirs[k] + 0.0005;
        if (!near && ++off <= 10)
            ADD_FAILURE() << "page " << k + 1 << ": ink " << ours[k] << ", the peer's " << theirs[k];
    }
    EXPECT_EQ(off, 0) << "pages whose ink is not the peer's";
    for (int k = 1; k <= (int)ours.size(); k += 35) {
        const colourpage a = onepage(std::string(STEM) + ".tvk", k), b = onepage("peer.ps", k);
        const inkdiff stray = unmatched(a, b, 3), lost = unmatched(b, a, 3);
        EXPECT_GT(inked(a), 0) << "page " << k;
        EXPECT_TRUE(stray.why.empty() && stray.pixels <= 400) << "stray ink on page " << k << ": " << stray.str();
        EXPECT_TRUE(lost.why.empty() && lost.pixels <= 400) << "missing ink on page " << k << ": " << lost.str();
    }
}

}  // namespace
}  // namespace tavrek::test
