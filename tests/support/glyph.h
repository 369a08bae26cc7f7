// One character's bitmap, shared by the PK, GF and PXL writers.
//
//   glyph g = make_glyph('A', {"..*..",
//                              ".*.*.",
//                              "*****"}).offsets(0, 2).widths(0x80000, 6 << 16);
//
// Rows go from the top down; '*' is black, anything else white.  hoff and
// voff are as in PK files: the reference point lies hoff pixels right of the
// left column and voff pixels below the top row (the default, hoff 0 and
// voff h-1, puts it at the bottom left pixel).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrek::test {

struct glyph {
    std::uint32_t code = 0;
    int w = 0, h = 0;
    int hoff = 0, voff = 0;
    std::int32_t tfm = 0x80000;  // fix_word, 2^20 = the design size
    std::int32_t dx = 0;         // escapement in pixels * 65536
    std::int32_t dy = 0;
    std::vector<std::vector<bool>> rows;  // h rows of w pixels, true = black

    bool black(int x, int y) const { return rows.at(y).at(x); }
    bool row_solid(int y) const {
        for (bool b : rows.at(y))
            if (b != rows[y][0]) return false;
        return true;
    }
    // The rows as '*' and '.' strings, for comparisons and messages.
    std::vector<std::string> art() const {
        std::vector<std::string> out;
        for (const auto& r : rows) {
            std::string s;
            for (bool b : r) s += b ? '*' : '.';
            out.push_back(s);
        }
        return out;
    }
    glyph& offsets(int h_off, int v_off) {
        hoff = h_off;
        voff = v_off;
        return *this;
    }
    glyph& widths(std::int32_t tfm_width, std::int32_t dx_scaled, std::int32_t dy_scaled = 0) {
        tfm = tfm_width;
        dx = dx_scaled;
        dy = dy_scaled;
        return *this;
    }
    void check() const {
        if (w < 0 || h < 0 || rows.size() != static_cast<std::size_t>(h))
            throw std::invalid_argument("glyph: row count differs from h");
        for (const auto& r : rows)
            if (r.size() != static_cast<std::size_t>(w))
                throw std::invalid_argument("glyph: row length differs from w");
    }
};

inline glyph make_glyph(std::uint32_t code, std::vector<std::vector<bool>> rows) {
    glyph g;
    g.code = code;
    g.h = static_cast<int>(rows.size());
    g.w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    g.rows = std::move(rows);
    g.voff = g.h > 0 ? g.h - 1 : 0;
    g.dx = (g.w + 1) * 65536;
    g.check();
    return g;
}

inline glyph make_glyph(std::uint32_t code, const std::vector<std::string>& art) {
    std::vector<std::vector<bool>> rows;
    for (const std::string& s : art) {
        std::vector<bool> r;
        for (char c : s) r.push_back(c == '*');
        rows.push_back(std::move(r));
    }
    return make_glyph(code, std::move(rows));
}
inline glyph make_glyph(std::uint32_t code, std::initializer_list<std::string_view> art) {
    return make_glyph(code, std::vector<std::string>(art.begin(), art.end()));
}

// A w by h glyph whose pixel (x, y) is black when f(x, y) says so.
template <class F>
glyph make_glyph(std::uint32_t code, int w, int h, F f) {
    std::vector<std::vector<bool>> rows(h, std::vector<bool>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[y][x] = f(x, y);
    glyph g = make_glyph(code, std::move(rows));
    g.w = w;  // keeps the width of a glyph with no rows
    return g;
}

// A glyph image file (tests/fixtures/glyphs/FONT-CODE.txt): a first line
// of key and value pairs (char, width, height, hoff, voff, dx, tfm), then
// the rows as art, top row first.
struct glyphtext {
    std::map<std::string, long> kv;
    std::vector<std::string> rows;
};
inline glyphtext read_glyphtext(const std::filesystem::path& p) {
    std::ifstream in(p);
    glyphtext t;
    std::string header;
    std::getline(in, header);
    std::istringstream h(header);
    std::string key;
    long value;
    while (h >> key >> value) t.kv[key] = value;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) t.rows.push_back(line);
    return t;
}

}  // namespace tavrek::test
