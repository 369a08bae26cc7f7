// A GF font writer.
//
//   gfbuilder gf;                                  // writes the preamble
//   gf.add(g);                                     // boc1 when it fits, else boc
//   gf.add(g2, {.boc = gfboc::long_form, .specials = {"title x"}});
//   gf.add(make_glyph(300, ...));                  // code 300 chains back to code 44
//   gf.boc(65, -1, 0, 5000, 0, 0).paint(0).paint(5000).eoc();  // low-level commands
//   bytes file = gf.finish({.design_size = 10 << 20});
//
// add() writes a character as METAFONT does: rows from the top down, each
// row from its left edge, painted in alternating colours, with new_row,
// skip0 or skip1..3 between the rows.  It records a char_loc for the
// postamble (the last character of each residue mod 256 wins) and keeps the
// boc back pointers by residue.  Both pointers give where a character
// starts as METAFONT and gftype count it: the byte after the previous eoc
// (or after the preamble), so specials written before a boc belong to it.  A glyph's box is as
// METAFONT writes it: min_m = -hoff and max_m = min_m + w are the left and right edges, max_n =
// voff and min_n = voff - h + 1 the top and bottom rows (min_n = max_n when
// there are no rows, since gftype wants min_n <= max_n).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/glyph.h"

namespace tavrek::test {

namespace gfop {
inline constexpr std::uint8_t paint1 = 64, boc = 67, boc1 = 68, eoc = 69, skip0 = 70, skip1 = 71, new_row_0 = 74,
                              xxx1 = 239, yyy = 243, no_op = 244, char_loc = 245, char_loc0 = 246, pre = 247,
                              post = 248, post_post = 249, id = 131;
}

enum class gfboc { smallest, long_form, short_form };
enum class gfloc { smallest, long_form, short_form, none };

// How add() writes one character; the overrides are for broken files.
struct gfchar {
    gfboc boc = gfboc::smallest;
    gfloc loc = gfloc::smallest;                     // its char_loc in the postamble
    std::optional<std::int64_t> code;                // c written instead of the glyph's code
    std::optional<std::int32_t> back_pointer;        // p written instead of the real one
    std::optional<std::array<std::int32_t, 4>> box;  // min_m, max_m, min_n, max_n written
    std::vector<std::string> specials;               // xxx commands right after the boc
    bytes after_boc;                                 // raw bytes after the boc and specials
    bytes before_eoc;                                // raw bytes before the eoc
};

struct gfpre {
    std::string comment = " tavrek test";
    int id = gfop::id;
};

// How finish() writes the postamble; unset fields take the real values.
struct gffinish {
    std::int32_t design_size = 10 << 20;  // 2^20 * points
    std::uint32_t checksum = 0;
    std::int32_t hppp = 272046, vppp = 272046;          // 300 dpi
    std::optional<std::array<std::int32_t, 4>> bounds;  // default: union of the boxes
    std::optional<std::int32_t> last_char;              // p: default the byte after the last eoc
    bool char_locs = true;
    bytes before_post_post;                    // raw bytes after the char_locs
    std::optional<std::int32_t> post_pointer;  // q: default the offset of post
    int id = gfop::id;
    std::optional<int> padding;  // count of 223 bytes: default 4..7 to a multiple of 4
};

inline bytes gf_char_loc(std::uint8_t c, std::int32_t dx, std::int32_t dy, std::int32_t tfm, std::int32_t p) {
    bytewriter w;
    w.u8(gfop::char_loc).u8(c).s32(dx).s32(dy).s32(tfm).s32(p);
    return w.take();
}
inline bytes gf_char_loc0(std::uint8_t c, std::uint8_t dm, std::int32_t tfm, std::int32_t p) {
    bytewriter w;
    w.u8(gfop::char_loc0).u8(c).u8(dm).s32(tfm).s32(p);
    return w.take();
}

class gfbuilder {
public:
    explicit gfbuilder(const gfpre& p = {}) {
        w_.u8(gfop::pre).u8(p.id).u8(p.comment.size()).str(p.comment);
        after_last_char_ = static_cast<std::int32_t>(w_.size());
    }

    gfbuilder& add(const glyph& g, const gfchar& o = {}) {
        g.check();
        const std::int32_t min_m = -g.hoff, max_m = min_m + g.w;
        const std::int32_t max_n = g.voff, min_n = g.voff - std::max(g.h, 1) + 1;
        const auto box = o.box.value_or(std::array<std::int32_t, 4>{min_m, max_m, min_n, max_n});
        const std::int64_t code = o.code.value_or(g.code);
        const std::uint8_t residue = static_cast<std::uint8_t>(code & 255);
        const std::int32_t here = after_last_char_;
        const std::int32_t prev = o.back_pointer.value_or(last_boc(residue));

        const bool short_ok = code >= 0 && code < 256 && box[1] - box[0] >= 0 && box[1] - box[0] < 256 && box[1] >= 0 &&
                              box[1] < 256 && box[3] - box[2] >= 0 && box[3] - box[2] < 256 && box[3] >= 0 &&
                              box[3] < 256;
        const bool use_short = o.boc == gfboc::short_form || (o.boc == gfboc::smallest && short_ok && prev == -1);
        if (use_short)
            boc1(static_cast<std::uint8_t>(code), box[1] - box[0], box[1], box[3] - box[2], box[3]);
        else
            boc(code, prev, box[0], box[1], box[2], box[3]);
        for (const std::string& s : o.specials) xxx(s);
        raw(o.after_boc);
        paint_rows(g);
        raw(o.before_eoc);
        eoc();

        chain_[residue] = here;
        if (o.loc != gfloc::none) locs_[residue] = {g, o.loc, here};
        bounds_[0] = std::min(bounds_[0], box[0]), bounds_[1] = std::max(bounds_[1], box[1]);
        bounds_[2] = std::min(bounds_[2], box[2]), bounds_[3] = std::max(bounds_[3], box[3]);
        return *this;
    }

    // Low-level commands, written exactly as given; they record nothing for
    // the postamble (gffinish::before_post_post takes gf_char_loc bytes).
    gfbuilder& boc(std::int64_t c, std::int32_t p, std::int32_t min_m, std::int32_t max_m, std::int32_t min_n,
                   std::int32_t max_n) {
        w_.u8(gfop::boc).be(4, c).s32(p).s32(min_m).s32(max_m).s32(min_n).s32(max_n);
        return *this;
    }
    gfbuilder& boc1(std::uint8_t c, std::int32_t del_m, std::int32_t max_m, std::int32_t del_n, std::int32_t max_n) {
        w_.u8(gfop::boc1).u8(c).be(1, del_m).be(1, max_m).be(1, del_n).be(1, max_n);
        return *this;
    }
    gfbuilder& paint(std::uint32_t d) {
        if (d < 64) return op(static_cast<std::uint8_t>(d));
        const int n = d < 256 ? 1 : d < 65536 ? 2 : 3;
        w_.u8(gfop::paint1 + n - 1).u(n, d);
        return *this;
    }
    // skip0 for d = 0, else skip1..3 d: d blank rows, then a new row.
    gfbuilder& skip(std::uint32_t d) {
        if (d == 0) return op(gfop::skip0);
        const int n = d < 256 ? 1 : d < 65536 ? 2 : 3;
        w_.u8(gfop::skip1 + n - 1).u(n, d);
        return *this;
    }
    gfbuilder& new_row(int k) {
        if (k < 0 || k > 164) throw std::out_of_range("new_row: 0..164");
        return op(static_cast<std::uint8_t>(gfop::new_row_0 + k));
    }
    gfbuilder& eoc() {
        op(gfop::eoc);
        after_last_char_ = static_cast<std::int32_t>(w_.size());
        return *this;
    }
    gfbuilder& xxx(int n, std::string_view payload) {
        w_.u8(gfop::xxx1 + n - 1).u(n, static_cast<std::int64_t>(payload.size())).str(payload);
        return *this;
    }
    gfbuilder& xxx(std::string_view payload) {
        return xxx(payload.size() < 256 ? 1 : payload.size() < 65536 ? 2 : 4, payload);
    }
    gfbuilder& yyy(std::int32_t v) {
        w_.u8(gfop::yyy).s32(v);
        return *this;
    }
    gfbuilder& no_op() { return op(gfop::no_op); }
    gfbuilder& op(std::uint8_t code) {
        w_.u8(code);
        return *this;
    }
    gfbuilder& raw(const bytes& b) {
        w_.raw(b);
        return *this;
    }

    bytes finish(const gffinish& o = {}) const {
        bytewriter out(w_.data());
        const auto post = static_cast<std::int32_t>(out.size());
        auto b = o.bounds.value_or(bounds_);
        if (!o.bounds && bounds_[0] > bounds_[1]) b = {0, 0, 0, 0};  // no characters
        out.u8(gfop::post).s32(o.last_char.value_or(after_last_char_));
        out.s32(o.design_size).u32(o.checksum).s32(o.hppp).s32(o.vppp);
        for (std::int32_t v : b) out.s32(v);
        if (o.char_locs)
            for (const auto& [c, l] : locs_) {
                const glyph& g = l.g;
                const bool short_ok = g.dy == 0 && g.dx % 65536 == 0 && fits_unsigned(1, g.dx / 65536);
                if (l.form == gfloc::short_form || (l.form == gfloc::smallest && short_ok))
                    out.raw(gf_char_loc0(c, static_cast<std::uint8_t>(g.dx / 65536), g.tfm, l.boc));
                else
                    out.raw(gf_char_loc(c, g.dx, g.dy, g.tfm, l.boc));
            }
        out.raw(o.before_post_post);
        out.u8(gfop::post_post).s32(o.post_pointer.value_or(post)).u8(o.id);
        const int pad = o.padding.value_or(4 + static_cast<int>((4 - out.size() % 4) % 4));
        out.fill(static_cast<std::size_t>(pad), 223);
        return out.take();
    }

    std::size_t size() const { return w_.size(); }
    std::int32_t last_boc(std::uint8_t residue) const {
        auto it = chain_.find(residue);
        return it == chain_.end() ? -1 : it->second;
    }

private:
    struct loc {
        glyph g;
        gfloc form;
        std::int32_t boc;
    };

    void paint_rows(const glyph& g) {
        int at = 0;          // row the commands stand at, counted from the top
        bool dirty = false;  // something was painted in that row
        for (int y = 0; y < g.h; ++y) {
            // Black spans [s, e) of row y.
            std::vector<std::pair<int, int>> spans;
            for (int x = 0; x < g.w;) {
                if (!g.rows[y][x]) {
                    ++x;
                    continue;
                }
                int e = x;
                while (e < g.w && g.rows[y][e]) ++e;
                spans.emplace_back(x, e);
                x = e;
            }
            if (spans.empty()) continue;
            int pos = 0;
            bool black = false;  // a row starts white, except after new_row
            if (y != at || dirty) {
                const int advance = y - at;
                if (advance == 1 && spans[0].first <= 164) {
                    new_row(spans[0].first);
                    pos = spans[0].first;
                    black = true;
                } else {
                    skip(static_cast<std::uint32_t>(advance - 1));
                }
            }
            for (auto [s, e] : spans) {
                if (!black) paint(static_cast<std::uint32_t>(s - pos));  // white, maybe 0
                paint(static_cast<std::uint32_t>(e - s));                // black
                pos = e;
                black = false;
            }
            at = y;
            dirty = true;
        }
    }

    bytewriter w_;
    std::map<std::uint8_t, std::int32_t> chain_;
    std::map<std::uint8_t, loc> locs_;
    std::array<std::int32_t, 4> bounds_{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    std::int32_t after_last_char_ = 0;
};

}  // namespace tavrek::test
