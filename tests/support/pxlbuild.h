// A PXL font writer and a reference reader.
//
//   pxlbuilder pxl;
//   pxl.add(g);                                    // codes 0..127
//   pxl.add(g2, {.pad_ones = true});               // padding bits set
//   pxl.add(g3, {.raster_pointer = 999999});       // points past the end
//   bytes file = pxl.finish({.checksum = 0x1234, .mag = 1500});
//
// Layout, all in 32-bit big-endian words: word 0 is 1001; then the rasters,
// each row in ceil(w/32) words with the leftmost pixel in the top bit; then
// the directory of 128 entries of four words (w[2] h[2] x-offset[2]
// y-offset[2], raster pointer in words, TFM width as a fix_word of the
// design size); then checksum, magnification (5 * dpi), design size
// (2^20 * points), directory pointer in words and 1001 again.  The offsets
// are the glyph's hoff and voff.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/glyph.h"

namespace tavrek::test {

inline constexpr std::int32_t pxl_id = 1001;

// How add() writes one character; the overrides are for broken files.
struct pxlchar {
    bool pad_ones = false;                       // set the bits past w in every row
    std::optional<std::int32_t> raster_pointer;  // written instead of the real one
    std::optional<std::uint32_t> code;           // directory slot instead of the glyph's code
};

struct pxlfinish {
    std::uint32_t checksum = 0;
    std::int32_t mag = 1500;                        // 300 dpi at magnification 1
    std::int32_t design_size = 10 << 20;            // 2^20 * points
    std::optional<std::int32_t> directory_pointer;  // default: the real one
    std::int32_t first_id = pxl_id, last_id = pxl_id;
};

struct pxlentry {
    std::uint16_t w = 0, h = 0;
    std::int16_t xoff = 0, yoff = 0;
    std::int32_t raster = 0;  // in words from the start of the file
    std::int32_t tfm = 0;
    bool operator==(const pxlentry&) const = default;
};

// Words of one row per ceil(w/32), leftmost pixel in the top bit.
inline std::vector<std::uint32_t> pxl_raster(const glyph& g, bool pad_ones = false) {
    g.check();
    const int per_row = (g.w + 31) / 32;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(per_row) * g.h, 0);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < per_row * 32; ++x)
            if (x < g.w ? g.rows[y][x] : pad_ones) words[y * per_row + x / 32] |= std::uint32_t{0x80000000} >> (x % 32);
    return words;
}

class pxlbuilder {
public:
    pxlbuilder& add(const glyph& g, const pxlchar& o = {}) {
        const std::uint32_t code = o.code.value_or(g.code);
        if (code >= 128) throw std::out_of_range("pxl: codes are 0..127");
        if (!fits_unsigned(2, g.w) || !fits_unsigned(2, g.h) || !fits_signed(2, g.hoff) || !fits_signed(2, g.voff))
            throw std::out_of_range("pxl: glyph too large for a directory entry");
        pxlentry& e = dir_[code];
        e.w = static_cast<std::uint16_t>(g.w);
        e.h = static_cast<std::uint16_t>(g.h);
        e.xoff = static_cast<std::int16_t>(g.hoff);
        e.yoff = static_cast<std::int16_t>(g.voff);
        e.raster = o.raster_pointer.value_or(static_cast<std::int32_t>(1 + words_.size()));
        e.tfm = g.tfm;
        const auto r = pxl_raster(g, o.pad_ones);
        words_.insert(words_.end(), r.begin(), r.end());
        return *this;
    }
    // A directory entry written as given, with no raster.
    pxlbuilder& entry(std::uint32_t code, const pxlentry& e) {
        dir_.at(code) = e;
        return *this;
    }
    // Words put into the raster area as they are.
    pxlbuilder& raw_words(const std::vector<std::uint32_t>& w) {
        words_.insert(words_.end(), w.begin(), w.end());
        return *this;
    }

    bytes finish(const pxlfinish& o = {}) const {
        bytewriter out;
        out.s32(o.first_id);
        for (std::uint32_t v : words_) out.u32(v);
        const auto dir_words = static_cast<std::int32_t>(out.size() / 4);
        for (const pxlentry& e : dir_) {
            out.u16(e.w).u16(e.h).s16(e.xoff).s16(e.yoff).s32(e.raster).s32(e.tfm);
        }
        out.u32(o.checksum).s32(o.mag).s32(o.design_size);
        out.s32(o.directory_pointer.value_or(dir_words)).s32(o.last_id);
        return out.take();
    }

    const std::array<pxlentry, 128>& directory() const { return dir_; }

private:
    std::vector<std::uint32_t> words_;
    std::array<pxlentry, 128> dir_{};
};

// ---- reference reader ----------------------------------------------------

struct pxlglyph {
    glyph g;
    pxlentry entry;
    bool padding_set = false;  // some bit past w was set in the rows
};
struct pxlfont {
    std::uint32_t checksum = 0;
    std::int32_t mag = 0, design_size = 0, directory = 0;
    std::array<std::optional<pxlglyph>, 128> chars;  // empty for all-zero entries
};

inline pxlfont pxl_read(const bytes& b) {
    if (b.size() < 4 + 20 || b.size() % 4 != 0) throw std::runtime_error("pxl: bad length");
    if (get_s(b, 0, 4) != pxl_id || get_s(b, b.size() - 4, 4) != pxl_id) throw std::runtime_error("pxl: bad id word");
    pxlfont f;
    const std::size_t t = b.size() - 20;
    f.checksum = static_cast<std::uint32_t>(get_u(b, t, 4));
    f.mag = static_cast<std::int32_t>(get_s(b, t + 4, 4));
    f.design_size = static_cast<std::int32_t>(get_s(b, t + 8, 4));
    f.directory = static_cast<std::int32_t>(get_s(b, t + 12, 4));
    const std::size_t dir = static_cast<std::size_t>(f.directory) * 4;
    if (f.directory < 1 || dir + 128 * 16 > t) throw std::runtime_error("pxl: bad directory pointer");
    for (int c = 0; c < 128; ++c) {
        const std::size_t p = dir + 16 * c;
        pxlentry e;
        e.w = static_cast<std::uint16_t>(get_u(b, p, 2));
        e.h = static_cast<std::uint16_t>(get_u(b, p + 2, 2));
        e.xoff = static_cast<std::int16_t>(get_s(b, p + 4, 2));
        e.yoff = static_cast<std::int16_t>(get_s(b, p + 6, 2));
        e.raster = static_cast<std::int32_t>(get_s(b, p + 8, 4));
        e.tfm = static_cast<std::int32_t>(get_s(b, p + 12, 4));
        if (e == pxlentry{}) continue;
        const int per_row = (e.w + 31) / 32;
        const std::size_t start = static_cast<std::size_t>(e.raster) * 4;
        if (e.raster < 1 || start + static_cast<std::size_t>(per_row) * e.h * 4 > dir)
            throw std::runtime_error("pxl: raster pointer of code " + std::to_string(c) + " is bad");
        pxlglyph out;
        out.entry = e;
        std::vector<std::vector<bool>> rows(e.h, std::vector<bool>(e.w));
        for (int y = 0; y < e.h; ++y)
            for (int x = 0; x < per_row * 32; ++x) {
                const auto word = get_u(b, start + 4 * (static_cast<std::size_t>(y) * per_row + x / 32), 4);
                const bool bit = word >> (31 - x % 32) & 1;
                if (x < e.w)
                    rows[y][x] = bit;
                else if (bit)
                    out.padding_set = true;
            }
        out.g = make_glyph(static_cast<std::uint32_t>(c), std::move(rows));
        out.g.w = e.w;
        out.g.hoff = e.xoff;
        out.g.voff = e.yoff;
        out.g.tfm = e.tfm;
        out.g.dx = 0;
        f.chars[c] = std::move(out);
    }
    return f;
}

}  // namespace tavrek::test
