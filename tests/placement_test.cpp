// Where the characters land: a page of text made by TeX, set once in cmr10
// and once in a virtual font whose every character is cmr10's own (made
// from cmr10's metrics by tftopl and vptovf), so that TeX puts every
// character of the two documents at the same place. Each character of the
// output, as the printer places it (a string's first character at its
// position, the next ones after the advance widths of the glyphs before
// them), is compared with the exact position of its DVI command, found by
// reading the DVI file with cmr10's widths from its TFM file. The virtual
// font's characters must land as close to their exact places as the same
// text set directly.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drivework.h"

namespace tavrek::test {
namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A character on a page, at a position in device pixels (x right, y up
// from the page's foot).
struct placed {
    int page;
    int code;
    double x, y;
};

// ----------------------------------------------------------------------------
// The exact positions: the DVI file's commands, the widths of one font's TFM
// file
// ----------------------------------------------------------------------------

// The widths of a TFM file's characters, fix_words, by code.
std::map<int, std::int32_t> tfmwidths(const std::string& tfm) {
    auto u16 = [&](std::size_t at) { return (int)((unsigned char)tfm[at] << 8 | (unsigned char)tfm[at + 1]); };
    auto s32 = [&](std::size_t at) {
        return (std::int32_t)(
            (std::uint32_t)(unsigned char)tfm[at] << 24 | (std::uint32_t)(unsigned char)tfm[at + 1] << 16 |
            (std::uint32_t)(unsigned char)tfm[at + 2] << 8 | (std::uint32_t)(unsigned char)tfm[at + 3]);
    };
    const int lh = u16(2), bc = u16(4), ec = u16(6);
    const std::size_t info = 24 + 4 * (std::size_t)lh, widths = info + 4 * (std::size_t)(ec - bc + 1);
    std::map<int, std::int32_t> w;
    for (int c = bc; c <= ec; ++c) {
        const int index = (unsigned char)tfm[info + 4 * (std::size_t)(c - bc)];
        if (index != 0) w[c] = s32(widths + 4 * (std::size_t)index);
    }
    return w;
}

// Every character a DVI file sets (all in one font of the given fix_word
// widths), at its exact place at 300 dpi with the default offsets of an
// inch: x = h * conv + 300, y = 3300 - (v * conv + 300).
std::vector<placed> dvichars(const std::string& d, const std::map<int, std::int32_t>& fixwidths) {
    std::size_t at = 0;
    auto u = [&](int n) {
        std::uint32_t r = 0;
        for (int i = 0; i < n; ++i) r = r << 8 | (unsigned char)d[at++];
        return r;
    };
    auto s = [&](int n) {
        std::uint32_t r = u(n);
        if (n < 4 && (r >> (8 * n - 1))) r |= ~0u << (8 * n);
        return (std::int32_t)r;
    };
    u(2);  // pre, i
    const double num = u(4), den = u(4), mag = u(4);
    at += u(1);
    const double conv = num / den * mag / 1000.0 * 300.0 / 254000.0;
    std::map<int, std::int32_t> width;  // in DVI units, once the font's size is known
    struct regs {
        std::int32_t h, v, w, x, y, z;
    } r{};
    std::vector<regs> stack;
    std::vector<placed> out;
    int page = 0;
    auto set = [&](int code, bool move) {
        out.push_back({page, code, r.h * conv + 300.0, 3300.0 - (r.v * conv + 300.0)});
        if (move) r.h += width[code];
    };
    while (at < d.size()) {
        const int op = (unsigned char)d[at++];
        if (op < 128) {
            set(op, true);
        } else if (op >= 128 && op <= 131) {
            set((int)u(op - 127), true);
        } else if (op == 132 || op == 137) {
            const std::int32_t a = s(4), b = s(4);
            (void)a;
            if (op == 132) r.h += b;
        } else if (op >= 133 && op <= 136) {
            set((int)u(op - 132), false);
        } else if (op == 138) {
        } else if (op == 139) {
            at += 44;
            ++page;
            r = {};
            stack.clear();
        } else if (op == 140) {
        } else if (op == 141) {
            stack.push_back(r);
        } else if (op == 142) {
            r = stack.back();
            stack.pop_back();
        } else if (op >= 143 && op <= 146) {
            r.h += s(op - 142);
        } else if (op == 147) {
            r.h += r.w;
        } else if (op >= 148 && op <= 151) {
            r.h += r.w = s(op - 147);
        } else if (op == 152) {
            r.h += r.x;
        } else if (op >= 153 && op <= 156) {
            r.h += r.x = s(op - 152);
        } else if (op >= 157 && op <= 160) {
            r.v += s(op - 156);
        } else if (op == 161) {
            r.v += r.y;
        } else if (op >= 162 && op <= 165) {
            r.v += r.y = s(op - 161);
        } else if (op == 166) {
            r.v += r.z;
        } else if (op >= 167 && op <= 170) {
            r.v += r.z = s(op - 166);
        } else if (op >= 171 && op <= 234) {
        } else if (op >= 235 && op <= 238) {
            u(op - 234);
        } else if (op >= 239 && op <= 242) {
            at += u(op - 238);
        } else if (op >= 243 && op <= 246) {
            u(op - 242);
            u(4);
            const std::int64_t size = u(4);
            u(4);
            const std::uint32_t a = u(1), l = u(1);
            at += a + l;
            for (const auto& [c, fw] : fixwidths) width[c] = (std::int32_t)(((std::int64_t)fw * size) >> 20);
        } else {
            break;  // post: the pages are done
        }
    }
    return out;
}

// ----------------------------------------------------------------------------
// The positions the output gives: its strings and the glyphs' advances
// ----------------------------------------------------------------------------

std::vector<placed> outputchars(const std::string& tvk) {
    std::vector<placed> out;
    std::map<std::string, std::map<int, double>> advance;  // by font selector, by code
    std::string font, line;
    std::vector<std::string> saved;
    std::vector<std::string> stack;  // the operands since the last operator
    double lasty = 0;
    int page = 0;
    std::size_t i = tvk.find("%%Page:");
    const std::size_t n = tvk.size();
    auto num = [&](std::size_t back) { return std::stod(stack[stack.size() - 1 - back]); };
    auto show = [&](const std::string& str, double x, double y) {
        for (char ch : str) {
            const int c = (unsigned char)ch;
            out.push_back({page, c, x, y});
            x += advance[font][c];
        }
    };
    while (i < n) {
        const char c = tvk[i];
        if (std::isspace((unsigned char)c)) {
            ++i;
        } else if (c == '%') {
            if (tvk.compare(i, 7, "%%Page:") == 0) ++page;
            while (i < n && tvk[i] != '\n') ++i;
        } else if (c == '(') {
            std::string t;
            for (++i; i < n && tvk[i] != ')'; ++i) {
                if (tvk[i] != '\\') {
                    t += tvk[i];
                    continue;
                }
                ++i;
                if (tvk[i] == '\r' || tvk[i] == '\n') {
                    if (tvk[i] == '\r' && tvk[i + 1] == '\n') ++i;
                } else if (tvk[i] >= '0' && tvk[i] <= '7') {
                    int v = 0;
                    for (int k = 0; k < 3 && tvk[i] >= '0' && tvk[i] <= '7'; ++k) v = 8 * v + (tvk[i++] - '0');
                    --i;
                    t += (char)v;
                } else {
                    t += tvk[i];
                }
            }
            ++i;
            stack.push_back("(" + t);
        } else if (c == '<') {
            while (i < n && tvk[i] != '>') ++i;
            ++i;
            stack.push_back("<>");
        } else if (std::strchr("[]{}", c)) {
            stack.emplace_back(1, c);
            ++i;
        } else {
            std::string t;
            while (i < n && !std::isspace((unsigned char)tvk[i]) && !std::strchr("()<>[]{}%/", tvk[i])) t += tvk[i++];
            if (t.empty()) t += tvk[i++];
            if (t.size() > 1 && t[0] == 'F' && std::isdigit((unsigned char)t[1]) &&
                (stack.empty() || stack.back() != "/")) {
                font = t;
            } else if (t == "BB") {
                saved.push_back(font);
                font = "F0";
            } else if (t == "BE") {
                font = saved.back();
                saved.pop_back();
            } else if (t == "D") {
                // [<rows> xoff yoff w h advance] code D
                advance[font][(int)num(0)] = std::stod(stack[stack.size() - 3]);
            } else if (t == "S") {
                lasty = num(0);
                show(stack[stack.size() - 3].substr(1), num(1), lasty);
            } else if (t == "T") {
                show(stack[stack.size() - 2].substr(1), num(0), lasty);
            }
            stack.push_back(t);
            if (stack.size() > 64) stack.erase(stack.begin(), stack.begin() + 32);
        }
    }
    return out;
}

// The share of the DVI file's characters that the output places within
// one pixel of their exact places, the output's characters taken in order
// and each paired with the next DVI character of its code on its page.
struct share {
    std::size_t close = 0, all = 0, shown = 0;
    double ratio() const { return all ? double(close) / double(all) : 0.0; }
};
share placement(const std::vector<placed>& exact, const std::vector<placed>& shown) {
    share s;
    s.all = exact.size();
    std::size_t j = 0;
    for (const placed& p : shown) {
        while (j < exact.size() && (exact[j].page != p.page || exact[j].code != p.code)) ++j;
        if (j == exact.size()) break;
        ++s.shown;
        if (std::fabs(p.x - exact[j].x) <= 1.0 && std::fabs(p.y - exact[j].y) <= 1.0) ++s.close;
        ++j;
    }
    return s;
}

const char* const prose =
    "Printing a page of text is a matter of putting each letter where the typesetter meant it to go. "
    "The typesetter works in units far smaller than a printer's dots, so every position must be "
    "rounded to a whole dot, and the rounding must neither pile up along a line nor jitter from one "
    "letter to the next. A word whose letters are placed one by one, each rounded on its own, looks "
    "uneven; a word shown as one string, its letters spaced by their own widths, looks as the font's "
    "designer drew it. Fonts built from other fonts, whose every character is a little program of "
    "commands, should print the same way as the fonts they are made of: the reader cannot tell which "
    "kind of font a page was set in, and should not be able to.";

TEST(placement, VirtualFontTextLandsAsCloseToItsExactPlacesAsTheSameTextSetDirectly) {
    for (const char* p : {"tex", "tftopl", "vptovf", "kpsewhich"})
        if (find_in_path(p).empty()) GTEST_SKIP() << p << " is not installed";
    workspace ws;
    ws.link_font("300/cmr10.pk");
    fs::create_directories(ws.dir / "fonts" / "vf");
    const std::map<std::string, std::string> texenv = {{"HOME", ws.dir.str()}, {"SOURCE_DATE_EPOCH", "0"}};
    const runoptions here{.env = texenv, .cwd = ws.dir.str()};
    const runresult where = run_program(find_in_path("kpsewhich"), {"cmr10.tfm"}, here);
    ASSERT_TRUE(where.exited(0)) << where.describe();
    std::string tfmpath = where.out;
    while (!tfmpath.empty() && std::isspace((unsigned char)tfmpath.back())) tfmpath.pop_back();

    // The virtual font tvkid: cmr10's property list, each character mapped
    // to cmr10's character of its own code.
    const runresult pl = run_program(find_in_path("tftopl"), {tfmpath, "cmr10.pl"}, here);
    ASSERT_TRUE(pl.exited(0)) << pl.describe();
    std::stringstream in(slurp(ws.dir / "cmr10.pl"));
    std::string vpl = "(MAPFONT D 0 (FONTNAME cmr10) (FONTDSIZE R 10.0))\n";
    for (std::string l; std::getline(in, l);) {
        vpl += l + "\n";
        if (l.rfind("(CHARACTER ", 0) == 0) vpl += "   (MAP (SETCHAR " + l.substr(11) + "))\n";
    }
    ws.put("tvkid.vpl", vpl);
    const runresult vp = run_program(find_in_path("vptovf"), {"tvkid.vpl", "tvkid.vf", "tvkid.tfm"}, here);
    ASSERT_TRUE(vp.exited(0)) << vp.describe();
    fs::copy_file(ws.dir / "tvkid.vf", ws.dir / "fonts" / "vf" / "tvkid.vf");

    // The same page of text in each font: paragraphs of several widths,
    // so that lines and words fall at many positions.
    std::string body = "\\nopagenumbers\\parindent=1em\n";
    for (const char* width : {"6.5in", "4.3in", "5.1in", "3.7in", "6.1in"})
        body += std::string("\\hsize=") + width + " " + prose + "\\par\n";
    body += "\\bye\n";
    for (const char* f : {"cmr10", "tvkid"}) {
        ws.put(std::string(f) + "doc.tex", std::string("\\font\\x=") + f + " \\x " + body);
        const runresult tex =
            run_program(find_in_path("tex"), {"-interaction=nonstopmode", std::string(f) + "doc.tex"}, here);
        ASSERT_TRUE(tex.exited(0)) << tex.describe();
        const runresult r = ws.run_file(std::string(f) + "doc.dvi", {"-b"});
        ASSERT_TRUE(r.exited(0)) << r.describe();
    }
    const std::map<int, std::int32_t> widths = tfmwidths(slurp(tfmpath));
    const std::vector<placed> exact = dvichars(slurp(ws.dir / "cmr10doc.dvi"), widths);
    ASSERT_GT(exact.size(), 2000u);
    ASSERT_EQ(exact.size(), dvichars(slurp(ws.dir / "tvkiddoc.dvi"), widths).size());

    const share direct = placement(exact, outputchars(slurp(ws.dir / "cmr10doc.tvk")));
    const share virt =
        placement(dvichars(slurp(ws.dir / "tvkiddoc.dvi"), widths), outputchars(slurp(ws.dir / "tvkiddoc.tvk")));
    // Every character is shown, and most within a pixel: the measure works.
    EXPECT_EQ(direct.shown, direct.all);
    EXPECT_EQ(virt.shown, virt.all);
    EXPECT_GT(direct.ratio(), 0.8);
    EXPECT_GE(virt.close, direct.close) << "within 1 pixel: " << virt.close << " of " << virt.all
                                        << " in the virtual font, " << direct.close << " of " << direct.all
                                        << " set directly";
    RecordProperty("direct", std::to_string(direct.ratio()));
    RecordProperty("virtual", std::to_string(virt.ratio()));
    std::printf("within 1 pixel: virtual font %zu of %zu (%.1f %%), directly %zu of %zu (%.1f %%)\n", virt.close,
                virt.all, 100 * virt.ratio(), direct.close, direct.all, 100 * direct.ratio());
}

}  // namespace
}  // namespace tavrek::test
