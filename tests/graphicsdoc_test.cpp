// A real LaTeX article with the specials of the PostScript drivers of
// graphicx, pgf/TikZ and hyperref (tests/fixtures/tex/graphics/: EPS figures
// scaled, turned and clipped, \rotatebox, \scalebox, \reflectbox, TikZ
// pictures with nodes, scopes and turned text, links), made in the test by
// Debian's LaTeX, its fonts made by Metafont through scripts/mkfonts (kept
// in the build folder for the next run), converted by tavrek and by the peer
// dvips with the same PK fonts, both rendered in colour by Ghostscript at
// 300 dpi and compared pixel by pixel: an inked pixel of either rendering
// must have one of about its colour in the other within 3 pixels, the
// drivers' known placement differences, but for a few pixels.  The
// conversion says nothing at all.
//
// Skipped when latex, mf, gftopk, dvips or gs is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/runtavrek.h"

namespace tavrek::test {
namespace {

namespace fs = std::filesystem;

// A page in colour, 3 bytes a pixel, rows from the top.
struct colourpage {
  int w = 0, h = 0;
  std::string rgb;
  const unsigned char* at(int x, int y) const { return (const unsigned char*)rgb.data() + 3 * ((size_t)y * w + x); }
};

colourpage read_ppm(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  auto field = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    std::string f;
    in >> f;
    return f;
  };
  colourpage g;
  if (field() != "P6") return g;
  g.w = std::atoi(field().c_str());
  g.h = std::atoi(field().c_str());
  field();
  in.get();
  g.rgb.resize((size_t)g.w * g.h * 3);
  in.read(g.rgb.data(), (std::streamsize)g.rgb.size());
  return g;
}

bool alike(const unsigned char* a, const unsigned char* b) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(a[k] - b[k]) > 40) return false;
  return true;
}

const unsigned char white[3] = {255, 255, 255};

// The inked (not white) pixels of a with no pixel of about their colour in
// b within `reach`.
long unmatched(const colourpage& a, const colourpage& b, int reach) {
  long n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const unsigned char* p = a.at(x, y);
      if (alike(p, white)) continue;
      bool found = false;
      for (int dy = -reach; dy <= reach && !found; ++dy)
        for (int dx = -reach; dx <= reach && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          found = u >= 0 && v >= 0 && u < b.w && v < b.h && alike(p, b.at(u, v));
        }
      n += !found;
    }
  return n;
}

long inked(const colourpage& a) {
  long n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) n += !alike(a.at(x, y), white);
  return n;
}

class graphicsdoc : public ::testing::Test {
 protected:
  static inline tempdir* dir = nullptr;
  static inline std::string skip;
  static inline std::vector<colourpage> peer;     // the peer's pages, first to last
  static inline std::vector<colourpage> peermag;  // the same magnified by 1.2

  static fs::path fontcache() { return fs::path(TAVREK_BIN).parent_path() / "fontcache"; }

  static runresult run(const std::string& prog, const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = {}) {
    runoptions o;
    o.env = std::move(env);
    o.cwd = dir->str();
    o.timeout = std::chrono::milliseconds(300000);
    return run_program(prog, args, o);
  }

  static std::vector<colourpage> render(const std::string& ps) {
    const std::string stem = fs::path(ps).stem().string();
    const runresult r = run(find_in_path("gs"), {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=ppmraw", "-r300",
                                                 "-sPAPERSIZE=letter", "-sOutputFile=" + stem + "-%d.ppm", ps});
    EXPECT_TRUE(r.exited(0)) << ps << ": " << r.describe();
    EXPECT_EQ((r.out + r.err).find("Error"), std::string::npos) << ps << ": " << r.out << r.err;
    std::vector<colourpage> pages;
    for (int n = 1;; ++n) {
      const fs::path p = dir->path() / (stem + "-" + std::to_string(n) + ".ppm");
      if (!fs::exists(p)) break;
      pages.push_back(read_ppm(p));
      fs::remove(p);
    }
    return pages;
  }

  static void SetUpTestSuite() {
    for (const char* t : {"latex", "mf", "gftopk", "dvips", "gs"})
      if (find_in_path(t).empty()) skip += std::string(t) + " ";
    if (!skip.empty()) return;
    dir = new tempdir("tavrek-graphicsdoc");
    for (const auto& e : fs::directory_iterator(fs::path(TAVREK_FIXTURES) / "tex" / "graphics"))
      fs::copy_file(e.path(), dir->path() / e.path().filename());
    fs::copy_file(fs::path(TAVREK_SOURCE_DIR) / "share" / "tavrek.ps", dir->path() / "tavrek.ps");
    for (int pass = 0; pass < 2; ++pass) {  // the second pass resolves the references
      const runresult r = run(find_in_path("latex"), {"-interaction=nonstopmode", "graphics.tex"});
      ASSERT_TRUE(r.exited(0)) << r.describe() << r.out;
    }
    // Several test programs may make fonts at once: one at a time.
    fs::create_directories(fontcache());
    const std::string mkfonts = std::string(TAVREK_SOURCE_DIR) + "/scripts/mkfonts";
    runresult r;
    for (const std::vector<std::string>& mag : {std::vector<std::string>{}, {"-m1"}}) {  // and magnified by 1.2
      std::vector<std::string> args = mag;
      args.insert(args.end(), {fontcache().string(), "graphics.dvi"});
      if (find_in_path("flock").empty()) {
        std::string line = mkfonts;
        for (const auto& a : args) line += " " + a;
        r = run("/bin/sh", {"-c", line});
      } else {
        args.insert(args.begin(), {(fontcache() / ".lock").string(), mkfonts});
        r = run(find_in_path("flock"), args);
      }
      ASSERT_TRUE(r.exited(0)) << r.describe();
    }
    // The peer reads the same PK files, under the names it looks for, and
    // no font map, so that it takes no outline fonts instead.
    fs::create_directories(dir->path() / "peerfonts");
    for (const auto& res : fs::directory_iterator(fontcache()))
      if (res.is_directory())
        for (const auto& e : fs::directory_iterator(res.path()))
          if (e.path().extension() == ".pk")
            fs::create_symlink(e.path(), dir->path() / "peerfonts" /
                                             (e.path().stem().string() + "." + res.path().filename().string() + "pk"));
    std::ofstream(dir->path() / "none.map").close();
    for (const char* mag : {"1000", "1200"}) {
      const std::string out = std::string("peer") + mag + ".ps";
      r = run(find_in_path("dvips"), {"-q", "-D", "300", "-M", "-x", mag, "-u", (dir->path() / "none.map").string(),
                                      "-t", "letter", "-o", out, "graphics.dvi"},
              {{"PKFONTS", (dir->path() / "peerfonts").string()}});
      ASSERT_TRUE(r.exited(0)) << r.describe();
      (mag == std::string("1000") ? peer : peermag) = render(out);
    }
    ASSERT_EQ(peer.size(), 2u);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    peer.clear();
    peermag.clear();
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << "not installed: " << skip;
    ASSERT_EQ(peer.size(), 2u) << "the peer's rendering";
    ASSERT_EQ(peermag.size(), 2u) << "the peer's magnified rendering";
  }

  // Converts with the switches and compares every page written (`order`:
  // the DVI page, 0-based, of each) with the peer's.
  static void compare(const std::vector<std::string>& switches, const std::vector<int>& order,
                      const std::vector<colourpage>& want) {
    std::string how;
    for (const auto& s : switches) how += s + " ";
    const runresult r = convert(switches);
    ASSERT_TRUE(r.exited(0)) << how << r.describe();
    const std::vector<colourpage> ours = render("graphics.tvk");
    ASSERT_EQ(ours.size(), order.size()) << how;
    for (size_t k = 0; k < ours.size(); ++k) {
      const colourpage& theirs = want[(size_t)order[k]];
      ASSERT_EQ(ours[k].w, theirs.w);
      ASSERT_EQ(ours[k].h, theirs.h);
      const int page = order[k] + 1;
      EXPECT_GT(inked(ours[k]), 30000) << how << "page " << page << " has its figures and pictures";
      EXPECT_LE(unmatched(ours[k], theirs, 3), 40) << how << "stray ink on page " << page;
      EXPECT_LE(unmatched(theirs, ours[k], 3), 40) << how << "missing ink on page " << page;
    }
  }

  static runresult convert(std::vector<std::string> switches) {
    switches.push_back("graphics.dvi");
    return run(TAVREK_BIN, switches,
               {{"TEXFONTS", fontcache().string() + "/"}, {"TEXINPUTS", "nowhere/"}, {"SOURCE_DATE_EPOCH", "0"}});
  }
};

// In either order, and with every page saved and restored (-v): the
// header code sent before the first page serves all of them.
TEST_F(graphicsdoc, PagesLookLikeThePeers) {
  compare({"-b"}, {0, 1}, peer);
  compare({}, {1, 0}, peer);
  compare({"-v", "-b"}, {0, 1}, peer);
  compare({"-o2"}, {1}, peer);
}

// Figures and pictures grow with the run's magnification as the text does.
TEST_F(graphicsdoc, MagnifiedPagesLookLikeThePeers) { compare({"-m1", "-b"}, {0, 1}, peermag); }

TEST_F(graphicsdoc, ConvertsWithoutAWord) {
  const runresult quiet = convert({"-q"});
  ASSERT_TRUE(quiet.exited(0)) << quiet.describe();
  EXPECT_EQ(quiet.err, "");
  const runresult loud = convert({});
  ASSERT_TRUE(loud.exited(0)) << loud.describe();
  for (const char* word : {"special", "warning", "Warning", "ignored"})
    EXPECT_EQ(loud.err.find(word), std::string::npos) << word << " in: " << loud.err;
  EXPECT_FALSE(fs::exists(dir->path() / "graphics.err")) << "no log: nothing to report";
}

}  // namespace
}  // namespace tavrek::test
