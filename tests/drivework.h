// Helpers shared by the font, glyph and \special tests: a scratch folder in
// which the built program runs on a hand-made DVI file, the output split
// into pages and PostScript tokens, and an in-process bench that reads font
// files through the program's own font records.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "fonts/openfont.h"
#include "inproc.h"
#include "postscript/download.h"
#include "postscript/setchar.h"
#include "support/bytes.h"
#include "support/dvibuild.h"
#include "support/glyph.h"
#include "support/runtavrek.h"
#include "support/text.h"

namespace tavrek::test {

namespace fs = std::filesystem;

// Pixels per DVI unit for TeX's num/den at magnification 1000, 300 dpi.
inline constexpr double tex_dvitopix = 25400000.0 / 473628672.0 * 300.0 / 254000.0;

// The DVI distance nearest to a number of pixels.
inline std::int32_t sp_px(double px) { return static_cast<std::int32_t>(std::llround(px / tex_dvitopix)); }

// The glyph with an escapement of px whole pixels and the TFM width that
// matches it in a 10-point font at 300 dpi, so that the pixel and the DVI
// positions agree and the drift limit never moves a character.
inline glyph with_width(glyph g, int px) {
    g.dx = px * 65536;
    g.tfm = static_cast<std::int32_t>(std::llround(px / tex_dvitopix * 1048576.0 / (10 * 65536.0)));
    return g;
}

inline std::string nocr(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

// Substring checks that show both texts when they fail.
inline ::testing::AssertionResult has(const std::string& hay, const std::string& needle) {
    if (hay.find(needle) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing: [" << needle << "]\nin: [" << hay.substr(0, 6000) << "]";
}
inline ::testing::AssertionResult lacks(const std::string& hay, const std::string& needle) {
    const std::size_t p = hay.find(needle);
    if (p == std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "unexpected: [" << needle << "] at " << p << "\nin: ["
                                         << hay.substr(0, 6000) << "]";
}
// The output as PostScript tokens joined by single blanks, so that the line
// breaks the output rules put anywhere (inside hexadecimal strings, string
// continuations, breaks at blanks) do not matter.  Comments are dropped.
inline std::string pstokens(const std::string& s) {
    std::vector<std::string> tok;
    std::size_t i = 0, n = s.size();
    auto delim = [](char c) { return std::strchr("()<>[]{}%", c) != nullptr; };
    while (i < n) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '%') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '(') {
            std::string t = "(";
            for (++i; i < n && s[i] != ')'; ++i) {
                if (s[i] == '\\' && i + 2 < n && s[i + 1] == '\r' && s[i + 2] == '\n') {
                    i += 2;
                    continue;
                }
                if (s[i] == '\\' && i + 1 < n) t += s[i++];
                t += s[i];
            }
            tok.push_back(t + ")");
            ++i;
        } else if (c == '<') {
            std::string t = "<";
            for (++i; i < n && s[i] != '>'; ++i)
                if (!std::isspace(static_cast<unsigned char>(s[i]))) t += s[i];
            tok.push_back(t + ">");
            ++i;
        } else if (std::strchr("[]{}", c)) {
            tok.emplace_back(1, c);
            ++i;
        } else {
            std::string t;
            while (i < n && !std::isspace(static_cast<unsigned char>(s[i])) && !delim(s[i])) t += s[i++];
            if (t.empty()) t += s[i++];
            tok.push_back(t);
        }
    }
    std::string out;
    for (const auto& t : tok) out += (out.empty() ? "" : " ") + t;
    return out;
}

// The pages of an output file: each from its "%%Page:" line to the form
// feeds after its EOP.
inline std::vector<std::string> ps_pages(const std::string& tvk) {
    std::vector<std::string> pages;
    std::size_t p = tvk.find("%%Page:");
    while (p != std::string::npos) {
        std::size_t next = tvk.find("%%Page:", p + 1);
        if (next == std::string::npos) next = tvk.find("EOJ", p);
        pages.push_back(tvk.substr(p, next == std::string::npos ? std::string::npos : next - p));
        p = tvk.find("%%Page:", p + 1);
    }
    return pages;
}

// A page's text block (between TB and TE) and the rest of it, as tokens.
inline std::string text_block(const std::string& page) {
    const std::string t = pstokens(page);
    const std::size_t b = t.find(" TB ");
    const std::size_t e = t.find(" TE", b == std::string::npos ? 0 : b);
    if (b == std::string::npos || e == std::string::npos) return "";
    return t.substr(b + 4, e - b - 4);
}
inline std::string direct_part(const std::string& page) {
    const std::string t = pstokens(page);
    const std::size_t b = t.find(" TB ");
    const std::size_t e = t.find(" TE", b == std::string::npos ? 0 : b);
    if (b == std::string::npos || e == std::string::npos) return t;
    return t.substr(0, b) + t.substr(e + 3);
}

// A scratch folder with the prolog and an empty fonts/ folder, in which the
// program translates a.dvi into a.tvk.  Relative paths keep the program's
// name limits out of the way.
struct workspace {
    tempdir dir{"tavrek-work"};

    workspace() {
        fs::copy_file(fs::path(TAVREK_SOURCE_DIR) / "share" / "tavrek.ps", dir / "tavrek.ps");
        fs::create_directories(dir / "fonts");
    }
    // fonts/REL as a link to the fixture font of the same name.
    void link_font(const std::string& rel, const std::string& as = "") const {
        const fs::path target = dir / "fonts" / (as.empty() ? rel : as);
        fs::create_directories(target.parent_path());
        fs::create_symlink(fs::path(TAVREK_FIXTURES) / "fonts" / rel, target);
    }
    void put(const std::string& rel, const bytes& b) const { dir.write(rel, b); }
    void put(const std::string& rel, const std::string& text) const { dir.write(rel, text); }

    runresult run(const bytes& dvi, std::vector<std::string> switches = {},
                  std::map<std::string, std::string> env = {}) const {
        dir.write("a.dvi", dvi);
        return run_file("a.dvi", std::move(switches), std::move(env));
    }
    runresult run_file(const std::string& name, std::vector<std::string> switches = {},
                       std::map<std::string, std::string> env = {}) const {
        env.try_emplace("TEXFONTS", "fonts/");
        env.try_emplace("TEXINPUTS", "nowhere/");
        env.try_emplace("SOURCE_DATE_EPOCH", "0");
        switches.push_back(name);
        return run_tavrek(switches, env, dir.str());
    }
    // Translates a.dvi with the output limited to `kib` KiB (ulimit -f). An
    // ignored SIGXFSZ stays ignored across exec, so a write past the limit
    // fails instead of killing the program.
    runresult run_limited(int kib) const {
        runoptions o;
        o.env = {{"TEXFONTS", "fonts/"}, {"TEXINPUTS", "nowhere/"}, {"SOURCE_DATE_EPOCH", "0"}};
        o.cwd = dir.str();
        const std::string limit = "trap '' XFSZ; ulimit -f " + std::to_string(2 * kib) + " && exec \"$0\" \"$@\"";
        return run_program("/bin/sh", {"-c", limit, TAVREK_BIN, "a.dvi"}, o);
    }
    std::string tvk(const std::string& base = "a") const {
        return dir.exists(base + ".tvk") ? dir.read_text(base + ".tvk") : std::string();
    }
    bool has_log(const std::string& base = "a") const { return dir.exists(base + ".err"); }
    std::string log(const std::string& base = "a") const {
        return has_log(base) ? dir.read_text(base + ".err") : std::string();
    }
};

// A one-page DVI file: the fonts defined, the first of them selected, the
// position at the top-left corner of the page (h = v = 0), then `body`.
template <class F>
bytes one_page(const std::vector<dvifont>& fonts, F body) {
    dvibuilder b;
    b.pre().bop();
    for (const dvifont& f : fonts) b.fontdef(f);
    if (!fonts.empty()) b.font(fonts.front().k);
    body(b);
    b.eop();
    return b.finish();
}

}  // namespace tavrek::test

namespace tavrek::test {

// The program's font records in this process: font files written into the
// scratch folder (the font directory), definitions read by readfont from a
// DVI fragment, and rasters taken through each font's raster routine.
class fontbench : public inproc {
protected:
    void SetUp() override {
        inproc::SetUp();
        std::snprintf(TEXFONTS, sizeof TEXFONTS, "%s/", dir.c_str());
        fontfolder = true;
        std::snprintf(TEXINPUTS, sizeof TEXINPUTS, "%s/none/", dir.c_str());
        std::snprintf(subfilename, sizeof subfilename, "%s/none.sub", dir.c_str());
        rankformats();
        dvimag = 1000;
        dvitopix = tavrek::test::tex_dvitopix;
        psfontseq = 0;
        lastfont = 0;
        lasty = lastrulew = lastruleh = -1;  // as at the start of a page
        fontchanged = false;
    }

    // Writes DIR/REL (folders made as needed).
    std::string putfile(const std::string& rel, const tavrek::test::bytes& b) {
        std::string p = dir + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        tavrek::test::write_file(p, b);
        return p;
    }

    // Reads the font definition of `f` as the postamble reader hands it over:
    // readfont(k) with the DVI file at the bytes after k.
    font_entry* define(const tavrek::test::dvifont& f) {
        tavrek::test::bytewriter w;
        w.u32(f.checksum).s32(f.scaled).s32(f.design);
        w.u8(f.area.size()).u8(f.name.size()).str(f.area).str(f.name);
        std::string p = putfile("def.dvi", w.data());
        if (dvistream) pfclose(dvistream);
        dvistream = pfopen(p.c_str(), "rb");
        readfont(f.k);
        font_entry* read = curfont;
        definefonts();  // as the run does after the postamble
        return read;
    }
    font_entry* define_named(const std::string& name, std::uint32_t checksum = 0, std::int32_t k = 0) {
        return define({.k = k, .name = name, .checksum = checksum});
    }

    struct rowlog {
        std::vector<int> numbers;                       // row numbers in delivery order
        std::vector<std::vector<std::uint32_t>> words;  // rowbuf's words in use at each call
    };
    static rowlog*& sink() {
        static rowlog* s = nullptr;
        return s;
    }
    static void collect(int16_t, int16_t row) {
        sink()->numbers.push_back(row);
        sink()->words.emplace_back(rowbuf, rowbuf + rowwords);
    }
    // Runs f's raster routine for code, its file made current first as the
    // glyph download does.
    int raster(font_entry* f, int code, rowlog& log) {
        curfont = f;
        if (streamowner != f) openfont(f->fontname);
        sink() = &log;
        int r = f->rasterfn ? f->rasterfn(code, collect) : -2;
        sink() = nullptr;
        return r;
    }
    // The delivered rows as '*' and '.' strings of the character's width;
    // any bit set right of the width is reported as a '!' after the row.
    static std::vector<std::string> art(const rowlog& log, int width) {
        std::vector<std::string> out;
        for (const auto& w : log.words) {
            std::string s;
            for (int x = 0; x < width; ++x) s += (w.at(x / 32) >> (31 - x % 32) & 1) ? '*' : '.';
            for (int x = width; x < static_cast<int>(w.size()) * 32; ++x)
                if (w[x / 32] >> (31 - x % 32) & 1) {
                    s += '!';
                    break;
                }
            out.push_back(s);
        }
        return out;
    }
};

}  // namespace tavrek::test
