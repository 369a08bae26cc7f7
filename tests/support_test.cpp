// Checks of the test-support builders against the TeX tools that read the
// same formats (dvitype, pktype, pktogf, gftopk, gftype) and against the
// reference readers in the support headers.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/dvibuild.h"
#include "support/gfbuild.h"
#include "support/glyph.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"
#include "support/runtavrek.h"

namespace tavrek::test {
namespace {

// ---- helpers ---------------------------------------------------------------

#define REQUIRE_TOOL(var, name)                 \
    const std::string var = find_in_path(name); \
    if (var.empty()) GTEST_SKIP() << name << " is not installed (TeX Live)"

// A tool's whole console, both streams.
std::string console(const runresult& r) { return r.out + r.err; }

using pixelset = std::set<std::pair<int, int>>;  // (m, n), n upwards

// Black pixels in GF coordinates: column m = x - hoff, row n = voff - y.
pixelset black_pixels(const glyph& g) {
    // With hoff -2 and voff 9, the top left pixel (x 0, y 0) becomes (2, 9), and the row below it
    // gets n = 8. A set of positions ignores blank borders, so a box that a tool has trimmed still
    // compares equal.
    pixelset s;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.rows[y][x]) s.emplace(x - g.hoff, g.voff - y);
    return s;
}

// Per character code, the black pixels that `gftype -i` draws.
std::map<std::uint32_t, pixelset> parse_gftype_images(const std::string& text) {
    std::map<std::uint32_t, pixelset> out;
    std::istringstream in(text);
    // The second group is present when the code is above 255. Character 200 with extension 1 is
    // 200 + 256 * 1 = 456.
    static const std::regex begin(R"(^\d+: beginning of char (\d+)(?: with extension (\d+))?)");
    static const std::regex top(R"(^\.<--This pixel's lower left corner is at \((-?\d+),(-?\d+)\))");
    std::uint32_t code = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, begin)) {
            code = std::stoul(m[1]) + (m[2].matched ? 256 * std::stoul(m[2]) : 0);
            // Indexing alone creates the entry. A glyph without black pixels then has an empty
            // set, where the callers' at() would otherwise throw.
            out[code];
        } else if (std::regex_search(line, m, top)) {
            const int m0 = std::stoi(m[1]);
            // The marker gives the lower left corner of its own pixel, one row above the picture.
            // A marker at (0,8) therefore puts the first picture line at n = 7.
            int n = std::stoi(m[2]) - 1;
            // The picture ends at the next line that starts with ".<--", which this loop consumes,
            // or at the end of the text. A blank line is a row without black pixels, so it must
            // still lower n.
            while (std::getline(in, line) && line.rfind(".<--", 0) != 0) {
                for (std::size_t i = 0; i < line.size(); ++i)
                    if (line[i] == '*') out[code].emplace(m0 + static_cast<int>(i), n);
                --n;
            }
        }
    }
    return out;
}

// What pktype says about one character packet.
struct pktype_char {
    // flag is the whole flag byte: dyn_f in the high four bits, the colour of the first run in bit
    // 8, and the form of the packet preamble in the low three bits.
    int flag = 0, dyn_f = 0;
    std::uint32_t code = 0;
    int w = 0, h = 0, hoff = 0, voff = 0;
    std::int64_t tfm = 0, dx = 0;
    std::vector<std::vector<bool>> rows;
};

// pktype prints a bitmap as rows of '*' and '.', and run counts as
// "(white)", "black" and "[repeat]"; the colours are checked against the
// alternation that the flag byte starts.
std::vector<pktype_char> parse_pktype(const std::string& text) {
    static const std::regex head(R"(^\d+:  Flag byte = (\d+)  Character = (\d+))");
    static const std::regex dyn(R"(Dynamic packing variable = (\d+))");
    static const std::regex widths(R"(TFM width = (\d+)  dx = (\d+))");
    static const std::regex dims(R"(Height = (\d+)  Width = (\d+)  X-offset = (-?\d+)  Y-offset = (-?\d+))");
    // One group matches per token: group 1 is a white run, group 2 a repeat count, group 3 a black
    // run. "(3)2[1](4)" reads as white 3, black 2, repeat 1, white 4.
    static const std::regex token(R"(\((\d+)\)|\[(\d+)\]|(\d+))");
    std::vector<pktype_char> out;
    std::vector<std::string> raster;  // the lines of the packet being read
    bool open = false;
    // Turns the collected lines into rows once the packet is complete, since the raster needs the
    // sizes and dyn_f from the header lines. Clearing open first makes a second call do nothing,
    // so the loop can call it at every possible end of a packet.
    auto close = [&] {
        if (!open) return;
        open = false;
        pktype_char& c = out.back();
        // A dyn_f of 14 marks a plain bitmap, so each line is read as pixels. Lower values mean
        // run counts, which are handled further down.
        if (c.dyn_f == 14) {
            for (const std::string& l : raster) {
                std::vector<bool> row;
                for (char ch : l)
                    if (ch == '*' || ch == '.') row.push_back(ch == '*');
                // A line without any pixel character is no row of the glyph; adding it would make
                // the row count differ from the height.
                if (!row.empty()) c.rows.push_back(row);
            }
            return;
        }
        std::vector<pkitem> items;
        // Bit 8 of the flag byte says that the first run is black. A flag of 136 is 128 + 8, that
        // is dyn_f 8 starting with black.
        bool black = c.flag & 8;
        std::string all;
        // Runs carry on from one printed line to the next, so the colour has to alternate over the
        // whole packet and not start afresh on each line.
        for (const std::string& l : raster) all += l + " ";
        for (std::sregex_iterator it(all.begin(), all.end(), token), end; it != end; ++it) {
            const std::smatch& m = *it;
            // A repeat count paints nothing itself, so the colour that is due next stays as it is.
            if (m[2].matched) {
                items.push_back(pkrepeat(std::stoul(m[2])));
                continue;
            }
            // Group 1 means white, so the two flags must differ. White while black is due gives
            // true == true, and black while white is due gives false == false; both throw.
            if (m[1].matched == black) throw std::runtime_error("pktype run colour out of turn");
            items.push_back(pkrun(std::stoul(m[1].matched ? m[1] : m[3])));
            black = !black;
        }
        c.rows = pk_rows(items, c.w, c.h, c.flag & 8);
    };
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // A new header also ends the packet before it. That packet has to be closed before raster
        // is cleared and the new entry is pushed, because close works on out.back().
        if (std::regex_search(line, m, head)) {
            close();
            raster.clear();
            open = true;
            out.push_back({});
            out.back().flag = std::stoi(m[1]);
            out.back().code = std::stoul(m[2]);
        } else if (!open) {
            // Lines before the first packet, or after one has been closed, belong to no character
            // and are passed over.
            continue;
        } else if (std::regex_search(line, m, dyn)) {
            out.back().dyn_f = std::stoi(m[1]);
        } else if (std::regex_search(line, m, widths)) {
            out.back().tfm = std::stoll(m[1]);
            out.back().dx = std::stoll(m[2]);
        } else if (std::regex_search(line, m, dims)) {
            out.back().h = std::stoi(m[1]);
            out.back().w = std::stoi(m[2]);
            out.back().hoff = std::stoi(m[3]);
            out.back().voff = std::stoi(m[4]);
        } else if (line.rfind("  ", 0) == 0) {
            // The header patterns are tried before this indent test, so an indented header line is
            // never taken for raster.
            raster.push_back(line);
        } else {
            close();  // a special, a no_op or the postamble
        }
    }
    // The last packet may have no line after it that would close it.
    close();
    return out;
}

// The glyphs that the font round trips use: repeated rows, all-black rows,
// long runs, a 40-pixel-wide glyph, a glyph of width 0 and offsets of
// both signs.
std::vector<glyph> sample_glyphs() {
    // Other tests rely on this list: element 0 must stay the 8 by 8 'A', code 200 is the one above
    // the PXL range, and at least five glyphs must touch all four edges of their box.
    std::vector<glyph> gs;
    gs.push_back(make_glyph(
        'A', {"...**...", "..*..*..", ".*....*.", ".*....*.", ".*....*.", "********", "*......*", "*......*"}));
    gs.push_back(
        make_glyph('B', {"******", "******", "******", "**..**", "**..**", "******", "******"}).offsets(-2, 9));
    gs.push_back(make_glyph('W', 40, 6, [](int x, int y) { return (x * 7 + y * 3) % 11 < 4; }).offsets(3, -2));
    gs.push_back(make_glyph('L', 60, 40, [](int x, int y) { return x == y || (x == 59 && y > 30); }));
    gs.push_back(make_glyph('.', 3, 3, [](int, int) { return true; }));
    // No rows at all, but a width and an escapement: the packet has to keep its metrics without
    // any raster.
    gs.push_back(make_glyph(' ', std::vector<std::string>{}).widths(0x40000, 5 << 16));
    gs.push_back(make_glyph('|', 0, 4, [](int, int) { return true; }));
    gs.push_back(make_glyph(200, {"*.*.*.*.*", ".*.*.*.*.", "*.*.*.*.*", "*.*.*.*.*"}).offsets(4, 3));
    return gs;
}

// ---- bytes -----------------------------------------------------------------

TEST(Bytes, BigEndianPutsAndReads) {
    struct row {
        int n;
        std::int64_t v;
        bool is_signed;
        bytes want;
    };
    // The byte 0xfe comes up twice, as 254 and as -2. Nothing in the data tells them apart, so
    // each row also says which pair of put and read functions to use.
    const std::vector<row> rows = {
        {1, 0xfe, false, {0xfe}},
        {1, -2, true, {0xfe}},
        {2, 0x1234, false, {0x12, 0x34}},
        {3, -1, true, {0xff, 0xff, 0xff}},
        {3, 0x123456, false, {0x12, 0x34, 0x56}},
        {4, 0xdeadbeef, false, {0xde, 0xad, 0xbe, 0xef}},
        {4, -2147483647 - 1, true, {0x80, 0, 0, 0}},
    };
    for (const row& r : rows) {
        bytewriter w;
        r.is_signed ? w.s(r.n, r.v) : w.u(r.n, r.v);
        EXPECT_EQ(w.data(), r.want) << r.n << " " << r.v;
        EXPECT_EQ(r.is_signed ? get_s(w.data(), 0, r.n) : static_cast<std::int64_t>(get_u(w.data(), 0, r.n)), r.v);
    }
    bytewriter w;
    // One byte holds 0 to 255 unsigned and -128 to 127 signed, so 256 and 128 are the first values
    // out of range. be() makes no such check and writes the low bytes, which turns -1 into ff ff.
    EXPECT_THROW(w.u(1, 256), std::out_of_range);
    EXPECT_THROW(w.s(1, 128), std::out_of_range);
    EXPECT_THROW(w.u(2, -1), std::out_of_range);
    EXPECT_EQ(w.be(2, -1).data(), (bytes{0xff, 0xff}));
}

TEST(Bytes, MalformedCopiesAndFiles) {
    const bytes b = {1, 2, 3, 4, 5};
    // A length beyond the end gives back the whole input. patched takes an offset and a value,
    // with the byte count between them when it is more than one; inserted accepts an offset equal
    // to the size and then appends.
    EXPECT_EQ(truncated(b, 2), (bytes{1, 2}));
    EXPECT_EQ(truncated(b, 99), b);
    EXPECT_EQ(patched(b, 1, 9), (bytes{1, 9, 3, 4, 5}));
    EXPECT_EQ(patched(b, 1, 3, -1), (bytes{1, 0xff, 0xff, 0xff, 5}));
    EXPECT_EQ(inserted(b, 5, {7, 7}), (bytes{1, 2, 3, 4, 5, 7, 7}));
    tempdir dir;
    // The sub folder does not exist yet, so write has to create it; it returns the full path,
    // which read_file opens directly.
    EXPECT_EQ(read_file(dir.write("sub/x.bin", b)), b);
    EXPECT_EQ(dir.read_text("sub/x.bin").size(), 5u);
}

// ---- DVI -------------------------------------------------------------------

// The checksum that a TFM file carries in its first header word.
std::uint32_t tfm_checksum(const std::string& path) {
    // A TFM file opens with twelve two-byte lengths, 24 bytes in all, so the header starts at
    // offset 24.
    return static_cast<std::uint32_t>(get_u(read_file(path), 24, 4));
}

TEST(DviBuilder, DvitypeAcceptsATwoPageFileAndPlacesItsCharacters) {
    REQUIRE_TOOL(dvitype, "dvitype");
    REQUIRE_TOOL(kpsewhich, "kpsewhich");
    runresult where = run_program(kpsewhich, {"cmr10.tfm"});
    // kpsewhich prints the path and a newline. When it finds nothing the output is empty, find
    // returns npos, and substr yields the empty string tested next.
    std::string tfm = where.out.substr(0, where.out.find('\n'));
    if (tfm.empty()) GTEST_SKIP() << "cmr10.tfm is not installed";
    // The font definitions must carry the real checksum: dvitype warns when it differs from the
    // TFM file, and this test accepts no warning.
    const std::uint32_t cs = tfm_checksum(tfm);

    dvibuilder b;
    b.pre({.comment = " two pages"});
    b.bop({1, 0, 0, 0, 0, 0, 0, 0, 0, -3});
    b.fontdef({.k = 0, .name = "cmr10", .checksum = cs});
    // Font numbers above 63 do not fit the one-byte font commands, so selecting font 70 covers the
    // form with an operand.
    b.fontdef({.k = 70, .name = "cmr10", .checksum = cs, .scaled = pt(12)});
    b.font(0).push().down(pt(20)).right(pt(30)).w(pt(1)).w0().x(pt(-0.5)).x0();
    // This push lies inside the one on the line above, which takes the stack to depth 2. dvitype
    // labels the outer push level 0 and this one level 1.
    b.set_char('A').push().nop().pop().rule(pt(0.4), pt(10)).put_rule(pt(2), pt(2));
    b.xxx("ps: 0 setgray").xxx(4, "long form special").pop();
    b.font(70).down(3, pt(40)).y(pt(6)).y0().z(pt(-3)).z0().text("Hi").put_char(127).eop();
    // In DVI each page starts at (0, 0) with no current font, so the font has to be selected again
    // although its definition from page 1 still holds.
    b.bop().font(0).down(pt(100)).right(4, pt(72)).set(2, 'B').put(1, 'C').font(70).set_char('D');
    b.eop();
    ASSERT_EQ(b.max_depth(), 2);
    tempdir dir;
    const auto path = dir.write("two.dvi", b.finish());

    const runresult r = run_program(dvitype, {path.string()});
    const std::string text = console(r);
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(text.find("Bad DVI file"), std::string::npos) << text;
    EXPECT_EQ(text.find("!"), std::string::npos) << text;  // dvitype's warnings end in '!'
    EXPECT_NE(text.find("maxstackdepth=2, totalpages=2"), std::string::npos) << text;
    EXPECT_NE(text.find("xxx 'long form special'"), std::string::npos) << text;

    // 'A' at h = 30pt + 1pt + 1pt - 0.5pt - 0.5pt and v = 20pt; the push after
    // it shows v.
    std::smatch m;
    // The number before the '+' is h before the character's own width is added, so it shows where
    // the character is placed.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(setchar65 h:=(-?\d+)\+)"))) << text;
    EXPECT_EQ(std::stol(m[1]), pt(31));
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(level 1:\(h=\d+,v=(-?\d+),)"))) << text;
    EXPECT_EQ(std::stol(m[1]), pt(20));
    // Page 2: set2 'B' at h = 72pt, v = 100pt.
    const std::string page2 = text.substr(text.find("beginning of page 2"));
    // 100pt is 6553600 scaled points, too large for two signed bytes but within three, hence
    // down3. Searching from page 2 on keeps the moves of page 1 from matching first.
    ASSERT_TRUE(std::regex_search(page2, m, std::regex(R"(down3 \d+ v:=0\+\d+=(\d+))"))) << text;
    EXPECT_EQ(std::stol(m[1]), pt(100));
    ASSERT_TRUE(std::regex_search(page2, m, std::regex(R"(set2 66 h:=(\d+)\+)"))) << text;
    EXPECT_EQ(std::stol(m[1]), pt(72));
}

TEST(DviBuilder, MalformedFinishesAreWhatTheySay) {
    REQUIRE_TOOL(dvitype, "dvitype");
    dvibuilder b;
    b.pre();
    b.bop().fontdef({.k = 0}).font(0).push().set_char('A').pop().eop();
    b.bop().font(0).set_char('B').eop();
    dvibuilder chain;  // page 2 names a wrong previous bop
    chain.pre();
    // Byte 7 lies inside the preamble, so walking back from page 2 lands on a byte that starts no
    // page.
    chain.bop().eop().bop({2}, 7).eop();

    struct row {
        const char* name;
        bytes file;
        bool rejected;  // dvitype exits non-zero
        const char* says;
    };
    // finish() is called again and again on the same builder, each time with one thing changed.
    // Errors that break the way back from the trailer to the pages end in a non-zero exit; wrong
    // counts, absent font definitions and the preamble id only draw a message. The truncated row
    // drops the last three bytes of page 2 (font, 'B', eop) and has no postamble.
    const std::vector<row> rows = {
        {"stack depth", b.finish({.stack_depth = 0}), false, "push deeper than claimed in postamble!"},
        {"page count", b.finish({.pages = 5}), false, "there are really 2 pages, not 5!"},
        {"trailer id", b.finish({.id = 3}), true, "ID byte is 3!"},
        {"short padding", b.finish({.padding = 2}), true, "ID byte is"},
        {"no postamble", b.finish({.omit_postamble = true}), true, "ID byte is"},
        {"last bop", b.finish({.last_bop = 15}), true, "byte 15 is not bop!"},
        {"post pointer", b.finish({.post_pointer = 3}), true, "byte 3 is not post!"},
        {"no font defs", b.finish({.fontdefs = false}), false, "this font wasn't loaded before!"},
        {"back chain", chain.finish(), true, "byte 7 is not bop!"},
        {"preamble id", patched(b.finish(), 1, 9), false, "identification in byte 1 should be 2!"},
        {"truncated", truncated(b.finish(), b.size() - 3), true, "Bad DVI file"},
    };
    tempdir dir;
    for (const row& r : rows) {
        const auto path = dir.write("bad.dvi", r.file);
        const runresult res = run_program(dvitype, {path.string()});
        EXPECT_EQ(res.exit_code != 0, r.rejected) << r.name << "\n" << console(res);
        EXPECT_NE(console(res).find(r.says), std::string::npos) << r.name << "\n" << console(res);
    }
    // A longer trailer is still a DVI file.
    EXPECT_TRUE(run_program(dvitype, {dir.write("pad.dvi", b.finish({.padding = 9})).string()}).exited(0));
}

TEST(DviBuilder, ShortestFormsAndTrailerLength) {
    dvibuilder b;
    b.pre({.comment = ""});
    const std::size_t start = b.size();
    // Each value sits at the edge of a form. 128 needs set1, and 70000 is 0x11170 and needs three
    // bytes; -128 fits one signed byte but 128 takes two; font 63 is a single byte while font 64
    // needs an operand.
    b.set_char(65).set_char(128).set_char(70000).right(-128).right(128).font(63).font(64).xxx("ab");
    const bytes want = {65,   128,  128, 130, 0x01, 0x11, 0x70, 143, 0x80, 144,
                        0x00, 0x80, 234, 235, 64,   239,  2,    'a', 'b'};
    EXPECT_EQ(bytes(b.data().begin() + static_cast<std::ptrdiff_t>(start), b.data().end()), want);
    // Each round adds one nop, so the body takes all four lengths modulo 4 and the trailer has to
    // adjust its padding each time.
    for (int extra = 0; extra < 4; ++extra) {
        b.nop();
        const bytes f = b.finish();
        EXPECT_EQ(f.size() % 4, 0u);
        std::size_t pad = 0;
        while (f[f.size() - 1 - pad] == 223) ++pad;
        // DVI asks for at least four bytes of 223 and a file length divisible by four, which
        // leaves 4 to 7 of them. The byte just before them is the format id, 2.
        EXPECT_GE(pad, 4u);
        EXPECT_LE(pad, 7u);
        EXPECT_EQ(f[f.size() - 1 - pad], 2);
    }
}

// ---- PK --------------------------------------------------------------------

struct pkcase {
    pkraster raster;
    // -1 where the raster kind does not take a dyn_f; name_of then leaves the number out.
    int dyn_f;
    pkform form;
};
// The name becomes part of the test's name, so it has to be unique and use only letters, digits
// and underscores: runs with dyn_f 8 in the short form give "runs8_short".
std::string name_of(const pkcase& c) {
    const char* r = c.raster == pkraster::bitmap ? "bitmap" : c.raster == pkraster::runs ? "runs" : "best";
    const char* f = c.form == pkform::short_form  ? "short"
                    : c.form == pkform::extended  ? "extended"
                    : c.form == pkform::long_form ? "long"
                                                  : "smallest";
    return std::string(r) + (c.dyn_f >= 0 ? std::to_string(c.dyn_f) : "") + "_" + f;
}
// GoogleTest finds this by argument lookup and prints the name in failure messages, where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const pkcase& c, std::ostream* os) { *os << name_of(c); }
std::string pkcase_name(const testing::TestParamInfo<pkcase>& i) { return name_of(i.param); }
// Four forms, each with bitmap, best and runs at dyn_f 0 to 13: 4 * 16 = 64 cases.
std::vector<pkcase> all_pk_cases() {
    std::vector<pkcase> out;
    for (pkform f : {pkform::smallest, pkform::short_form, pkform::extended, pkform::long_form}) {
        out.push_back({pkraster::bitmap, -1, f});
        out.push_back({pkraster::best, -1, f});
        for (int d = 0; d <= 13; ++d) out.push_back({pkraster::runs, d, f});
    }
    return out;
}

class PkRoundTrip : public testing::TestWithParam<pkcase> {};

TEST_P(PkRoundTrip, PktypeAndGftypeSeeTheSameRows) {
    REQUIRE_TOOL(pktype, "pktype");
    const pkcase c = GetParam();
    const std::vector<glyph> glyphs = sample_glyphs();
    pkbuilder pk({.comment = "round trip", .checksum = 0x12345678});
    // Commands between packets must not disturb the characters. Of these three, the xxx text alone
    // turns up in the specials that pk_read returns.
    pk.xxx("before the first").yyy(-7).no_op();
    for (const glyph& g : glyphs) pk.add(g, {.raster = c.raster, .dyn_f = c.dyn_f, .form = c.form});
    pk.xxx("at the end");
    const bytes file = pk.finish();
    ASSERT_EQ(file.size() % 4, 0u);
    tempdir dir;
    const auto path = dir.write("t.pk", file);

    const runresult r = run_program(pktype, {path.string()});
    ASSERT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(console(r).find("Bad PK file"), std::string::npos) << console(r);
    EXPECT_NE(console(r).find("Special: 'at the end'"), std::string::npos);
    const auto seen = parse_pktype(console(r));
    // The loop below indexes seen and mine by the position in glyphs, so a differing count has to
    // stop the test here.
    ASSERT_EQ(seen.size(), glyphs.size()) << console(r);

    const pkfont mine = pk_read(file);
    EXPECT_EQ(mine.checksum, 0x12345678u);
    EXPECT_EQ(mine.specials, (std::vector<std::string>{"before the first", "at the end"}));
    ASSERT_EQ(mine.chars.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const glyph& g = glyphs[i];
        SCOPED_TRACE("glyph " + std::to_string(g.code));
        // The low three bits pick the preamble form: 0 to 3 short, 4 to 6 extended, 7 long. The
        // mask drops the colour bit and dyn_f, so a flag of 0x88 leaves 0, the short form.
        const int low = seen[i].flag & 7;
        const pkform form = low == 7 ? pkform::long_form : low >= 4 ? pkform::extended : pkform::short_form;
        // With smallest, the builder picks the form for each glyph, so there is no fixed answer;
        // the forms that pktype and pk_read report are compared with each other.
        EXPECT_EQ(form, c.form == pkform::smallest ? mine.chars[i].form : c.form);
        // A glyph without pixels is expected as a bitmap whatever was asked: runs at dyn_f 3 still
        // give 14 for the 0 by 4 '|'. For best the value is left open as -1, because the encoder
        // chooses it.
        const int dyn_f = c.raster == pkraster::bitmap || g.w * g.h == 0 ? 14
                          : c.raster == pkraster::runs                   ? c.dyn_f
                                                                         : -1;
        if (dyn_f >= 0) {
            EXPECT_EQ(seen[i].dyn_f, dyn_f);
        }
        EXPECT_EQ(seen[i].code, g.code);
        EXPECT_EQ(seen[i].w, g.w);
        EXPECT_EQ(seen[i].h, g.h);
        EXPECT_EQ(seen[i].hoff, g.hoff);
        EXPECT_EQ(seen[i].voff, g.voff);
        EXPECT_EQ(seen[i].tfm, g.tfm);
        EXPECT_EQ(seen[i].dx, g.dx);
        if (g.w > 0) {  // pktype draws no rows of width 0
            EXPECT_EQ(seen[i].rows, g.rows);
        }
        EXPECT_EQ(mine.chars[i].g.rows, g.rows);
        EXPECT_EQ(mine.chars[i].g.hoff, g.hoff);
        EXPECT_EQ(mine.chars[i].g.voff, g.voff);
        EXPECT_EQ(mine.chars[i].g.dx, g.dx);
    }

    // And through an independent decoder: pktogf, then gftype's pictures.
    const std::string pktogf = find_in_path("pktogf"), gftype = find_in_path("gftype");
    // Everything above has already been checked, so without these two tools the test ends normally
    // and is not marked as skipped.
    if (pktogf.empty() || gftype.empty()) return;
    const auto gf = dir / "t.gf";
    ASSERT_TRUE(run_program(pktogf, {path.string(), gf.string()}).exited(0));
    const runresult pictures = run_program(gftype, {"-i", gf.string()});
    ASSERT_TRUE(pictures.exited(0)) << pictures.describe();
    const auto drawn = parse_gftype_images(console(pictures));
    // at() throws when a character is absent, so a lost glyph cannot pass as an empty one.
    for (const glyph& g : glyphs) EXPECT_EQ(drawn.at(g.code), black_pixels(g)) << "glyph " << g.code;
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, PkRoundTrip, testing::ValuesIn(all_pk_cases()), pkcase_name);

TEST(PkBuilder, PackedNumbersRoundTripForEveryDynF) {
    // A packed number takes one nybble up to dyn_f and two up to (13 - dyn_f) * 16 + dyn_f. That
    // limit is 208 for dyn_f 0 and 13 for dyn_f 13, so 13, 14 and 207 to 209 test both sides of
    // the extremes; 4000 and 70000 need the longer forms.
    for (int f = 0; f <= 13; ++f)
        for (std::uint32_t n : {1u, 2u, 13u, 14u, 15u, 16u, 100u, 207u, 208u, 209u, 250u, 4000u, 70000u}) {
            // A one-row raster of n white pixels then one black one.
            const std::vector<pkitem> items = {pkrun(n), pkrun(1)};
            const bytes raster = pk_nybbles(items, f);
            // The raster is n + 1 pixels wide and one row high, so the runs fill it exactly. The
            // last argument says that the first run is white.
            EXPECT_EQ(pk_read_items(raster, static_cast<int>(n) + 1, 1, f, false), items)
                << "dyn_f " << f << " n " << n;
        }
}

TEST(PkBuilder, RepeatCountsGoBeforeTheFirstRunOfTheRow) {
    const glyph g = make_glyph('x', {"*..*", "*..*", "*..*", "****", "****", ".**.", ".**."});
    // Row 0 stands for rows 0-2; the solid rows 3-4 ride on one black run of
    // 1 + 4 + 4; row 5 stands for rows 5-6, its repeat before its first run.
    const std::vector<pkitem> want = {pkrepeat(2), pkrun(1), pkrun(2), pkrun(9),
                                      pkrepeat(1), pkrun(1), pkrun(2), pkrun(1)};
    EXPECT_EQ(pk_items(g), want);
    // The runs add up to 16 pixels, and the repeats add two rows and one row of 4, which makes the
    // 28 pixels of a 4 by 7 glyph.
    EXPECT_EQ(pk_rows(want, 4, 7, true), g.rows);
}

TEST(PkBuilder, BestEncodingMatchesGftopk) {
    REQUIRE_TOOL(gftopk, "gftopk");
    // gftopk trims each box to its black pixels: take the glyphs with black
    // on all four edges.
    auto tight = [](const glyph& g) {
        // The flags are set by black pixels alone, so a glyph without any, such as the space or
        // the 0-wide '|', is left out as well.
        bool top = false, bottom = false, left = false, right = false;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (g.rows[y][x]) top |= y == 0, bottom |= y == g.h - 1, left |= x == 0, right |= x == g.w - 1;
        return top && bottom && left && right;
    };
    std::vector<glyph> glyphs;
    for (const glyph& g : sample_glyphs())
        if (tight(g)) glyphs.push_back(g);
    // Six of the sample glyphs pass the filter now; this bound keeps later edits of the list from
    // emptying the comparison.
    ASSERT_GE(glyphs.size(), 5u);
    gfbuilder gf;
    for (const glyph& g : glyphs) gf.add(g);
    tempdir dir;
    const auto in = dir.write("t.gf", gf.finish());
    ASSERT_TRUE(run_program(gftopk, {in.string(), (dir / "t.pk").string()}).exited(0));
    const bytes theirs = dir.read("t.pk");
    const pkfont f = pk_read(theirs);
    ASSERT_EQ(f.chars.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::size_t at = f.chars[i].offset;
        // A packet's span runs to the next packet, or to the end of the file for the last one,
        // where it also takes in the postamble.
        const std::size_t end = i + 1 < f.chars.size() ? f.chars[i + 1].offset : theirs.size();
        const bytes packet = pk_packet(glyphs[i]);
        // No more bytes are compared than our packet has, as the last span is longer than its
        // packet. If ours is the longer one, the lengths differ and the check fails.
        EXPECT_EQ(packet, bytes(theirs.begin() + at, theirs.begin() + at + std::min(packet.size(), end - at)))
            << "glyph " << glyphs[i].code;
        EXPECT_EQ(black_pixels(f.chars[i].g), black_pixels(glyphs[i]));
    }
}

TEST(PkBuilder, MalformedPacketsAreRejected) {
    REQUIRE_TOOL(pktype, "pktype");
    const glyph a = sample_glyphs()[0];  // 8 by 8
    struct row {
        const char* name;
        pkpacket packet;
        const char* pktype_says;  // empty: pktype takes it
    };
    // The glyph has 64 pixels. 3 + 70 runs past them, while 3 + 2 + 59 and 3 + 61 fill them
    // exactly, so in those two rows the repeat count is the only thing wrong.
    const std::vector<row> rows = {
        {"packet past the file", {.pl = 5000}, "Bad packet length"},
        {"run past the raster", {.dyn_f = 8, .items = std::vector{pkrun(3), pkrun(70)}}, "More bits than required"},
        {"repeat past the last row",
         {.dyn_f = 8, .items = std::vector{pkrun(3), pkrepeat(9), pkrun(2), pkrun(59)}},
         "More bits than required"},
        {"two repeats in a row",
         {.dyn_f = 8, .items = std::vector{pkrun(3), pkrepeat(1), pkrepeat(1), pkrun(61)}},
         "Second repeat count"},
        {"raster too short", {.raster_bytes = bytes{0xff}}, "Bad packet length"},
    };
    tempdir dir;
    for (const row& r : rows) {
        pkbuilder pk;
        pk.add(a, r.packet);
        const bytes file = pk.finish();
        // Both readers have to refuse the file: the reference reader by throwing, pktype by a
        // non-zero exit with the expected message.
        EXPECT_THROW(pk_read(file), std::runtime_error) << r.name;
        const runresult res = run_program(pktype, {dir.write("bad.pk", file).string()});
        EXPECT_FALSE(res.exited(0)) << r.name << "\n" << console(res);
        EXPECT_NE(console(res).find(r.pktype_says), std::string::npos) << r.name << "\n" << console(res);
    }
    // Code 256 in the long form: legal to write, and read back as written.
    pkbuilder pk;
    // cc replaces the glyph's own code in the packet. The long form stores the code in four bytes
    // and can hold 256; the short form has one byte, so the builder throws there.
    pk.add(a, {.form = pkform::long_form, .cc = 256});
    EXPECT_EQ(pk_read(pk.finish()).chars.at(0).g.code, 256u);
    EXPECT_THROW(pk_packet(a, {.form = pkform::short_form, .cc = 256}), std::invalid_argument);
}

// ---- GF --------------------------------------------------------------------

TEST(GfBuilder, GftypeDrawsTheSameRows) {
    REQUIRE_TOOL(gftype, "gftype");
    std::vector<glyph> glyphs = sample_glyphs();
    glyphs.push_back(make_glyph(200 + 256, {"**", "*.", ".*"}));  // chains back to 200
    // Black starts beyond column 200, so each row opens with a long white run.
    glyphs.push_back(make_glyph('G', 300, 4, [](int x, int y) { return x > 200 && (x + y) % 5 == 0; }));
    // Blank rows between the black ones make the encoder skip rows, and the last row starts
    // further left than the one before it.
    glyphs.push_back(make_glyph('g', {"*..", "...", "...", "...", "..*", "...", "*.*"}).offsets(-5, 10));
    gfbuilder gf({.comment = " gf round trip"});
    gf.xxx("before").yyy(3).no_op();
    // The two conditions overlap in different ways over the eleven glyphs: indexes 1, 4, 7 and 10
    // get the long boc, 2, 6 and 10 a special, so index 10 has both.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        gfchar o;
        if (i % 3 == 1) o.boc = gfboc::long_form;
        if (i % 4 == 2) o.specials = {"inside " + std::to_string(i)};
        gf.add(glyphs[i], o);
    }
    const bytes file = gf.finish({.checksum = 99});
    ASSERT_EQ(file.size() % 4, 0u);
    tempdir dir;
    const runresult r = run_program(gftype, {"-m", "-i", dir.write("t.gf", file).string()});
    const std::string text = console(r);
    ASSERT_TRUE(r.exited(0)) << r.describe();
    // gftype echoes the specials, so no text put into this file may contain "should" or an
    // exclamation mark.
    for (const char* bad : {"Bad GF file", "should", "!"}) EXPECT_EQ(text.find(bad), std::string::npos) << text;
    EXPECT_NE(text.find("previous character with the same code started at byte"), std::string::npos);
    EXPECT_NE(text.find("xxx 'inside 2'"), std::string::npos) << text;
    const auto drawn = parse_gftype_images(text);
    for (const glyph& g : glyphs) EXPECT_EQ(drawn.at(g.code), black_pixels(g)) << "glyph " << g.code;
}

TEST(GfBuilder, TrailerLengthAndMalformedCharacters) {
    REQUIRE_TOOL(gftype, "gftype");
    const glyph a = sample_glyphs()[0];
    tempdir dir;
    // Each call overwrites the same t.gf, so a result belongs to the file passed in that call.
    auto gftype_on = [&](const bytes& file) { return run_program(gftype, {dir.write("t.gf", file).string()}); };
    gfbuilder good;
    good.add(a);
    EXPECT_TRUE(gftype_on(good.finish()).exited(0));

    struct row {
        const char* name;
        bytes file;
        const char* says;
    };
    gfbuilder loc_inside;
    loc_inside.add(a, {.after_boc = gf_char_loc0('A', 9, 0x80000, 0)});
    gfbuilder big_box;
    // Painting starts in white, so paint(0) lays down nothing but switches to black, and
    // paint(5000) then draws one row of 5000 pixels.
    big_box.boc('A', -1, 0, 5000, 0, 0).paint(0).paint(5000).eoc();
    gfbuilder bad_chain;
    // Back pointers link codes that are equal modulo 256. 'A' + 256 should therefore point to the
    // 'A' before it, at byte 15, and not to byte 3.
    bad_chain.add(a).add(make_glyph('A' + 256, {"*"}), {.back_pointer = 3});
    // The 15 and 50 in the messages are byte positions of the first character and of the
    // postamble. They move if the default preamble or the encoding of the sample 'A' changes.
    const std::vector<row> rows = {
        {"char_loc inside a character", loc_inside.finish(), "! undefined command 246!"},
        {"short trailer", good.finish({.padding = 1}), "! not enough signature bytes at end of file!"},
        {"wrong post pointer", good.finish({.post_pointer = 5}), "! postamble pointer should be 50 not 5!"},
        {"wrong id", good.finish({.id = 7}), "! identification byte should be 131, not 7!"},
        {"wrong back pointer", bad_chain.finish(), "! previous character pointer should be 15, not 3!"},
        {"wrong char_loc", good.finish({.char_locs = false, .before_post_post = gf_char_loc('A', 0, 0, 0, 40)}),
         "! character location should be 15!"},
    };
    for (const row& r : rows) {
        // Here the message decides and the exit status is not checked, unlike in the DVI and PK
        // tables.
        const runresult res = gftype_on(r.file);
        EXPECT_NE(console(res).find(r.says), std::string::npos) << r.name << "\n" << console(res);
    }
    // A 5000-pixel box is a legal GF file.
    const runresult res = run_program(gftype, {"-i", dir.write("big.gf", big_box.finish()).string()});
    EXPECT_TRUE(res.exited(0)) << console(res);
    EXPECT_EQ(parse_gftype_images(console(res))['A'].size(), 5000u);
}

// ---- PXL -------------------------------------------------------------------

TEST(PxlBuilder, LayoutOfOneGlyph) {
    pxlbuilder pxl;
    pxl.add(make_glyph('A', {"*.*", ".*."}).offsets(1, -2).widths(0x123456, 0));
    const bytes f = pxl.finish({.checksum = 0xcafe, .mag = 1000, .design_size = 5 << 20});
    // Counted in four-byte words: the leading id, two raster rows, a directory of 128 entries of 4
    // words, and a trailer of 5. That is 520 words or 2080 bytes.
    ASSERT_EQ(f.size(), 4u * (1 + 2 + 512 + 5));
    EXPECT_EQ(get_u(f, 0, 4), 1001u);
    // Pixels fill each 32-bit word from its high end: "*.*" is binary 101 at the top, which gives
    // 0xa0000000.
    EXPECT_EQ(get_u(f, 4, 4), 0xa0000000u);  // row 0: "*.*"
    EXPECT_EQ(get_u(f, 8, 4), 0x40000000u);  // row 1: ".*."
    // The directory starts after three words and each entry takes 16 bytes, so 'A' (65) is at 12 +
    // 1040 = 1052.
    const std::size_t entry = 4 * 3 + 16 * 'A';
    EXPECT_EQ(get_u(f, entry, 2), 3u);
    EXPECT_EQ(get_u(f, entry + 2, 2), 2u);
    EXPECT_EQ(get_s(f, entry + 4, 2), 1);
    EXPECT_EQ(get_s(f, entry + 6, 2), -2);
    // Raster pointers count words, not bytes: 1 is the word right after the leading id.
    EXPECT_EQ(get_u(f, entry + 8, 4), 1u);
    EXPECT_EQ(get_u(f, entry + 12, 4), 0x123456u);
    const std::size_t t = f.size() - 20;
    EXPECT_EQ(get_u(f, t, 4), 0xcafeu);
    EXPECT_EQ(get_u(f, t + 4, 4), 1000u);
    EXPECT_EQ(get_u(f, t + 8, 4), 5u << 20);
    // The directory pointer is in words as well: one for the id and two for the raster.
    EXPECT_EQ(get_u(f, t + 12, 4), 3u);
    EXPECT_EQ(get_u(f, t + 16, 4), 1001u);
}

TEST(PxlBuilder, ReferenceReaderRoundTrip) {
    std::vector<glyph> glyphs;
    // The directory has entries for codes 0 to 127 only, so code 200 has to be left out.
    for (const glyph& g : sample_glyphs())
        if (g.code < 128) glyphs.push_back(g);
    // 33 pixels need two words per row, with the last pixel alone in the second word; both columns
    // 0 and 32 are black.
    glyphs.push_back(make_glyph(127, 33, 2, [](int x, int) { return x == 0 || x == 32; }));
    pxlbuilder pxl;
    // Every second glyph has the unused bits at the end of its rows set to ones. The reader must
    // still return the same rows.
    for (std::size_t i = 0; i < glyphs.size(); ++i) pxl.add(glyphs[i], {.pad_ones = i % 2 == 1});
    const pxlfont f = pxl_read(pxl.finish({.checksum = 7, .mag = 3000}));
    EXPECT_EQ(f.checksum, 7u);
    EXPECT_EQ(f.mag, 3000);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const glyph& g = glyphs[i];
        ASSERT_TRUE(f.chars[g.code].has_value()) << g.code;
        const pxlglyph& got = *f.chars[g.code];
        EXPECT_EQ(got.g.rows, g.rows) << g.code;
        EXPECT_EQ(got.g.w, g.w);
        EXPECT_EQ(got.g.hoff, g.hoff);
        EXPECT_EQ(got.g.voff, g.voff);
        EXPECT_EQ(got.g.tfm, g.tfm);
        // Padding exists only when the width is not a multiple of 32 and there are rows. The
        // 33-wide glyph at index 7 has 31 spare bits per row, while the empty space at index 5 has
        // none to set.
        EXPECT_EQ(got.padding_set, i % 2 == 1 && g.w % 32 != 0 && g.h > 0) << g.code;
    }
    EXPECT_FALSE(f.chars['Z'].has_value());
}

TEST(PxlBuilder, WrongPointersAreCaught) {
    const glyph a = sample_glyphs()[0];
    struct row {
        const char* name;
        bytes file;
    };
    pxlbuilder past_end, zero;
    past_end.add(a, {.raster_pointer = 100000});
    zero.add(a, {.raster_pointer = 0});
    pxlbuilder good;
    good.add(a);
    // Pointers count words, so 1 << 20 lies far beyond these small files, and 0 is the word of the
    // leading id. Forty bytes cannot hold even the directory, which takes 2048.
    const std::vector<row> rows = {
        {"raster past the end", past_end.finish()},
        {"raster pointer 0", zero.finish()},
        {"directory past the end", good.finish({.directory_pointer = 1 << 20})},
        {"directory at 0", good.finish({.directory_pointer = 0})},
        {"first id", good.finish({.first_id = 1002})},
        {"last id", good.finish({.last_id = 0})},
        {"truncated", truncated(good.finish(), 40)},
    };
    for (const row& r : rows) EXPECT_THROW(pxl_read(r.file), std::runtime_error) << r.name;
}

// ---- running programs ------------------------------------------------------

TEST(RunProgram, CapturesStreamsStatusAndEnvironment) {
    tempdir dir;
    // The script shows each part of the result in one run: both streams, the working folder, the
    // environment, the input echoed by cat, and the exit status.
    const runresult r = run_program("/bin/sh", {"-c", "echo out; echo err >&2; pwd; env | sort; cat; exit 3"},
                                    {.env = {{"TEXFONTS", "/fonts"}}, .cwd = dir.str(), .input = "typed\n"});
    EXPECT_TRUE(r.exited(3)) << r.describe();
    EXPECT_EQ(r.err, "err\n");
    EXPECT_NE(r.out.find("out\n"), std::string::npos);
    // The folder for temporary files may be reached through a symbolic link, while the shell can
    // print the resolved path, so the expected path is resolved too.
    EXPECT_NE(r.out.find(std::filesystem::canonical(dir.path()).string() + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("TEXFONTS=/fonts\n"), std::string::npos);
    EXPECT_NE(r.out.find("PATH="), std::string::npos);
    // The child gets PATH and the variables it was given, but not the caller's whole environment,
    // so the tools do not depend on a user's settings.
    EXPECT_EQ(r.out.find("HOME="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("typed\n"), std::string::npos);
}

TEST(RunProgram, ReportsSignalsTimeoutsAndMissingPrograms) {
    struct row {
        const char* name;
        std::vector<std::string> args;
        int signal;
        bool timed_out;
    };
    // $$ is the shell's own process id, so the signal ends the very program that was started. The
    // last row closes its output streams but lives on: the end of output must not be taken for the
    // end of the program.
    const std::vector<row> rows = {
        {"segfault", {"-c", "kill -SEGV $$"}, SIGSEGV, false},
        {"abort", {"-c", "kill -ABRT $$"}, SIGABRT, false},
        {"hangs", {"-c", "sleep 30"}, SIGKILL, true},
        {"closes its streams and hangs", {"-c", "exec >&- 2>&-; sleep 30"}, SIGKILL, true},
    };
    for (const row& c : rows) {
        const auto t0 = std::chrono::steady_clock::now();
        const runresult r = run_program("/bin/sh", c.args, {.timeout = std::chrono::milliseconds(300)});
        EXPECT_EQ(r.signal, c.signal) << c.name;
        EXPECT_EQ(r.timed_out, c.timed_out) << c.name;
        EXPECT_FALSE(r.exited(0)) << c.name;
        // The hanging scripts sleep for 30 seconds, so finishing within 10 shows that the 300 ms
        // limit ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.name;
    }
    const runresult missing = run_program("/nonexistent/tavrek", {});
    // 127 is the status a shell gives for a command it cannot find.
    EXPECT_EQ(missing.exit_code, 127);
    EXPECT_NE(missing.err.find("cannot run"), std::string::npos);
}

TEST(TempDir, RemovedAtTheEndOfItsScope) {
    if (std::getenv("TAVREK_KEEP_TMP")) GTEST_SKIP() << "TAVREK_KEEP_TMP keeps scratch folders";
    // The path is copied out of the scope, as the tempdir object that owns the folder is gone when
    // the check runs.
    std::filesystem::path kept;
    {
        tempdir dir;
        kept = dir.path();
        dir.write("a/b/c.txt", "x");
        EXPECT_TRUE(dir.exists("a/b/c.txt"));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace tavrek::test
