// A real LaTeX article in colour (tests/fixtures/tex/colour.tex: text in
// every colour model and in named colours, boxes, framed boxes, rules,
// mathematics, a colour running across a page break, page colours), made
// in the test by Debian's LaTeX, its fonts made by Metafont through
// scripts/mkfonts (kept in the build folder for the next run), converted by
// tavrek and by the peer dvips with the same PK fonts, both rendered in
// colour by Ghostscript at 300 dpi and compared pixel by pixel: every pixel
// of either rendering must have a pixel of the same colour in the other
// within 3 pixels, the drivers' known placement differences.  The pages are
// compared in every printing order tavrek has.  The same document on A4
// paper shows that the page sits exactly as far from the top edge as on
// letter paper.
//
// Skipped when latex, mf, dvips or gs is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/runtavrek.h"

namespace tavrek::test {
namespace {

namespace fs = std::filesystem;

std::string tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    const fs::path p = fs::path(d) / name;
    if (!d.empty() && access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

struct image {
  int w = 0, h = 0;
  std::string rgb;  // 3 bytes a pixel, rows from the top
  const unsigned char* at(int x, int y) const { return (const unsigned char*)rgb.data() + 3 * ((size_t)y * w + x); }
};

image read_ppm(const fs::path& p) {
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
  image g;
  if (field() != "P6") return g;
  g.w = std::atoi(field().c_str());
  g.h = std::atoi(field().c_str());
  field();
  in.get();
  g.rgb.resize((size_t)g.w * g.h * 3);
  in.read(g.rgb.data(), (std::streamsize)g.rgb.size());
  return g;
}

bool near(const unsigned char* a, const unsigned char* b) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(a[k] - b[k]) > 40) return false;
  return true;
}

// The pixels of a with no pixel of about their colour in b within `reach`
// pixels, as a count and the box around them.
std::string unmatched(const image& a, const image& b, int reach) {
  if (a.w != b.w || a.h != b.h)
    return "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " + std::to_string(b.w) + "x" +
           std::to_string(b.h);
  long n = 0;
  int x0 = a.w, y0 = a.h, x1 = -1, y1 = -1;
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
        ++n;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  if (n == 0) return "";
  return std::to_string(n) + " pixels in " + std::to_string(x0) + "," + std::to_string(y0) + " .. " +
         std::to_string(x1) + "," + std::to_string(y1);
}

class colordoc : public ::testing::Test {
 protected:
  static inline tempdir* dir = nullptr;
  static inline std::string skip;
  static inline std::vector<image> peer;  // dvips' pages of colour.dvi, first to last

  static fs::path fontcache() { return fs::path(TAVREK_BIN).parent_path() / "fontcache"; }

  static runresult run(const std::string& prog, const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = {}) {
    runoptions o;
    o.env = std::move(env);
    o.cwd = dir->str();
    o.timeout = std::chrono::milliseconds(300000);
    return run_program(prog, args, o);
  }

  // The pages of a PostScript file rendered in colour on `paper`.
  static std::vector<image> render(const std::string& ps, const std::string& paper = "letter") {
    const std::string stem = fs::path(ps).stem().string() + "-" + paper;
    const runresult r = run(tool("gs"), {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=ppmraw", "-r300",
                                         "-sPAPERSIZE=" + paper, "-sOutputFile=" + stem + "-%d.ppm", ps});
    EXPECT_TRUE(r.exited(0)) << ps << ": " << r.describe();
    EXPECT_EQ((r.out + r.err).find("Error"), std::string::npos) << ps << ": " << r.out << r.err;
    std::vector<image> pages;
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
      if (tool(t).empty()) skip += std::string(t) + " ";
    if (!skip.empty()) return;
    dir = new tempdir("tavrek-colordoc");
    fs::copy_file(fs::path(TAVREK_SOURCE_DIR) / "share" / "tavrek.ps", dir->path() / "tavrek.ps");
    peer = prepare("colour");
    ASSERT_EQ(peer.size(), 4u);
  }

  // Makes STEM.dvi from tests/fixtures/tex/STEM.tex and its fonts; returns
  // the peer's rendering of it.
  static std::vector<image> prepare(const std::string& stem) {
    fs::copy_file(fs::path(TAVREK_FIXTURES) / "tex" / (stem + ".tex"), dir->path() / (stem + ".tex"));
    runresult r = run(tool("latex"), {"-interaction=nonstopmode", stem + ".tex"});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    // Several test programs may make fonts at once: one at a time.
    fs::create_directories(fontcache());
    const std::string mkfonts = std::string(TAVREK_SOURCE_DIR) + "/scripts/mkfonts";
    r = tool("flock").empty()
            ? run(mkfonts, {fontcache().string(), stem + ".dvi"})
            : run(tool("flock"), {(fontcache() / ".lock").string(), mkfonts, fontcache().string(), stem + ".dvi"});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    // The peer reads the same PK files, under the names it looks for, and
    // no font map, so that it takes no outline fonts instead.
    const fs::path peerfonts = dir->path() / "peerfonts";
    fs::remove_all(peerfonts);
    fs::create_directories(peerfonts);
    for (const auto& res : fs::directory_iterator(fontcache()))
      if (res.is_directory())
        for (const auto& e : fs::directory_iterator(res.path()))
          if (e.path().extension() == ".pk")
            fs::create_symlink(e.path(),
                               peerfonts / (e.path().stem().string() + "." + res.path().filename().string() + "pk"));
    std::ofstream(dir->path() / "none.map").close();
    r = run(tool("dvips"), {"-q", "-D", "300", "-M", "-u", (dir->path() / "none.map").string(), "-o",
                            "peer-" + stem + ".ps", stem + ".dvi"},
            {{"PKFONTS", peerfonts.string()}});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    return render("peer-" + stem + ".ps");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    peer.clear();
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << "not installed: " << skip;
  }

  // tavrek's output for STEM.dvi with the switches; its console.
  static runresult convert(std::vector<std::string> switches, const std::string& stem = "colour") {
    switches.push_back(stem + ".dvi");
    return run(TAVREK_BIN, switches,
               {{"TEXFONTS", fontcache().string() + "/"}, {"TEXINPUTS", "nowhere/"}, {"SOURCE_DATE_EPOCH", "0"}});
  }
};

TEST_F(colordoc, EveryPageInEveryOrderLooksLikeThePeers) {
  // The pages written, by their place in the DVI file.
  struct {
    std::vector<std::string> switches;
    std::vector<int> pages;
  } cases[] = {
      {{"-q"}, {4, 3, 2, 1}},
      {{"-q", "-b"}, {1, 2, 3, 4}},
      {{"-q", "-o2:2"}, {2}},
      {{"-q", "-o2:3"}, {3, 2}},
      {{"-q", "-b", "-o4:4", "-o3:3"}, {3, 4}},
      {{"-q", "-v"}, {4, 3, 2, 1}},
      {{"-q", "-b", "-c2"}, {1, 1, 2, 2, 3, 3, 4, 4}},
      // every character an oversize one, sent for each use
      {{"-q", "-b", "-s8"}, {1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    std::string cmd = "tavrek";
    for (auto& s : c.switches) cmd += " " + s;
    const runresult r = convert(c.switches);
    ASSERT_TRUE(r.exited(0)) << cmd << ": " << r.describe();
    // Every special of the document is understood, except the header of
    // LaTeX's own PostScript, which is the business of the header code.
    std::string console = r.err;
    const size_t header = console.find("\r\n[TeX \\special{header=l3backend-dvips.pro} command not understood]");
    if (header != std::string::npos)
      console.erase(header, console.find("Current TeX page counters: [1]\r\n", header) + 32 - header);
    EXPECT_EQ(console, "") << cmd;
    const std::vector<image> got = render("colour.tvk");
    ASSERT_EQ(got.size(), c.pages.size()) << cmd;
    for (size_t i = 0; i < got.size(); ++i) {
      const image& want = peer[(size_t)c.pages[i] - 1];
      EXPECT_EQ(unmatched(got[i], want, 3), "") << cmd << ": output page " << i + 1 << " has ink the peer lacks";
      EXPECT_EQ(unmatched(want, got[i], 3), "") << cmd << ": output page " << i + 1 << " lacks ink of the peer";
    }
  }
}

TEST_F(colordoc, OnA4ThePageSitsAsFarFromTheTopAsOnLetter) {
  ASSERT_TRUE(convert({"-q", "-b"}).exited(0));
  // The document asks for letter paper: without the request the device's
  // own page size stays.
  std::ifstream in(dir->path() / "colour.tvk", std::ios::binary);
  std::string tvk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t setup = tvk.find("%%BeginSetup\r\n612 792 PA\r\n");
  ASSERT_NE(setup, std::string::npos);
  tvk.erase(setup, tvk.find("%%EndSetup\r\n") + 12 - setup);
  std::ofstream(dir->path() / "plain.tvk", std::ios::binary) << tvk;
  const std::vector<image> letter = render("plain.tvk", "letter"), a4 = render("plain.tvk", "a4");
  ASSERT_EQ(letter.size(), 4u);
  ASSERT_EQ(a4.size(), 4u);
  EXPECT_EQ(a4[0].h, 3508);
  // The last page is black and red on white: its first inked row and column.
  auto topleft = [](const image& g) {
    int top = -1, left = g.w;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if (g.at(x, y)[0] < 128) {
          if (top < 0) top = y;
          left = std::min(left, x);
        }
    return std::make_pair(top, left);
  };
  EXPECT_EQ(topleft(a4[3]), topleft(letter[3]));
  EXPECT_GT(topleft(letter[3]).first, 250);
  // And the whole first page is the letter page's top part.
  for (int y = 0; y < 3300 - 400; y += 7)
    for (int x = 0; x < 2479; x += 3)
      ASSERT_TRUE(near(a4[0].at(x, y), letter[0].at(x, y))) << x << "," << y;
}

}  // namespace
}  // namespace tavrek::test

namespace tavrek::test {
namespace {

TEST_F(colordoc, AnA4DocumentGetsA4PaperAndLooksLikeThePeers) {
  const std::vector<image> want = prepare("a4paper");
  ASSERT_EQ(want.size(), 1u);
  ASSERT_TRUE(convert({"-q"}, "a4paper").exited(0));
  // Rendered on letter paper by default: the document asks for A4.
  const std::vector<image> got = render("a4paper.tvk");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].h, 3508);
  EXPECT_EQ(unmatched(got[0], want[0], 3), "") << "ink the peer lacks";
  EXPECT_EQ(unmatched(want[0], got[0], 3), "") << "ink of the peer missing";
}

}  // namespace
}  // namespace tavrek::test
