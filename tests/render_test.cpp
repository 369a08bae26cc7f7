// The output rendered by Ghostscript, checked pixel by pixel.
//
// Each test runs tavrek in a scratch folder, renders the .tvk file with
//   gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=pbmraw -r300 -sPAPERSIZE=letter
// and compares the page images with images painted here from positions and
// rasters that do not come from tavrek: the positions from the DVI units
// (hand-built files) or from dvitype's listings of the fixtures, the rasters
// from the glyph text files, the PK fixtures (decoded by the reference reader
// in support/pkbuild.h) or the glyphs the test built.  For whole documents
// the program's -d128 trace adds the one thing it is free to choose: the
// pixel each run of characters starts on, which must be within 2 pixels of
// the exact position dvitype gives.
//
// A glyph shown at (hh, vv) puts raster column hoff, row voff on device
// pixel (hh, vv), rows counted from the top of the 2550 x 3300 page; a rule
// w x h with its lower left corner at (hh, vv) covers columns hh..hh+w-1 and
// rows vv-h+1..vv.  hh and vv include the one-inch margins (300 pixels).
//
// The tests are skipped when gs is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/dvibuild.h"
#include "support/glyph.h"
#include "support/pkbuild.h"
#include "support/pnm.h"
#include "support/pxlbuild.h"
#include "support/runtavrek.h"

namespace tavrek::test {
namespace {

namespace fs = std::filesystem;

constexpr int page_w = 2550, page_h = 3300;  // letter paper at 300 dpi
constexpr int margin = 300;                  // the default one-inch offsets

// Pixels per DVI unit for TeX's num/den at magnification 1000, 300 dpi.
constexpr double dvitopix = 25400000.0 / 473628672.0 * 300.0 / 254000.0;

// The whole pixel nearest to a DVI distance; the test positions are chosen
// so that this is never in doubt.
int pixels(std::int64_t sp) { return static_cast<int>(std::lround(static_cast<double>(sp) * dvitopix)); }
// The DVI distance nearest to a whole number of pixels.
std::int32_t sp_at(double px) { return static_cast<std::int32_t>(std::llround(px / dvitopix)); }
// Rule sizes are rounded up.
int rule_pixels(std::int32_t sp) { return static_cast<int>(std::ceil(sp * dvitopix)); }

// ---- page images -----------------------------------------------------------

struct bitmap {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;  // 1 = black, row by row from the top
    int outside = 0;               // pixels painted off the page

    bitmap() = default;
    bitmap(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height) {}

    bool black(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && px[static_cast<std::size_t>(y) * w + x];
    }
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<std::size_t>(y) * w + x] = 1;
        else
            ++outside;
    }
    long count() const { return std::count(px.begin(), px.end(), 1); }
    bool operator==(const bitmap& o) const { return w == o.w && h == o.h && px == o.px; }

    // The pixels as '*' and '.' rows, for failure messages.
    std::string art(int x0, int y0, int x1, int y1) const {
        std::string s;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) s += black(x, y) ? '*' : '.';
            s += '\n';
        }
        return s;
    }
};

// Paints glyph g with its reference pixel on device pixel (x, y).
void paint(bitmap& b, const glyph& g, int x, int y) {
    for (int j = 0; j < g.h; ++j)
        for (int i = 0; i < g.w; ++i)
            if (g.rows[j][i]) b.set(x - g.hoff + i, y - g.voff + j);
}
// A rule w x h pixels with its lower left pixel at (x, y).
void paint_rule(bitmap& b, int x, int y, int w, int h) {
    for (int j = y - h + 1; j <= y; ++j)
        for (int i = x; i < x + w; ++i) b.set(i, j);
}

bool glyph_fits(const bitmap& b, const glyph& g, int x, int y) {
    for (int j = 0; j < g.h; ++j)
        for (int i = 0; i < g.w; ++i)
            if (g.rows[j][i] && !b.black(x - g.hoff + i, y - g.voff + j)) return false;
    return true;
}
bool rule_fits(const bitmap& b, int x, int y, int w, int h) {
    for (int j = y - h + 1; j <= y; ++j)
        for (int i = x; i < x + w; ++i)
            if (!b.black(i, j)) return false;
    return true;
}

// "" when the images are equal, else the count of pixels that differ, the
// first few of them and the box around them.
std::string differences(const bitmap& got, const bitmap& want) {
    if (got.w != want.w || got.h != want.h)
        return "page is " + std::to_string(got.w) + "x" + std::to_string(got.h) + ", expected " +
               std::to_string(want.w) + "x" + std::to_string(want.h);
    long missing = 0, extra = 0;
    int x0 = got.w, y0 = got.h, x1 = -1, y1 = -1;
    std::ostringstream first;
    int listed = 0;
    for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x) {
            const bool g = got.black(x, y), e = want.black(x, y);
            if (g == e) continue;
            (g ? extra : missing)++;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            if (listed++ < 12) first << " (" << x << "," << y << ")" << (g ? "+" : "-");
        }
    if (!missing && !extra) return "";
    std::ostringstream s;
    s << missing << " expected black pixels are white, " << extra << " unexpected ones black, within columns " << x0
      << ".." << x1 << ", rows " << y0 << ".." << y1 << "; first ones (+ extra, - missing):" << first.str();
    if (x1 - x0 < 80 && y1 - y0 < 80)
        s << "\nrendered:\n"
          << got.art(x0 - 2, y0 - 2, x1 + 2, y1 + 2) << "expected:\n"
          << want.art(x0 - 2, y0 - 2, x1 + 2, y1 + 2);
    return s.str();
}

// Reads a binary PBM file (P4).
bitmap read_pbm(const fs::path& p) {
    const pnmimage im = read_pnm(p);
    if (im.magic != "P4") throw std::runtime_error(p.string() + ": not a binary PBM file");
    const int w = im.w, h = im.h;
    const std::size_t row = (static_cast<std::size_t>(w) + 7) / 8;
    if (im.raster.size() < row * h) throw std::runtime_error(p.string() + ": raster is short");
    const auto* r = reinterpret_cast<const unsigned char*>(im.raster.data());
    bitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (r[y * row + x / 8] >> (7 - x % 8) & 1) out.px[static_cast<std::size_t>(y) * w + x] = 1;
    return out;
}

// ---- running the programs --------------------------------------------------

std::string find_gs() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        const fs::path p = fs::path(d) / "gs";
        if (!d.empty() && access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

#define REQUIRE_GS()                                                  \
    do {                                                              \
        if (find_gs().empty()) GTEST_SKIP() << "gs is not installed"; \
    } while (0)

struct rendering {
    std::vector<bitmap> pages;
    bool gs_ok = false;   // gs ran and exited with 0
    std::string console;  // what gs wrote, both streams
    std::string trace;    // what tavrek wrote on its console
};

// Renders every page of a PostScript file at 300 dpi.
rendering render(const fs::path& ps) {
    const fs::path out = ps.parent_path() / ("gs-" + ps.stem().string());
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {
        "-dSAFER",         "-dBATCH", "-dNOPAUSE",          "-q",
        "-sDEVICE=pbmraw", "-r300",   "-sPAPERSIZE=letter", "-sOutputFile=" + (out / "page%d.pbm").string()};
    args.push_back(ps.string());
    runoptions o;
    o.timeout = std::chrono::milliseconds(60000);
    const runresult r = run_program(find_gs(), args, o);
    rendering result;
    result.gs_ok = r.exited(0);
    result.console = result.gs_ok ? r.out + r.err : r.describe();
    for (int n = 1;; ++n) {
        const fs::path p = out / ("page" + std::to_string(n) + ".pbm");
        if (!fs::exists(p)) break;
        result.pages.push_back(read_pbm(p));
    }
    fs::remove_all(out);
    return result;
}

// A scratch folder holding the prolog, a link "fonts" to the fixture fonts
// (or a folder of its own), and the DVI files.  Relative paths keep the
// program's path limits out of the way.
struct workspace {
    tempdir dir{"tavrek-render"};

    explicit workspace(bool fixture_fonts = true) {
        fs::copy_file(fs::path(TAVREK_SOURCE_DIR) / "share" / "tavrek.ps", dir / "tavrek.ps");
        if (fixture_fonts) fs::create_directory_symlink(fs::path(TAVREK_FIXTURES) / "fonts", dir / "fonts");
    }
    void copy_fixture(const std::string& name) const { fs::copy_file(fs::path(TAVREK_FIXTURES) / name, dir / name); }
    // Runs tavrek on NAME.dvi and renders NAME.tvk; fails the test when either
    // program reports a problem.
    rendering run(const std::string& name, std::vector<std::string> switches = {},
                  std::map<std::string, std::string> env = {}) const {
        env.try_emplace("TEXFONTS", "fonts/");
        env.try_emplace("SOURCE_DATE_EPOCH", "0");
        switches.push_back(name + ".dvi");
        std::string cmd = "tavrek";
        for (const auto& s : switches) cmd += " " + s;
        fs::remove(dir / (name + ".tvk"));
        const runresult r = run_tavrek(switches, env, dir.str());
        EXPECT_TRUE(r.exited(0)) << cmd << ": " << r.describe();
        EXPECT_FALSE(dir.exists(name + ".err")) << cmd << " wrote a log:\n" << dir.read_text(name + ".err");
        if (!dir.exists(name + ".tvk")) {
            ADD_FAILURE() << cmd << " wrote no " << name << ".tvk";
            return {};
        }
        rendering g = render(dir / (name + ".tvk"));
        g.trace = r.err;
        EXPECT_TRUE(g.gs_ok) << "gs failed on the output of " << cmd << ": " << g.console;
        EXPECT_EQ(g.console.find("Error"), std::string::npos) << "gs on the output of " << cmd << ":\n" << g.console;
        return g;
    }
    std::string output(const std::string& name) const { return dir.read_text(name + ".tvk"); }
};

// ---- independent sources of rasters and positions --------------------------

// A glyph from tests/fixtures/glyphs/FONT-CODE.txt.
glyph glyph_text(const std::string& file) {
    glyphtext t = read_glyphtext(fs::path(TAVREK_FIXTURES) / "glyphs" / file);
    std::map<std::string, long>& kv = t.kv;
    glyph g = make_glyph(static_cast<std::uint32_t>(kv["char"]), t.rows);
    EXPECT_EQ(g.w, kv["width"]) << file;
    EXPECT_EQ(g.h, kv["height"]) << file;
    return g.offsets(static_cast<int>(kv["hoff"]), static_cast<int>(kv["voff"]));
}

// The fixture PK fonts at 300 dpi, decoded by the reference reader.
const glyph* fixture_glyph(const std::string& font, int code) {
    static std::map<std::string, std::map<int, glyph>> fonts;
    auto it = fonts.find(font);
    if (it == fonts.end()) {
        const pkfont f = pk_read(read_file(fs::path(TAVREK_FIXTURES) / "fonts" / "300" / (font + ".pk")));
        std::map<int, glyph> chars;
        for (const pkchar& c : f.chars) chars[static_cast<int>(c.g.code)] = c.g;
        it = fonts.emplace(font, std::move(chars)).first;
    }
    auto c = it->second.find(code);
    return c == it->second.end() ? nullptr : &c->second;
}

// ---- what dvitype and the trace say ------------------------------------------

// A device pixel from an exact DVI position, rounded as the program rounds.
int device_pixel(std::int32_t sp) { return margin + pixels(sp); }

// What dvitype -output-level=4 lists for a page: every character, rule and
// special with the exact DVI position (h, v) it is set at.  The listings
// are at 300 dpi, so the rule sizes in pixels are those of a 300 dpi device.
struct listed_char {
    std::string font;
    int code;
    std::int32_t h, v;
};
struct listed_rule {
    std::int32_t h, v;
    int width, height;  // pixels
};
struct listed_special {
    std::string text;
    std::int32_t h, v;
};
struct listed_page {
    std::string counters;
    std::vector<listed_char> chars;
    std::vector<listed_rule> rules;
    std::vector<listed_special> specials;
};

std::vector<listed_page> parse_dvitype(const std::string& listing) {
    std::ifstream in(fs::path(TAVREK_FIXTURES) / listing);
    EXPECT_TRUE(in) << "cannot read " << listing;
    static const std::regex page_re(R"(^\d+: beginning of page (\S+))");
    static const std::regex level_re(R"(level \d+:\(h=(-?\d+),v=(-?\d+),)");
    static const std::regex font_re(R"(^\d+: fnt\S* current font is (\S+))");
    static const std::regex char_re(R"(^\d+: (?:setchar(\d+)|set1 (\d+)|put1 (\d+)))");
    static const std::regex rule_re(R"(^\d+: (?:set|put)rule height -?\d+, width -?\d+ \((\d+)x(\d+) pixels\))");
    static const std::regex xxx_re(R"(^\d+: xxx '(.*)')");
    static const std::regex h_re(R"(\bh:=-?\d+[-+]\d+=(-?\d+))"), v_re(R"(\bv:=-?\d+[-+]\d+=(-?\d+))");
    std::vector<listed_page> pages;
    std::string font;
    std::int32_t h = 0, v = 0;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, m, page_re)) {
            pages.push_back({m[1].str(), {}, {}, {}});
            continue;
        }
        if (std::regex_search(line, m, level_re)) {
            h = std::stoi(m[1].str()), v = std::stoi(m[2].str());
            continue;
        }
        if (std::regex_search(line, m, font_re)) font = m[1].str();
        if (!pages.empty()) {
            if (std::regex_search(line, m, char_re)) {
                const std::string code = m[1].matched ? m[1].str() : m[2].matched ? m[2].str() : m[3].str();
                pages.back().chars.push_back({font, std::stoi(code), h, v});
            } else if (std::regex_search(line, m, rule_re)) {
                pages.back().rules.push_back({h, v, std::stoi(m[2].str()), std::stoi(m[1].str())});
            } else if (std::regex_search(line, m, xxx_re)) {
                pages.back().specials.push_back({m[1].str(), h, v});
            }
        }
        // The new position after the command.
        if (std::regex_search(line, m, h_re)) h = std::stoi(m[1].str());
        if (std::regex_search(line, m, v_re)) v = std::stoi(m[1].str());
    }
    return pages;
}

// The listings are read once; the pages keep their places.
const std::vector<listed_page>& read_dvitype(const std::string& listing) {
    static std::map<std::string, std::vector<listed_page>> cache;
    auto it = cache.find(listing);
    if (it == cache.end()) it = cache.emplace(listing, parse_dvitype(listing)).first;
    return it->second;
}

// The -d128 trace: one line for each run of characters the program sets,
//   setstr("ues") (hh,vv) = (413,1696) font name <cmr10>
//   setchar('A'<65>) (hh,vv) = (300,450) font name <cmr10>
// codes outside 32..126 shown as \ooo.
struct traced_run {
    std::string text;  // setstr: the characters as shown
    int code = -1;     // setchar: the code
    int x = 0, y = 0;
    std::string font;
};

std::vector<traced_run> read_trace(const std::string& console) {
    static const std::regex str_re(R"xx(setstr\("(.*)"\) \(hh,vv\) = \((-?\d+),(-?\d+)\) font name <([^>]*)>)xx");
    static const std::regex chr_re(R"xx(setchar\('.*'<(\d+)>\) \(hh,vv\) = \((-?\d+),(-?\d+)\) font name <([^>]*)>)xx");
    std::vector<traced_run> runs;
    std::istringstream in(console);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, m, str_re))
            runs.push_back({m[1].str(), -1, std::stoi(m[2].str()), std::stoi(m[3].str()), m[4].str()});
        else if (std::regex_search(line, m, chr_re))
            runs.push_back({"", std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str()), m[4].str()});
    }
    return runs;
}

std::string trace_text(int code) {
    if (code >= 32 && code <= 126) return std::string(1, static_cast<char>(code));
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", code);
    return buf;
}

// Where each character of a page must be rendered.
//
// The program writes each run of characters as one string shown at the
// run's own pixel position (hh, vv), which it keeps within 2 pixels of the
// exact DVI position, rounded; the trace tells which position it chose.
// The string's first character lands on that pixel, each later one where
// the advance widths (the TFM widths in pixels, fractions kept) take it,
// moved to the nearest whole pixel: at x + (h_k - h_first) * dvitopix.
// So every character has one right pixel, or two when that sum lies within
// 1/100 pixel of a half.
struct placed_glyph {
    const glyph* g;
    int x, x_alt, y;
    std::string what;
};
struct page_model {
    std::vector<placed_glyph> glyphs;
    std::vector<listed_rule> rules;
    std::vector<traced_run> runs;
    std::vector<std::vector<const listed_char*>> run_chars;  // the characters of each run
    std::string problems;
};

// pages: the listed pages in the order the program outputs them, which is
// also the order of the trace.
std::vector<page_model> predict(const std::vector<const listed_page*>& pages, const std::vector<traced_run>& trace) {
    std::vector<page_model> out(pages.size());
    std::size_t p = 0, i = 0, t = 0;
    auto problem = [&](page_model& m, const std::string& s) {
        if (std::count(m.problems.begin(), m.problems.end(), '\n') < 15) m.problems += s + "\n";
    };
    for (; t < trace.size(); ++t) {
        while (p < pages.size() && i == pages[p]->chars.size()) ++p, i = 0;
        if (p == pages.size()) break;
        const traced_run& run = trace[t];
        const listed_page& page = *pages[p];
        page_model& m = out[p];
        m.runs.push_back(run);
        // The listed characters the run stands for.
        std::vector<const listed_char*> chars;
        if (run.code >= 0) {
            if (page.chars[i].code == run.code) chars.push_back(&page.chars[i++]);
        } else {
            for (std::size_t at = 0; at < run.text.size() && i < page.chars.size();) {
                const std::string s = trace_text(page.chars[i].code);
                if (run.text.compare(at, s.size(), s) != 0) break;
                at += s.size();
                chars.push_back(&page.chars[i++]);
            }
        }
        std::string joined;
        for (const listed_char* c : chars) joined += trace_text(c->code);
        if (chars.empty() || (run.code < 0 && joined != run.text)) {
            problem(m, "the trace's run \"" + run.text + "\" at (" + std::to_string(run.x) + "," +
                           std::to_string(run.y) + ") is not the next characters of dvitype's listing (code " +
                           std::to_string(page.chars[i].code) + ")");
            return out;
        }
        m.run_chars.push_back(chars);
        const listed_char& first = *chars.front();
        const int ex = device_pixel(first.h), ey = device_pixel(first.v);
        if (std::abs(run.x - ex) > 2 || std::abs(run.y - ey) > 2)
            problem(m, "run \"" + joined + "\" is set at (" + std::to_string(run.x) + "," + std::to_string(run.y) +
                           "), more than 2 pixels from its exact position (" + std::to_string(ex) + "," +
                           std::to_string(ey) + ")");
        for (const listed_char* c : chars) {
            if (c->font != run.font || c->v != first.v)
                problem(m, "run \"" + joined + "\": dvitype has code " + std::to_string(c->code) + " in " + c->font +
                               " at v=" + std::to_string(c->v));
            const glyph* g = fixture_glyph(c->font, c->code);
            if (!g) {
                problem(m, c->font + " has no character " + std::to_string(c->code));
                continue;
            }
            const double at = run.x + (c->h - first.h) * dvitopix;
            const int x = static_cast<int>(std::floor(at + 0.5));
            const double frac = at - std::floor(at);
            const int alt = std::abs(frac - 0.5) < 0.01 ? (x == static_cast<int>(std::floor(at)) ? x + 1 : x - 1) : x;
            m.glyphs.push_back({g, x, alt, run.y,
                                "code " + std::to_string(c->code) + " of " + c->font + " in run \"" + joined +
                                    "\" at (" + std::to_string(run.x) + "," + std::to_string(run.y) + ")"});
        }
    }
    while (p < pages.size() && i == pages[p]->chars.size()) ++p, i = 0;
    if (p < pages.size())
        problem(out[p],
                "the trace ends before character " + std::to_string(i) + " of page [" + pages[p]->counters + "]");
    if (t < trace.size()) problem(out.back(), "the trace has more runs than dvitype lists characters");
    for (std::size_t k = 0; k < pages.size(); ++k) out[k].rules = pages[k]->rules;
    return out;
}

struct rect {
    int x0, y0, x1, y1;  // inclusive
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Checks a rendered page against the model: every glyph at its pixel, every
// rule (whose position the trace does not give) of exactly its size within
// 2 pixels of its exact position, and nothing else black anywhere outside
// the rectangles in `ignore`.  Returns the problems, one per line.
std::string check_page(const bitmap& got, const page_model& m, const std::vector<rect>& ignore = {}) {
    std::string problems = m.problems;
    int reported = 0;
    auto problem = [&](const std::string& s) {
        if (reported++ < 15) problems += s + "\n";
    };
    bitmap want(got.w, got.h);
    for (const placed_glyph& pg : m.glyphs) {
        const glyph& g = *pg.g;
        if (g.w == 0 || g.h == 0) continue;
        if (glyph_fits(got, g, pg.x, pg.y)) {
            paint(want, g, pg.x, pg.y);
        } else if (pg.x_alt != pg.x && glyph_fits(got, g, pg.x_alt, pg.y)) {
            paint(want, g, pg.x_alt, pg.y);
        } else {
            std::string where = "nowhere within 4 pixels";
            for (auto [dx, dy] : std::vector<std::pair<int, int>>{{-1, 0},
                                                                  {1, 0},
                                                                  {0, -1},
                                                                  {0, 1},
                                                                  {-2, 0},
                                                                  {2, 0},
                                                                  {-3, 0},
                                                                  {3, 0},
                                                                  {-4, 0},
                                                                  {4, 0},
                                                                  {-1, -1},
                                                                  {1, 1}})
                if (glyph_fits(got, g, pg.x + dx, pg.y + dy)) {
                    where = "at offset (" + std::to_string(dx) + "," + std::to_string(dy) + ")";
                    break;
                }
            const int x0 = pg.x - g.hoff, y0 = pg.y - g.voff;
            problem(pg.what + " must be at (" + std::to_string(pg.x) + "," + std::to_string(pg.y) + ") but is " +
                    where + "; the page there:\n" + got.art(x0 - 3, y0 - 3, x0 + g.w + 2, y0 + g.h + 2));
        }
    }
    for (const listed_rule& r : m.rules) {
        const int x = device_pixel(r.h), y = device_pixel(r.v);
        bool found = false;
        for (int d = 0; d <= 2 && !found; ++d)
            for (int dy = -d; dy <= d && !found; ++dy)
                for (int dx = -d; dx <= d && !found; ++dx)
                    if ((std::abs(dx) == d || std::abs(dy) == d) && rule_fits(got, x + dx, y + dy, r.width, r.height)) {
                        paint_rule(want, x + dx, y + dy, r.width, r.height);
                        found = true;
                    }
        if (!found)
            problem("rule " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                    " is not within 2 pixels of (" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    if (problems.empty()) {
        bitmap g = got;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                for (const rect& r : ignore)
                    if (r.holds(x, y))
                        g.px[static_cast<std::size_t>(y) * g.w + x] = want.px[static_cast<std::size_t>(y) * g.w + x];
        const std::string d = differences(g, want);
        if (!d.empty()) problems = "the page holds other pixels than its characters and rules: " + d + "\n";
    }
    return problems;
}

// The listing of a fixture in the order of the output: the last page first
// unless `forward`.
std::vector<const listed_page*> output_order(const std::vector<listed_page>& listing, bool forward) {
    std::vector<const listed_page*> v;
    for (const listed_page& p : listing) v.push_back(&p);
    if (!forward) std::reverse(v.begin(), v.end());
    return v;
}

// ---- hand-built fonts ------------------------------------------------------

// TFM width (a fix_word of the 10 point design size) of an advance of a
// whole number of pixels; DVI widths and PostScript advances made from it
// are within 1/10000 pixel of it.
std::int32_t tfm_for(int px) { return static_cast<std::int32_t>(std::lround(px / dvitopix / 655360.0 * 1048576.0)); }

glyph with_advance(glyph g, int px) { return g.widths(tfm_for(px), px * 65536); }

// Asymmetric test glyphs: flipping, mirroring or shifting any of them, or
// cutting its raster short, changes its pixels.
glyph glyph_F() {
    // 13 wide (two bytes a row, the second partly used), reference point
    // three columns left of the raster, three rows of descender, a lone
    // pixel in the bottom right corner.
    return with_advance(make_glyph('F', {"*************", "**...........", "**...........", "*********....",
                                         "**...........", "**...........", "**...........", "**...........",
                                         "**...........", "**...........", "**..........*"})
                            .offsets(-3, 7),
                        20);
}
glyph glyph_L() {
    // Reference point right of the raster and above its top row.
    return with_advance(
        make_glyph(200, {"*....*", "*.....", "*.....", "*.....", "*.....", "*.....", "******"}).offsets(9, -2), 20);
}
glyph glyph_J() {
    // Reference point inside the raster, on a white pixel.
    return with_advance(
        make_glyph('J', {"..*****", "....*..", "....*..", "....*..", "*...*..", ".***..."}).offsets(2, 4), 20);
}
// Another font's code 70, unlike glyph_F().
glyph glyph_other_F() {
    return with_advance(
        make_glyph('F', {"*..*..*", ".*.*.*.", "..***..", "*******", "..***..", ".*.*.*."}).offsets(0, 5), 20);
}
// 160 x 170, over the default limit of 150 for glyphs kept in the printer:
// a frame, a diagonal and a block in the top left corner; 20 rows below the
// baseline.
glyph glyph_big() {
    glyph g = make_glyph('G', 160, 170, [](int x, int y) {
        return x < 3 || y < 3 || x >= 157 || y >= 167 || std::abs(x - y * 160 / 170) < 2 || (x < 20 && y < 30);
    });
    return with_advance(g.offsets(5, 149), 170);
}

bytes pk_font(const std::vector<glyph>& glyphs) {
    pkbuilder pk;
    for (const glyph& g : glyphs) pk.add(g);
    return pk.finish();
}

dvifont font_def(int k, const std::string& name) { return dvifont{.k = k, .name = name}; }

// ---- 1. one character ------------------------------------------------------

struct onechar_case {
    std::vector<std::string> switches;
    int x, y;  // where the reference pixel must land
};

// The cases as the test listing shows them, without pointer bytes.
void PrintTo(const onechar_case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.switches) << " at " << c.x << "," << c.y;
}

class render_onechar : public ::testing::TestWithParam<onechar_case> {};

TEST_P(render_onechar, PageHoldsExactlyTheGlyphAtItsReferencePixel) {
    REQUIRE_GS();
    const onechar_case& c = GetParam();
    workspace w;
    w.copy_fixture("onechar.dvi");
    const rendering r = w.run("onechar", c.switches);
    ASSERT_EQ(r.pages.size(), 1u);
    const glyph A = glyph_text("cmr10-65.txt");
    ASSERT_EQ(A.hoff, -1);
    ASSERT_EQ(A.voff, 28);
    bitmap want(page_w, page_h);
    paint(want, A, c.x, c.y);
    ASSERT_EQ(want.outside, 0);
    ASSERT_GT(want.count(), 100);
    EXPECT_EQ(differences(r.pages[0], want), "");
}

INSTANTIATE_TEST_SUITE_P(offsets, render_onechar,
                         ::testing::Values(onechar_case{{}, 600, 600}, onechar_case{{"-x0.5in", "-y2in"}, 450, 900}),
                         [](const auto& info) { return info.param.switches.empty() ? "default" : "moved"; });

// ---- 2. hand-built glyphs set by set_char, set1 and put1 -------------------

TEST(render, HandBuiltGlyphsLandOnTheirComputedPixels) {
    REQUIRE_GS();
    workspace w(false);
    const glyph F = glyph_F(), L = glyph_L(), J = glyph_J();
    w.dir.write("fonts/300/tstf.pk", pk_font({F, L, J}));

    enum how { by_set_char, by_set1, by_put1 };
    struct placement {
        how cmd;
        const glyph* g;
        int x, y;  // pixels right of and below the DVI origin
    };
    const std::vector<placement> table = {{by_set_char, &F, 100, 100}, {by_set1, &L, 217, 100},
                                          {by_put1, &J, 333, 100},     {by_set1, &F, 401, 333},
                                          {by_put1, &L, 0, 500},       {by_set_char, &J, 1000, 2000},
                                          {by_put1, &F, 1700, 2600},   {by_set_char, &F, 55, 1234}};

    dvibuilder b;
    b.pre().bop().fontdef(font_def(0, "tstf")).font(0);
    bitmap want(page_w, page_h);
    for (const placement& p : table) {
        const std::int32_t h = sp_at(p.x), v = sp_at(p.y);
        // No rounding in doubt: the DVI position is within 0.01 pixel of p.
        ASSERT_LT(std::abs(h * dvitopix - p.x), 0.01);
        ASSERT_LT(std::abs(v * dvitopix - p.y), 0.01);
        b.push().right(h).down(v);
        if (p.cmd == by_set_char)
            b.set_char(p.g->code);
        else if (p.cmd == by_set1)
            b.set(1, p.g->code);
        else
            b.put(1, p.g->code);
        b.pop();
        paint(want, *p.g, margin + pixels(h), margin + pixels(v));
    }
    // A string of three: each advance is 20 pixels, so the characters
    // follow at whole pixels.
    {
        const std::int32_t h = sp_at(800), v = sp_at(700);
        b.push().right(h).down(v).set_char('F').set_char('J').set_char('F').pop();
        for (int i = 0; i < 3; ++i) paint(want, i == 1 ? J : F, margin + 800 + 20 * i, margin + 700);
    }
    b.eop();
    w.dir.write("hand.dvi", b.finish());

    ASSERT_EQ(want.outside, 0);
    const rendering r = w.run("hand", {"-q"});
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(differences(r.pages[0], want), "");
}

// ---- 3. rules --------------------------------------------------------------

TEST(render, RulesOfTheFixtureCoverExactlyTheirPixels) {
    REQUIRE_GS();
    workspace w;
    w.copy_fixture("rules.dvi");
    const rendering r = w.run("rules", {"-q"});
    // Two rules of the same size: the second one is written in the short form.
    EXPECT_NE(w.output("rules").find(" Q "), std::string::npos) << w.output("rules");
    ASSERT_EQ(r.pages.size(), 1u);
    const auto& pages = read_dvitype("rules.dvitype.txt");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].rules.size(), 6u);
    // No font is selected, so every position is the exact one, rounded.
    bitmap want(page_w, page_h);
    for (const listed_rule& q : pages[0].rules)
        paint_rule(want, device_pixel(q.h), device_pixel(q.v), q.width, q.height);
    EXPECT_EQ(differences(r.pages[0], want), "");
}

TEST(render, HandBuiltRulesAreExactInTheLongAndTheShortForm) {
    REQUIRE_GS();
    workspace w(false);
    w.dir.write("fonts/300/tstf.pk", pk_font({glyph_F()}));
    // Sizes are chosen with fractions well away from whole pixels, so that
    // rounding up is not in doubt; a rule thinner than a pixel gets one.
    struct rulecase {
        bool put;
        double height, width;  // pixels
        int x, y;              // lower left corner, from the DVI origin
        bool text_before;      // a character set between the rule before and this one
    };
    const std::vector<rulecase> table = {
        {false, 10.4, 30.6, 100, 100, false},   {false, 10.4, 30.6, 200, 100, false},  // same size: Q
        {true, 10.4, 30.6, 300, 150, true},     {false, 0.3, 200.5, 100, 300, false},
        {true, 50.2, 0.2, 400, 300, false},     {false, 50.2, 0.2, 420, 300, true},
        {false, 1.5, 1.5, 700, 700, false},     {true, 1.5, 1.5, 702, 720, false},
        {false, 123.7, 45.3, 1500, 2500, true}, {false, 123.7, 45.3, 1600, 2500, false}};
    dvibuilder b;
    b.pre().bop().fontdef(font_def(0, "tstf")).font(0);
    bitmap want(page_w, page_h);
    const glyph F = glyph_F();
    int text_y = 1000;
    for (const rulecase& c : table) {
        if (c.text_before) {
            b.push().right(sp_at(2000)).down(sp_at(text_y)).set_char('F').pop();
            paint(want, F, margin + 2000, margin + text_y);
            text_y += 40;
        }
        const std::int32_t hs = sp_at(c.height), ws = sp_at(c.width);
        b.push().right(sp_at(c.x)).down(sp_at(c.y));
        if (c.put)
            b.put_rule(hs, ws);
        else
            b.rule(hs, ws);
        b.pop();
        const int pw = rule_pixels(ws), ph = rule_pixels(hs);
        EXPECT_EQ(pw, std::max(1, static_cast<int>(std::ceil(c.width))));
        EXPECT_EQ(ph, std::max(1, static_cast<int>(std::ceil(c.height))));
        paint_rule(want, margin + c.x, margin + c.y, pw, ph);
    }
    b.eop();
    w.dir.write("rules.dvi", b.finish());
    const rendering r = w.run("rules", {"-q"});
    const std::string ps = w.output("rules");
    EXPECT_NE(ps.find(" Q "), std::string::npos) << ps;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(differences(r.pages[0], want), "");
}

// ---- 4. oversize glyphs ----------------------------------------------------

// Font tsta has F and J; font tstb has another F and the big G.  Strings
// after a group BB ... BE must come out in the right font at the right
// place, whether the group was inside a string, stood alone, or (with -s0)
// every character is a group.
class render_oversize : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(render_oversize, GroupAndTheStringsAfterItRenderInTheirFonts) {
    REQUIRE_GS();
    workspace w(false);
    const glyph F = glyph_F(), J = glyph_J(), F2 = glyph_other_F(), G = glyph_big();
    w.dir.write("fonts/300/tsta.pk", pk_font({F, J}));
    w.dir.write("fonts/300/tstb.pk", pk_font({F2, G}));

    dvibuilder b;
    b.pre().bop().fontdef(font_def(0, "tsta")).fontdef(font_def(1, "tstb"));
    bitmap want(page_w, page_h);
    // Sets the characters of one font from x on, painting what they must give.
    struct piece {
        int font;
        std::string text;
    };
    auto line = [&](int x, int y, const std::vector<piece>& pieces, bool put_first_big = false) {
        b.push().right(sp_at(x)).down(sp_at(y));
        for (const piece& p : pieces) {
            b.font(p.font);
            for (char ch : p.text) {
                const glyph& g = ch == 'G' ? G : p.font == 0 ? (ch == 'F' ? F : J) : F2;
                const bool put = put_first_big && ch == 'G';
                if (put)
                    b.put(1, static_cast<unsigned char>(ch));
                else
                    b.set_char(static_cast<unsigned char>(ch));
                paint(want, g, margin + x, margin + y);
                if (!put) x += ch == 'G' ? 170 : 20;
            }
        }
        b.pop();
    };
    line(100, 300, {{0, "FJ"}, {1, "G"}, {0, "JF"}});    // group between two fonts
    line(100, 600, {{1, "FGF"}});                        // group inside a string
    line(100, 900, {{1, "GFF"}}, true);                  // put1 of the group, then its font
    line(1000, 300, {{0, "F"}, {1, "GG"}, {0, "FJF"}});  // two groups in a row
    b.eop();
    w.dir.write("big.dvi", b.finish());

    std::vector<std::string> sw = GetParam();
    sw.push_back("-q");
    const rendering r = w.run("big", sw);
    EXPECT_NE(w.output("big").find("BB"), std::string::npos);
    ASSERT_EQ(r.pages.size(), 1u);
    ASSERT_EQ(want.outside, 0);
    EXPECT_EQ(differences(r.pages[0], want), "");
}

INSTANTIATE_TEST_SUITE_P(limits, render_oversize,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-s0"}),
                         [](const auto& info) { return info.param.empty() ? "default" : "s0"; });

// ---- 5. whole pages of plain TeX -------------------------------------------

// How many glyphs the output downloads with D, and how many different
// characters (with pixels) the pages set: the most a document needs.
long downloads(const std::string& ps) {
    static const std::regex d_re(R"(\]\s*\d+\s+D\s)");
    return std::distance(std::sregex_iterator(ps.begin(), ps.end(), d_re), std::sregex_iterator());
}
long distinct_glyphs(const std::vector<const listed_page*>& pages) {
    std::set<std::pair<std::string, int>> seen;
    for (const listed_page* p : pages)
        for (const listed_char& c : p->chars) {
            const glyph* g = fixture_glyph(c.font, c.code);
            if (g && g->w > 0 && g->h > 0) seen.emplace(c.font, c.code);
        }
    return static_cast<long>(seen.size());
}

// Every character dvitype lists is rendered on its pixel (see predict()),
// every rule within 2 pixels of its exact place, and nothing else is black.
// Glyphs are downloaded once, on the first page that is output, so in the
// default order (last page first) pages 2 and 1 show glyphs sent with
// page 3, and with -b pages 2 and 3 those sent with page 1.
class render_plain : public ::testing::TestWithParam<bool> {};

TEST_P(render_plain, EveryCharacterAndRuleIsAtItsPlaceAndNothingElse) {
    REQUIRE_GS();
    const bool forward = GetParam();
    const auto& listing = read_dvitype("plain.dvitype.txt");
    ASSERT_EQ(listing.size(), 3u);
    workspace w;
    w.copy_fixture("plain.dvi");
    std::vector<std::string> sw = {"-q", "-d128"};
    if (forward) sw.push_back("-b");
    const rendering r = w.run("plain", sw);
    ASSERT_EQ(r.pages.size(), 3u);
    const auto order = output_order(listing, forward);
    EXPECT_EQ(downloads(w.output("plain")), distinct_glyphs(order));
    const std::vector<page_model> model = predict(order, read_trace(r.trace));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("output page " + std::to_string(i + 1) + ", DVI page [" + order[i]->counters + "]");
        ASSERT_EQ(model[i].glyphs.size(), order[i]->chars.size());
        EXPECT_EQ(check_page(r.pages[i], model[i]), "");
    }
}

INSTANTIATE_TEST_SUITE_P(orders, render_plain, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "first_to_last" : "last_to_first"; });

// ---- 6. the same pages from PK, GF and PXL fonts ---------------------------

// PXL files made from the PK fixtures: the same rasters and offsets and TFM
// widths; a PXL file has no escapements.
void write_pxl_fonts(const workspace& w) {
    for (const auto& e : fs::directory_iterator(fs::path(TAVREK_FIXTURES) / "fonts" / "300")) {
        if (e.path().extension() != ".pk") continue;
        const pkfont f = pk_read(read_file(e.path()));
        pxlbuilder pxl;
        for (const pkchar& c : f.chars)
            if (c.g.code < 128) pxl.add(c.g);
        w.dir.write("fonts/1500/" + e.path().stem().string() + ".pxl",
                    pxl.finish({.checksum = f.checksum, .mag = 1500, .design_size = f.design_size}));
    }
}

// How many pixels a character's escapement in its PK file (what Metafont
// rounded) is off its TFM width rounded to pixels (what a PXL font gives).
int escapement_difference(const listed_char& c) {
    static std::map<std::string, double> design;  // points
    if (!design.count(c.font))
        design[c.font] =
            pk_read(read_file(fs::path(TAVREK_FIXTURES) / "fonts" / "300" / (c.font + ".pk"))).design_size / 1048576.0;
    const glyph* g = fixture_glyph(c.font, c.code);
    const double tfm_px = g->tfm / 1048576.0 * design[c.font] * 300 / 72.27;
    return static_cast<int>(std::abs(std::lround(tfm_px) - std::lround(g->dx / 65536.0)));
}

// GF files hold the same rasters and escapements as the PK files, so the
// pages are the same, pixel for pixel.  With PXL files the program advances
// by the rounded TFM widths instead of the escapements: where the two differ
// (a few characters of these fonts), the runs that follow on that page may
// start a pixel or so away: never more than the differences so far add up
// to, since small motions add the same to both, large ones set both afresh
// and the drift limit only pulls them closer together.  So the PXL pages are checked on their own, as in render_plain,
// and their runs against the PK ones: the same characters on the same baselines, each starting on the same pixel unless
// characters with differing escapements came before it on its page.
TEST(render, PlainPagesFromPkGfAndPxlFonts) {
    REQUIRE_GS();
    workspace pk, gf, pxl(false);
    for (const workspace* w : {&pk, &gf, &pxl}) w->copy_fixture("plain.dvi");
    write_pxl_fonts(pxl);
    const std::vector<std::string> sw = {"-q", "-b", "-d128"};
    const rendering from_pk = pk.run("plain", sw, {{"FONTLIST", "PK"}});
    const rendering from_gf = gf.run("plain", sw, {{"FONTLIST", "GF"}});
    const rendering from_pxl = pxl.run("plain", sw, {{"FONTLIST", "PXL"}});
    // Each run really read its own format.
    EXPECT_NE(pk.output("plain").find("cmr10.pk"), std::string::npos);
    EXPECT_NE(gf.output("plain").find("cmr10.gf"), std::string::npos);
    EXPECT_NE(pxl.output("plain").find("cmr10.pxl"), std::string::npos);
    ASSERT_EQ(from_pk.pages.size(), 3u);
    ASSERT_EQ(from_gf.pages.size(), 3u);
    ASSERT_EQ(from_pxl.pages.size(), 3u);

    const auto& listing = read_dvitype("plain.dvitype.txt");
    const auto order = output_order(listing, true);
    const std::vector<page_model> pk_model = predict(order, read_trace(from_pk.trace));
    const std::vector<page_model> pxl_model = predict(order, read_trace(from_pxl.trace));
    long differing = 0;  // runs after a differing escapement
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_GT(from_pk.pages[i].count(), 10000);
        EXPECT_EQ(differences(from_gf.pages[i], from_pk.pages[i]), "") << "GF against PK";
        EXPECT_EQ(check_page(from_pxl.pages[i], pxl_model[i]), "") << "PXL";

        const auto& a = pk_model[i].runs;
        const auto& b = pxl_model[i].runs;
        ASSERT_EQ(a.size(), b.size());
        int off = 0;  // pixels the escapements so far on this page are off the TFM widths
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].text, b[k].text) << "run " << k;
            EXPECT_EQ(a[k].y, b[k].y) << "run " << k << " \"" << a[k].text << "\"";
            EXPECT_LE(std::abs(a[k].x - b[k].x), off) << "run " << k << " \"" << a[k].text << "\" starts at x "
                                                      << b[k].x << " from PXL, " << a[k].x << " from PK";
            for (const listed_char* ch : pk_model[i].run_chars[k]) off += escapement_difference(*ch);
            differing += off > 0;
        }
    }
    // The comparison means something: some escapements do differ.
    EXPECT_GT(differing, 0);
}

// ---- 7. pages kept in save/restore, and copies -----------------------------

struct copies_case {
    std::vector<std::string> switches;
    int copies;
    bool resend;  // glyphs sent again for every page
};

void PrintTo(const copies_case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.switches) << " copies " << c.copies << (c.resend ? " resent" : "");
}

class render_copies : public ::testing::TestWithParam<copies_case> {};

// -v sends the glyphs again on every page, inside a save and restore; -c2
// asks for two copies by #copies, which Ghostscript honours, so each page
// comes out twice in a row.  Either way the pages are those of a plain run
// (which render_plain checks).
TEST_P(render_copies, PagesAreThoseOfAPlainRun) {
    REQUIRE_GS();
    const copies_case& c = GetParam();
    workspace w;
    w.copy_fixture("plain.dvi");
    const rendering plain = w.run("plain", {"-q"});
    ASSERT_EQ(plain.pages.size(), 3u);
    std::vector<std::string> sw = c.switches;
    sw.push_back("-q");
    const rendering r = w.run("plain", sw);
    const auto& listing = read_dvitype("plain.dvitype.txt");
    const auto order = output_order(listing, false);
    long glyphs = 0;
    if (c.resend)
        for (const listed_page* p : order) glyphs += distinct_glyphs({p});
    else
        glyphs = distinct_glyphs(order);
    EXPECT_EQ(downloads(w.output("plain")), glyphs);
    ASSERT_EQ(r.pages.size(), 3u * c.copies);
    for (std::size_t i = 0; i < r.pages.size(); ++i)
        EXPECT_EQ(differences(r.pages[i], plain.pages[i / c.copies]), "") << "output page " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(switches, render_copies,
                         ::testing::Values(copies_case{{"-v"}, 1, true}, copies_case{{"-c2"}, 2, false},
                                           copies_case{{"-v", "-c2"}, 2, true}),
                         [](const auto& info) {
                             std::string n;
                             for (const auto& s : info.param.switches) n += s.substr(1);
                             return n;
                         });

// ---- 8. included figures ---------------------------------------------------

// fig.ps, 72 x 72 points: a square outline from 4 to 68 points, 2 points
// wide, and a disk of radius 20 points around (36, 36).  In pixels the
// outline's sides cover 12.5 .. 20.83 and 279.17 .. 287.5 from the lower
// left corner, so they paint the pixels 12..20 and 279..287 that they touch;
// the disk has radius 83.3 around (150, 150).
//
// (x, y) is the corner's device position: a pixel corner, y counted down
// from the top of the page.  Picture pixel (c, r), c columns right of the
// corner and r rows up from it, is device pixel (x + c, y - 1 - r).
std::string check_figure(const bitmap& page, int x, int y) {
    std::ostringstream bad;
    int reported = 0;
    auto expect = [&](int c, int r, bool black, const char* what) {
        if (page.black(x + c, y - 1 - r) != black && reported++ < 10)
            bad << what << ": picture pixel (" << c << "," << r << "), device pixel (" << x + c << "," << y - 1 - r
                << "), is " << (black ? "white" : "black") << "\n";
    };
    auto side = [](int d) { return (d >= 12 && d <= 20) || (d >= 279 && d <= 287); };
    // Across each side of the outline, away from the corners and the disk.
    for (int t = 30; t <= 270; t += 3)
        for (int d = 0; d < 300; ++d) {
            if (d > 45 && d < 255) continue;
            expect(d, t, side(d), "outline, left or right side");
            expect(t, d, side(d), "outline, bottom or top side");
        }
    for (int r = 40; r <= 260; ++r)
        for (int c = 40; c <= 260; ++c) {
            const double dist = std::hypot(c + 0.5 - 150, r + 0.5 - 150);
            if (dist < 82)
                expect(c, r, true, "disk");
            else if (dist > 85 && dist < 125)
                expect(c, r, false, "around the disk");
        }
    return bad.str();
}

TEST(render, IncludedFigureAndOverlayAreAtTheirPlaces) {
    REQUIRE_GS();
    const auto& listing = read_dvitype("figure.dvitype.txt");
    ASSERT_EQ(listing.size(), 1u);
    std::optional<listed_special> include;
    for (const listed_special& s : listing[0].specials)
        if (s.text.rfind("include", 0) == 0) include = s;
    ASSERT_TRUE(include);
    const int x = device_pixel(include->h), y = device_pixel(include->v);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 900);
    workspace w;
    w.copy_fixture("figure.dvi");
    w.copy_fixture("fig.ps");
    const rendering r = w.run("figure", {"-q", "-d128"});
    ASSERT_EQ(r.pages.size(), 1u);
    // include: the picture's lower left corner at the special's position,
    // the corner of device pixel (hh, vv) that user space point (hh, 3300-vv)
    // names; overlay: at the lower left corner of the page.
    EXPECT_EQ(check_figure(r.pages[0], x, y), "") << "include fig.ps";
    EXPECT_EQ(check_figure(r.pages[0], 0, page_h), "") << "overlay fig.ps";
    // The text of the page is all there, at its places, and besides it there
    // is nothing but the two pictures' squares.
    const std::vector<page_model> model = predict(output_order(listing, false), read_trace(r.trace));
    ASSERT_EQ(model[0].glyphs.size(), listing[0].chars.size());
    EXPECT_EQ(
        check_page(r.pages[0], model[0], {rect{x, y - 300, x + 299, y - 1}, rect{0, page_h - 300, 299, page_h - 1}}),
        "");
}

// Figures that set the page up or print it, as the files of other programs
// do (a dvips -E file calls setpageparams through statusdict; drawing
// programs call initgraphics, erasepage, copypage, setpagedevice): inside a
// figure these do the page no harm, and initmatrix, initclip and
// initgraphics give the figure's own space and clip. A 20-point rule
// before and after two figures; one is clipped to its box and then fills
// far beyond it after initclip, the other is included. Each paints its
// 100-point box at its place, the rules stay, and nothing else is painted.
TEST(render, FiguresThatResetOrPrintThePageLeaveItAlone) {
    REQUIRE_GS();
    workspace w;
    const std::string setup =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
        "statusdict /setpageparams known { 200 150 0 1 statusdict begin { setpageparams } stopped end pop } if\n"
        "statusdict /setpage known { 200 150 1 statusdict begin { setpage } stopped pop end } if\n"
        "statusdict /a4tray known { statusdict begin a4tray end } if\n"
        "<< /PageSize [200 200] >> setpagedevice erasepage copypage\n"
        "/letter where { pop letter } if showpage\n"
        "true setglobal\n";
    const std::string square = "0 0 moveto 100 0 rlineto 0 100 rlineto -100 0 rlineto closepath fill\n";
    w.dir.write("reset.eps", setup + "100 100 translate 0.5 setgray initgraphics " + square +
                                 "initclip -3000 -3000 moveto 6000 0 rlineto 0 6000 rlineto -6000 0 rlineto fill\n");
    w.dir.write("plain.eps", setup + "2 2 scale initmatrix " + square + "showpage\n");
    dvibuilder b;
    b.pre().bop();
    b.down(pt(200)).right(pt(50)).put_rule(pt(20), pt(20));
    b.right(pt(100)).xxx("PSfile=\"reset.eps\" llx=0 lly=0 urx=100 ury=100 rwi=1000 clip");
    b.right(pt(150)).xxx("include plain.eps");
    b.right(pt(150)).put_rule(pt(20), pt(20)).eop();
    w.dir.write("reset.dvi", b.finish());
    const rendering r = w.run("reset", {"-q"});
    // The page settings of statusdict do nothing in Ghostscript; a printer's
    // reset the page. So the page is printed a second time on such a
    // "printer": statusdict's setpageparams and setpage erasing the page,
    // made so before the document.
    w.dir.write("printer.tvk",
                "statusdict begin /setpageparams { pop pop pop pop erasepage } bind def\n"
                "/setpage { pop pop pop erasepage } bind def end\n" +
                    w.output("reset"));
    const rendering printer = render(w.dir / "printer.tvk");
    ASSERT_TRUE(printer.gs_ok) << printer.console;
    for (const rendering* g : {&r, &printer}) {
        const char* what = g == &r ? "in Ghostscript" : "on a printer whose page settings erase the page";
        ASSERT_EQ(g->pages.size(), 1u) << what << ": showpage and copypage print nothing";
        const bitmap& p = g->pages[0];
        const int y = device_pixel(pt(200)), box = 417;  // 100 points at 300 dpi
        const int rule0 = device_pixel(pt(50)), fig1 = device_pixel(pt(150)), fig2 = device_pixel(pt(300)),
                  rule1 = device_pixel(pt(450));
        long black = 0;
        for (int yy = 0; yy < p.h; ++yy)
            for (int xx = 0; xx < p.w; ++xx) black += p.black(xx, yy);
        EXPECT_TRUE(p.black(rule0 + 40, y - 40)) << what << ": the rule before the figures";
        EXPECT_TRUE(p.black(rule1 + 40, y - 40)) << what << ": the rule after them";
        for (int fig : {fig1, fig2}) {
            EXPECT_TRUE(p.black(fig + 5, y - 5) && p.black(fig + box - 5, y - box + 5))
                << what << ": the box of the figure at " << fig;
            EXPECT_FALSE(p.black(fig + box / 2, y + 10) || p.black(fig + box / 2, y - box - 10))
                << what << ": nothing above or below the figure at " << fig;
        }
        // Both boxes and both rules, and not a pixel more: about 2 x 417 x
        // 417 and 2 x 83 x 83 pixels.
        EXPECT_NEAR(black, 2L * box * box + 2L * 83 * 83, 4000) << what;
    }
}

// ---- fonts that fall back to one file --------------------------------------

// fallback.dvi run with -m1: page 1 is set in cmr10 and cmbx12 at their
// design sizes, which -m1 wants at 360 dpi; page 2 in sizes that -m1 wants at
// 394 and 432 dpi. With only the 360 dpi files at hand, every size of page 2
// falls back to the file of a font of page 1, at the same magnification, and
// so to the same PostScript name under the name rule. Each record keeps a
// font of its own: page 1 renders at exactly the pixels of a run with every
// size present (made by Metafont once, and kept in the build folder).
TEST(render, FontsFoundAtTheirSizePrintAsWithEverySizePresent) {
    REQUIRE_GS();
    if (find_in_path("mf").empty() || find_in_path("gftopk").empty()) GTEST_SKIP() << "mf or gftopk is not installed";
    const fs::path cache = fs::absolute("mfcache-m1");
    runoptions o;
    o.timeout = std::chrono::milliseconds(240000);
    o.env["TAVREK"] = TAVREK_BIN;  // which fonts the file needs, as the program under test finds them
    const runresult made =
        run_program(TAVREK_SOURCE_DIR "/scripts/mkfonts", {"-m1", cache.string(), TAVREK_FIXTURES "/fallback.dvi"}, o);
    ASSERT_TRUE(made.exited(0)) << made.describe();
    for (const char* f : {"360/cmr10.pk", "394/cmr10.pk", "432/cmr10.pk", "360/cmbx12.pk", "432/cmbx12.pk"})
        ASSERT_TRUE(fs::exists(cache / f)) << f;

    workspace every(false), few(false);
    fs::create_directory_symlink(cache, every.dir / "fonts");
    fs::create_directories(few.dir / "fonts");
    fs::create_directory_symlink(cache / "360", few.dir / "fonts" / "360");
    std::vector<rendering> renders;
    std::vector<std::string> outputs, consoles;
    for (const workspace* w : {&every, &few}) {
        w->copy_fixture("fallback.dvi");
        const runresult r =
            run_tavrek({"-m1", "fallback.dvi"}, {{"TEXFONTS", "fonts/"}, {"SOURCE_DATE_EPOCH", "0"}}, w->dir.str());
        ASSERT_TRUE(r.exited(0)) << r.describe();
        consoles.push_back(r.err);
        outputs.push_back(w->output("fallback"));
        renders.push_back(render(w->dir / "fallback.tvk"));
        ASSERT_TRUE(renders.back().gs_ok) << renders.back().console;
        ASSERT_EQ(renders.back().pages.size(), 2u);
    }
    auto occurrences = [](const std::string& s, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    };
    // The run with few sizes did fall back, three sizes to two files, and
    // each of the five records has a font of its own.
    EXPECT_EQ(occurrences(consoles[1], "---using nearest neighbor"), 3u) << consoles[1];
    EXPECT_EQ(occurrences(outputs[1], "/cmr10_1800 NF"), 1u);
    EXPECT_EQ(occurrences(outputs[1], "/cmr10_1800_2 NF"), 1u);
    EXPECT_EQ(occurrences(outputs[1], "/cmr10_1800_3 NF"), 1u);
    EXPECT_EQ(occurrences(outputs[1], " NF % "), 5u);
    // Pages come last first: page 1 is the second image. It is the same;
    // page 2, printed from the wrong sizes, is not.
    EXPECT_EQ(differences(renders[1].pages[1], renders[0].pages[1]), "");
    EXPECT_GT(renders[0].pages[1].count(), 1000);
    EXPECT_NE(differences(renders[1].pages[0], renders[0].pages[0]), "");
}

}  // namespace
}  // namespace tavrek::test
