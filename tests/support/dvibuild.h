// A DVI file builder for tests.
//
//   dvibuilder b;
//   b.pre();                                   // TeX's num/den, mag 1000
//   b.bop({1}).fontdef({.k = 0, .name = "cmr10"}).font(0);
//   b.down(pt(10)).set_char('A').rule(pt(0.4), pt(20)).xxx("ps: 1 0 0 setrgbcolor").eop();
//   bytes file = b.finish();                   // postamble and trailer
//   bytes bad = b.finish({.stack_depth = 0, .padding = 2});
//
// Each opcode helper writes exactly that command; the helpers without a byte
// count pick the shortest form.  The builder only counts: pages, the deepest
// push level and the bop back pointers, which finish() uses unless told
// otherwise.  finish() leaves the builder as it was, so one set of pages can
// be finished several ways.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace tavrek::test {

namespace dviop {
inline constexpr std::uint8_t set1 = 128, set_rule = 132, put1 = 133, put_rule = 137, nop = 138, bop = 139, eop = 140,
                              push = 141, pop = 142, right1 = 143, w0 = 147, w1 = 148, x0 = 152, x1 = 153, down1 = 157,
                              y0 = 161, y1 = 162, z0 = 166, z1 = 167, fnt_num_0 = 171, fnt1 = 235, xxx1 = 239,
                              fnt_def1 = 243, pre = 247, post = 248, post_post = 249;
}

// TeX's units: one DVI unit is one scaled point.
inline constexpr std::int32_t tex_num = 25400000, tex_den = 473628672;
inline constexpr std::int32_t pt(double points) {
    return static_cast<std::int32_t>(points * 65536.0 + (points < 0 ? -0.5 : 0.5));
}

// Smallest byte count (1..4) that holds v.
inline int width_signed(std::int64_t v) {
    for (int n = 1; n < 4; ++n)
        if (fits_signed(n, v)) return n;
    return 4;
}
inline int width_unsigned(std::int64_t v) {
    for (int n = 1; n < 4; ++n)
        if (fits_unsigned(n, v)) return n;
    return 4;
}

struct dvifont {
    std::int32_t k = 0;
    std::string name = "cmr10";
    std::string area = "";
    std::uint32_t checksum = 0;
    std::int32_t scaled = 10 * 65536;  // s: size used, in DVI units
    std::int32_t design = 10 * 65536;  // d: design size, in DVI units
};

struct dvipre {
    std::string comment = " tavrek test";
    std::int32_t num = tex_num;
    std::int32_t den = tex_den;
    std::int32_t mag = 1000;
    int id = 2;
};

// How finish() writes the postamble; unset fields take the real values.
struct dvifinish {
    std::optional<std::int32_t> last_bop;       // p: offset of the last bop (-1 without pages)
    std::optional<std::int32_t> num, den, mag;  // default: those of the preamble
    std::int32_t max_height = pt(643);          // l: tallest page, height plus depth
    std::int32_t max_width = pt(469);           // u: widest page
    std::optional<std::uint16_t> stack_depth;   // s: default the deepest push level seen
    std::optional<std::uint16_t> pages;         // t: default the number of bop commands
    bool fontdefs = true;                       // write the recorded font definitions
    bytes before_post_post;                     // raw bytes after the font definitions
    std::optional<std::int32_t> post_pointer;   // q: default the offset of post
    int id = 2;                                 // i in the trailer
    std::optional<int> padding;                 // count of 223 bytes: default 4..7 to a multiple of 4
    bool omit_postamble = false;                // end the file after the pages
};

class dvibuilder {
public:
    dvibuilder& pre(const dvipre& p = {}) {
        pre_ = p;
        w_.u8(dviop::pre).u8(p.id).s32(p.num).s32(p.den).s32(p.mag);
        w_.u8(p.comment.size()).str(p.comment);
        return *this;
    }

    // Counters c0..c9 from the list (the rest zero; an empty list numbers
    // the pages 1, 2, ...); prev overrides the back pointer.
    dvibuilder& bop(std::initializer_list<std::int32_t> counters = {}, std::optional<std::int32_t> prev = {}) {
        std::array<std::int32_t, 10> c{};
        if (counters.size() > 10) throw std::invalid_argument("bop: at most ten counters");
        std::copy(counters.begin(), counters.end(), c.begin());
        if (counters.size() == 0) c[0] = static_cast<std::int32_t>(bops_.size() + 1);
        const auto here = static_cast<std::int32_t>(w_.size());
        w_.u8(dviop::bop);
        for (std::int32_t v : c) w_.s32(v);
        w_.s32(prev.value_or(bops_.empty() ? -1 : bops_.back()));
        bops_.push_back(here);
        depth_ = 0;
        return *this;
    }
    dvibuilder& eop() { return op(dviop::eop); }

    dvibuilder& set_char(std::uint32_t c) {
        return c < 128 ? op(static_cast<std::uint8_t>(c)) : set(width_unsigned(c), c);
    }
    dvibuilder& set(int n, std::int64_t c) { return cmd(dviop::set1, n, c); }
    dvibuilder& put_char(std::uint32_t c) { return put(width_unsigned(c), c); }
    dvibuilder& put(int n, std::int64_t c) { return cmd(dviop::put1, n, c); }
    // Text through set_char, one command per byte.
    dvibuilder& text(std::string_view s) {
        for (unsigned char c : s) set_char(c);
        return *this;
    }

    dvibuilder& rule(std::int32_t height, std::int32_t width) {
        w_.u8(dviop::set_rule).s32(height).s32(width);
        return *this;
    }
    dvibuilder& put_rule(std::int32_t height, std::int32_t width) {
        w_.u8(dviop::put_rule).s32(height).s32(width);
        return *this;
    }

    dvibuilder& nop() { return op(dviop::nop); }
    dvibuilder& push() {
        if (++depth_ > max_depth_) max_depth_ = depth_;
        return op(dviop::push);
    }
    dvibuilder& pop() {
        if (depth_ > 0) --depth_;
        return op(dviop::pop);
    }

    dvibuilder& right(int n, std::int64_t v) { return cmd(dviop::right1, n, v); }
    dvibuilder& right(std::int32_t v) { return right(width_signed(v), v); }
    dvibuilder& down(int n, std::int64_t v) { return cmd(dviop::down1, n, v); }
    dvibuilder& down(std::int32_t v) { return down(width_signed(v), v); }
    dvibuilder& w0() { return op(dviop::w0); }
    dvibuilder& w(int n, std::int64_t v) { return cmd(dviop::w1, n, v); }
    dvibuilder& w(std::int32_t v) { return w(width_signed(v), v); }
    dvibuilder& x0() { return op(dviop::x0); }
    dvibuilder& x(int n, std::int64_t v) { return cmd(dviop::x1, n, v); }
    dvibuilder& x(std::int32_t v) { return x(width_signed(v), v); }
    dvibuilder& y0() { return op(dviop::y0); }
    dvibuilder& y(int n, std::int64_t v) { return cmd(dviop::y1, n, v); }
    dvibuilder& y(std::int32_t v) { return y(width_signed(v), v); }
    dvibuilder& z0() { return op(dviop::z0); }
    dvibuilder& z(int n, std::int64_t v) { return cmd(dviop::z1, n, v); }
    dvibuilder& z(std::int32_t v) { return z(width_signed(v), v); }

    dvibuilder& fnt_num(int k) {
        if (k < 0 || k > 63) throw std::out_of_range("fnt_num: 0..63");
        return op(static_cast<std::uint8_t>(dviop::fnt_num_0 + k));
    }
    dvibuilder& fnt(int n, std::int64_t k) { return cmd(dviop::fnt1, n, k); }
    dvibuilder& font(std::int32_t k) { return k >= 0 && k < 64 ? fnt_num(k) : fnt(k < 0 ? 4 : width_unsigned(k), k); }

    dvibuilder& xxx(int n, std::string_view payload) {
        cmd(dviop::xxx1, n, static_cast<std::int64_t>(payload.size()));
        w_.str(payload);
        return *this;
    }
    dvibuilder& xxx(std::string_view payload) {
        return xxx(width_unsigned(static_cast<std::int64_t>(payload.size())), payload);
    }

    // A fnt_def command here only; fontdef() also records it for the postamble,
    // postamble_font() only records it.
    dvibuilder& fnt_def(int n, const dvifont& f) {
        write_fnt_def(w_, n, f);
        return *this;
    }
    dvibuilder& fontdef(const dvifont& f) {
        fonts_.push_back(f);
        return fnt_def(f.k < 0 ? 4 : width_unsigned(f.k), f);
    }
    dvibuilder& postamble_font(const dvifont& f) {
        fonts_.push_back(f);
        return *this;
    }

    dvibuilder& op(std::uint8_t code) {
        w_.u8(code);
        return *this;
    }
    dvibuilder& raw(const bytes& b) {
        w_.raw(b);
        return *this;
    }

    bytes finish(const dvifinish& o = {}) const {
        bytewriter out(w_.data());
        if (o.omit_postamble) return out.take();
        const auto post = static_cast<std::int32_t>(out.size());
        out.u8(dviop::post).s32(o.last_bop.value_or(bops_.empty() ? -1 : bops_.back()));
        out.s32(o.num.value_or(pre_.num)).s32(o.den.value_or(pre_.den)).s32(o.mag.value_or(pre_.mag));
        out.s32(o.max_height).s32(o.max_width);
        out.u16(o.stack_depth.value_or(static_cast<std::uint16_t>(max_depth_)));
        out.u16(o.pages.value_or(static_cast<std::uint16_t>(bops_.size())));
        if (o.fontdefs)
            for (const dvifont& f : fonts_) write_fnt_def(out, f.k < 0 ? 4 : width_unsigned(f.k), f);
        out.raw(o.before_post_post);
        out.u8(dviop::post_post).s32(o.post_pointer.value_or(post)).u8(o.id);
        const int pad = o.padding.value_or(4 + static_cast<int>((4 - out.size() % 4) % 4));
        out.fill(static_cast<std::size_t>(pad), 223);
        return out.take();
    }

    std::size_t size() const { return w_.size(); }
    const bytes& data() const { return w_.data(); }
    const std::vector<std::int32_t>& bops() const { return bops_; }
    int max_depth() const { return max_depth_; }

private:
    dvibuilder& cmd(std::uint8_t first, int n, std::int64_t v) {
        if (n < 1 || n > 4) throw std::out_of_range("DVI parameter width must be 1..4");
        w_.u8(first + n - 1).be(n, v);
        return *this;
    }
    static void write_fnt_def(bytewriter& out, int n, const dvifont& f) {
        if (n < 1 || n > 4) throw std::out_of_range("fnt_def width must be 1..4");
        out.u8(dviop::fnt_def1 + n - 1).be(n, f.k);
        out.u32(f.checksum).s32(f.scaled).s32(f.design);
        out.u8(f.area.size()).u8(f.name.size()).str(f.area).str(f.name);
    }

    bytewriter w_;
    dvipre pre_;
    std::vector<std::int32_t> bops_;
    std::vector<dvifont> fonts_;
    int depth_ = 0, max_depth_ = 0;
};

}  // namespace tavrek::test
