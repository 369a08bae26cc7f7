// A PK font writer and a small reference reader.
//
//   pkbuilder pk({.design_size = 10 << 20});          // writes the preamble
//   pk.add(g);                                        // best raster, smallest form
//   pk.add(g2, {.raster = pkraster::runs, .dyn_f = 3, .form = pkform::long_form});
//   pk.xxx("a special").add(g3, {.raster = pkraster::bitmap});
//   pk.raw(pk_packet(g4, {.form = pkform::long_form, .cc = 256}));
//   bytes file = pk.finish();                         // post and no_op padding
//
// Malformed rasters: give the run counts and repeat counts yourself with
// pkpacket::items (pkrun(n), pkrepeat(n)), or the raster bytes with
// pkpacket::raster_bytes; pkpacket::pl overrides the packet length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/glyph.h"

namespace tavrek::test {

// 300 dpi: 300 / 72.27 pixels per point, times 2^16.
inline constexpr std::int32_t ppp_300dpi = 272046;

namespace pkop {
inline constexpr std::uint8_t xxx1 = 240, yyy = 244, post = 245, no_op = 246, pre = 247, id = 89;
}

enum class pkraster { best, bitmap, runs };
enum class pkform { smallest, short_form, extended, long_form };

// One element of a run-length raster: a run of pixels, a repeat count for
// the current row, or a bare nybble (for broken streams).
struct pkitem {
    enum kind_t { run, repeat, nybble } kind = run;
    std::uint32_t n = 0;
    bool operator==(const pkitem&) const = default;
    // As pktype shows them: "(white)" or "black" is up to the reader, so a
    // run is "n", a repeat "[n]" and a nybble "<n>".
    friend std::ostream& operator<<(std::ostream& os, const pkitem& it) {
        if (it.kind == repeat) return os << '[' << it.n << ']';
        if (it.kind == nybble) return os << '<' << it.n << '>';
        return os << it.n;
    }
};
inline pkitem pkrun(std::uint32_t n) { return {pkitem::run, n}; }
inline pkitem pkrepeat(std::uint32_t n) { return {pkitem::repeat, n}; }
inline pkitem pknybble(std::uint32_t n) { return {pkitem::nybble, n}; }

// The nybbles of a packed number.
inline void pk_packed(std::vector<std::uint8_t>& out, std::uint32_t n, int dyn_f) {
    const std::uint32_t f = static_cast<std::uint32_t>(dyn_f);
    const std::uint32_t two = (13 - f) * 16 + f;
    if (n == 0) throw std::invalid_argument("pk_packed: 0 has no packed form");
    if (n <= f) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n <= two) {
        out.push_back(static_cast<std::uint8_t>((n - f - 1) / 16 + f + 1));
        out.push_back(static_cast<std::uint8_t>((n - f - 1) % 16));
    } else {
        std::uint32_t j = n - two + 15;
        std::vector<std::uint8_t> digits;
        for (; j != 0; j >>= 4) digits.insert(digits.begin(), static_cast<std::uint8_t>(j & 15));
        out.insert(out.end(), digits.size() - 1, 0);
        out.insert(out.end(), digits.begin(), digits.end());
    }
}

// The nybbles of a run-length raster.
inline std::vector<std::uint8_t> pk_nybble_list(const std::vector<pkitem>& items, int dyn_f) {
    std::vector<std::uint8_t> nyb;
    for (const pkitem& it : items) {
        if (it.kind == pkitem::nybble) {
            nyb.push_back(static_cast<std::uint8_t>(it.n & 15));
        } else if (it.kind == pkitem::repeat && it.n == 1) {
            nyb.push_back(15);
        } else {
            if (it.kind == pkitem::repeat) nyb.push_back(14);
            pk_packed(nyb, it.n, dyn_f);
        }
    }
    return nyb;
}

// The same packed into bytes, high nybble first, the last byte padded with 0.
inline bytes pk_nybbles(const std::vector<pkitem>& items, int dyn_f) {
    std::vector<std::uint8_t> nyb = pk_nybble_list(items, dyn_f);
    if (nyb.size() % 2) nyb.push_back(0);
    bytes out;
    for (std::size_t i = 0; i < nyb.size(); i += 2) out.push_back(static_cast<std::uint8_t>(nyb[i] << 4 | nyb[i + 1]));
    return out;
}

// The glyph as runs across row ends.  A row equal to the rows after it gets
// a repeat count, put before the first run that starts in it; solid rows get
// none, since the runs carry them for free.
inline std::vector<pkitem> pk_items(const glyph& g) {
    g.check();
    std::vector<pkitem> items;
    if (g.w == 0 || g.h == 0) return items;
    bool colour = g.rows[0][0];
    std::uint32_t len = 0;
    for (int y = 0; y < g.h;) {
        int rep = 0;
        if (!g.row_solid(y))
            while (y + rep + 1 < g.h && g.rows[y + rep + 1] == g.rows[y]) ++rep;
        bool pending = rep > 0;
        for (int x = 0; x < g.w; ++x) {
            const bool b = g.rows[y][x];
            if (b != colour || (x == 0 && y == 0)) {
                if (len) items.push_back(pkrun(len));
                if (pending) items.push_back(pkrepeat(static_cast<std::uint32_t>(rep)));
                pending = false;
                colour = b;
                len = 0;
            }
            ++len;
        }
        y += rep + 1;
    }
    items.push_back(pkrun(len));
    return items;
}

// Plain bitmap: all rows as one bit string, padded at the end to a byte.
inline bytes pk_bitmap(const glyph& g) {
    g.check();
    bytes out((static_cast<std::size_t>(g.w) * g.h + 7) / 8);
    std::size_t bit = 0;
    for (const auto& r : g.rows)
        for (bool b : r) {
            if (b) out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            ++bit;
        }
    return out;
}

// The dyn_f (0..13) that gives the fewest nybbles; of equals, the largest,
// as gftopk picks.
inline int pk_best_dyn_f(const glyph& g) {
    const std::vector<pkitem> items = pk_items(g);
    int best = 0;
    std::size_t best_size = SIZE_MAX;
    for (int f = 0; f <= 13; ++f) {
        const std::size_t n = pk_nybble_list(items, f).size();
        if (n <= best_size) best = f, best_size = n;
    }
    return best;
}

// How pk_packet writes a character.  Overrides are for broken files.
struct pkpacket {
    pkraster raster = pkraster::best;
    int dyn_f = -1;  // for runs: 0..13, or -1 for the best
    pkform form = pkform::smallest;
    std::optional<std::uint32_t> cc;           // code written instead of the glyph's
    std::optional<std::int64_t> pl;            // packet length written
    std::optional<std::vector<pkitem>> items;  // run counts written instead of the glyph's
    std::optional<bytes> raster_bytes;         // raster written as given
    std::optional<bool> first_black;           // flag bit 3 written instead of the real one
};

struct pkencoded {
    int dyn_f = 14;
    bool first_black = false;
    bytes raster;
};

inline pkencoded pk_encode(const glyph& g, const pkpacket& o = {}) {
    pkencoded e;
    const bool any = g.w > 0 && g.h > 0;
    e.first_black = any && g.rows[0][0];
    if (o.raster_bytes) {
        e.dyn_f = o.dyn_f < 0 ? 14 : o.dyn_f;
        e.raster = *o.raster_bytes;
    } else if (o.items) {
        e.dyn_f = o.dyn_f < 0 ? 13 : o.dyn_f;
        e.raster = pk_nybbles(*o.items, e.dyn_f);
    } else if (o.raster == pkraster::bitmap || !any) {
        // An empty glyph is always a bitmap: some readers divide by the width
        // when they meet run counts.  raster_bytes can still write them.
        e.raster = pk_bitmap(g);
    } else {
        const int f = o.dyn_f >= 0 ? o.dyn_f : pk_best_dyn_f(g);
        bytes runs = pk_nybbles(pk_items(g), f);
        bytes bits = pk_bitmap(g);
        if (o.raster == pkraster::runs || runs.size() <= bits.size()) {
            e.dyn_f = f;
            e.raster = std::move(runs);
        } else {
            e.raster = std::move(bits);
        }
    }
    if (o.first_black) e.first_black = *o.first_black;
    if (e.dyn_f < 0 || e.dyn_f > 14) throw std::invalid_argument("pk: dyn_f must be 0..14");
    return e;
}

// One character packet.
inline bytes pk_packet(const glyph& g, const pkpacket& o = {}) {
    const pkencoded e = pk_encode(g, o);
    const std::uint32_t cc = o.cc.value_or(g.code);
    const std::int64_t n = static_cast<std::int64_t>(e.raster.size());
    const bool whole_dx = g.dx % 65536 == 0 && g.dy == 0;
    const std::int32_t dm = g.dx / 65536;
    const bool fits_short = whole_dx && cc < 256 && fits_unsigned(1, dm) && fits_unsigned(1, g.w) &&
                            fits_unsigned(1, g.h) && fits_signed(1, g.hoff) && fits_signed(1, g.voff) &&
                            fits_unsigned(3, g.tfm) && n + 8 < 1024;
    const bool fits_ext = whole_dx && cc < 256 && fits_unsigned(2, dm) && fits_unsigned(2, g.w) &&
                          fits_unsigned(2, g.h) && fits_signed(2, g.hoff) && fits_signed(2, g.voff) &&
                          fits_unsigned(3, g.tfm) && n + 13 < 4 * 65536;
    pkform form = o.form;
    if (form == pkform::smallest)
        form = fits_short ? pkform::short_form : fits_ext ? pkform::extended : pkform::long_form;
    if ((form == pkform::short_form && !fits_short) || (form == pkform::extended && !fits_ext))
        throw std::invalid_argument("pk_packet: glyph does not fit the form asked for");

    const int flag = e.dyn_f << 4 | (e.first_black ? 8 : 0);
    bytewriter w;
    switch (form) {
        case pkform::short_form: {
            const std::int64_t pl = o.pl.value_or(n + 8);
            w.u8(flag | static_cast<int>(pl >> 8 & 3)).be(1, pl).u8(cc).u24(g.tfm).u8(dm);
            w.u8(g.w).u8(g.h).s8(g.hoff).s8(g.voff);
            break;
        }
        case pkform::extended: {
            const std::int64_t pl = o.pl.value_or(n + 13);
            w.u8(flag | 4 | static_cast<int>(pl >> 16 & 3)).be(2, pl).u8(cc).u24(g.tfm).u16(dm);
            w.u16(g.w).u16(g.h).s16(g.hoff).s16(g.voff);
            break;
        }
        default:
            w.u8(flag | 7).be(4, o.pl.value_or(n + 28)).be(4, cc).s32(g.tfm).s32(g.dx).s32(g.dy);
            w.s32(g.w).s32(g.h).s32(g.hoff).s32(g.voff);
    }
    w.raw(e.raster);
    return w.take();
}

struct pkpre {
    std::string comment = "tavrek test";
    std::int32_t design_size = 10 << 20;  // 2^20 * points
    std::uint32_t checksum = 0;
    std::int32_t hppp = ppp_300dpi, vppp = ppp_300dpi;
    int id = pkop::id;
};

class pkbuilder {
public:
    explicit pkbuilder(const pkpre& p = {}) {
        w_.u8(pkop::pre).u8(p.id).u8(p.comment.size()).str(p.comment);
        w_.s32(p.design_size).u32(p.checksum).s32(p.hppp).s32(p.vppp);
    }
    pkbuilder& add(const glyph& g, const pkpacket& o = {}) {
        w_.raw(pk_packet(g, o));
        return *this;
    }
    pkbuilder& xxx(int n, std::string_view payload) {
        w_.u8(pkop::xxx1 + n - 1).u(n, static_cast<std::int64_t>(payload.size())).str(payload);
        return *this;
    }
    pkbuilder& xxx(std::string_view payload) {
        return xxx(payload.size() < 256 ? 1 : payload.size() < 65536 ? 2 : 4, payload);
    }
    pkbuilder& yyy(std::int32_t v) {
        w_.u8(pkop::yyy).s32(v);
        return *this;
    }
    pkbuilder& no_op() {
        w_.u8(pkop::no_op);
        return *this;
    }
    pkbuilder& raw(const bytes& b) {
        w_.raw(b);
        return *this;
    }
    // post, then no_ops: by default up to a multiple of 4, else the count given.
    bytes finish(std::optional<int> padding = {}) const {
        bytewriter out(w_.data());
        out.u8(pkop::post);
        out.fill(static_cast<std::size_t>(padding.value_or(static_cast<int>((4 - out.size() % 4) % 4))), pkop::no_op);
        return out.take();
    }
    std::size_t size() const { return w_.size(); }

private:
    bytewriter w_;
};

// ---- reference reader ----------------------------------------------------

struct pkchar {
    glyph g;
    int dyn_f = 0;
    bool first_black = false;
    pkform form = pkform::short_form;
    std::size_t offset = 0;
};
struct pkfont {
    std::string comment;
    std::int32_t design_size = 0, hppp = 0, vppp = 0;
    std::uint32_t checksum = 0;
    std::vector<pkchar> chars;
    std::vector<std::string> specials;  // xxx payloads in file order
};

// Builds rows from run counts and repeat counts, as a PK reader does.
// Throws on runs past the raster, a repeat past the last row and two repeat
// counts in one row.
class pk_rowbuilder {
public:
    pk_rowbuilder(int w, int h, bool first_black) : w_(w), h_(h), colour_(first_black) {}
    void add(const pkitem& it) {
        if (it.kind == pkitem::nybble) throw std::runtime_error("pk: bare nybble");
        if (it.kind == pkitem::repeat) {
            if (repeat_ >= 0) throw std::runtime_error("pk: second repeat count in a row");
            repeat_ = static_cast<int>(it.n);
            return;
        }
        for (std::uint32_t i = 0; i < it.n; ++i) {
            if (done()) throw std::runtime_error("pk: run past the raster");
            row_.push_back(colour_);
            if (static_cast<int>(row_.size()) < w_) continue;
            for (int r = 0; r <= std::max(repeat_, 0); ++r) rows_.push_back(row_);
            if (static_cast<int>(rows_.size()) > h_) throw std::runtime_error("pk: repeat count past the last row");
            row_.clear();
            repeat_ = -1;
        }
        colour_ = !colour_;
    }
    bool done() const { return static_cast<int>(rows_.size()) >= h_; }
    std::vector<std::vector<bool>> rows() const {
        if (!done() || !row_.empty()) throw std::runtime_error("pk: raster ends early");
        return rows_;
    }

private:
    int w_, h_;
    bool colour_;
    int repeat_ = -1;
    std::vector<bool> row_;
    std::vector<std::vector<bool>> rows_;
};

inline std::vector<std::vector<bool>> pk_rows(const std::vector<pkitem>& items, int w, int h, bool first_black) {
    if (w == 0 || h == 0) return std::vector<std::vector<bool>>(h);
    pk_rowbuilder rb(w, h, first_black);
    for (const pkitem& it : items) rb.add(it);
    return rb.rows();
}

// The run counts of a nybble stream, as many as a w by h raster takes.
inline std::vector<pkitem> pk_read_items(const bytes& raster, int w, int h, int dyn_f, bool first_black) {
    std::vector<pkitem> items;
    if (w == 0 || h == 0) return items;
    std::size_t pos = 0;
    auto nyb = [&]() -> std::uint32_t {
        if (pos / 2 >= raster.size()) throw std::runtime_error("pk: raster past the packet");
        const std::uint8_t b = raster[pos / 2];
        return (pos++ % 2 == 0) ? b >> 4 : b & 15;
    };
    const std::uint32_t f = static_cast<std::uint32_t>(dyn_f);
    auto packed = [&](std::uint32_t i) -> std::uint32_t {
        if (i == 0) {
            std::uint32_t j, zeros = 1;
            while ((j = nyb()) == 0) ++zeros;
            for (; zeros > 0; --zeros) j = j * 16 + nyb();
            return j - 15 + (13 - f) * 16 + f;
        }
        if (i <= f) return i;
        return (i - f - 1) * 16 + nyb() + f + 1;
    };
    pk_rowbuilder rb(w, h, first_black);
    while (!rb.done()) {
        const std::uint32_t i = nyb();
        items.push_back(i == 15 ? pkrepeat(1) : i == 14 ? pkrepeat(packed(nyb())) : pkrun(packed(i)));
        rb.add(items.back());
    }
    return items;
}

inline std::vector<std::vector<bool>> pk_decode(const bytes& raster, int w, int h, int dyn_f, bool first_black) {
    if (dyn_f != 14) return pk_rows(pk_read_items(raster, w, h, dyn_f, first_black), w, h, first_black);
    if (raster.size() * 8 < static_cast<std::size_t>(w) * h) throw std::runtime_error("pk: bitmap past the packet");
    std::vector<std::vector<bool>> rows(h, std::vector<bool>(w));
    std::size_t bit = 0;
    for (auto& r : rows)
        for (int x = 0; x < w; ++x, ++bit) r[x] = raster[bit / 8] >> (7 - bit % 8) & 1;
    return rows;
}

inline pkfont pk_read(const bytes& b) {
    pkfont f;
    std::size_t p = 0;
    auto u = [&](int n) {
        auto v = get_u(b, p, n);
        p += n;
        return v;
    };
    auto s = [&](int n) {
        auto v = get_s(b, p, n);
        p += n;
        return v;
    };
    if (u(1) != pkop::pre || u(1) != pkop::id) throw std::runtime_error("pk: bad preamble");
    const auto k = u(1);
    f.comment.assign(b.begin() + p, b.begin() + p + k);
    p += k;
    f.design_size = static_cast<std::int32_t>(s(4));
    f.checksum = static_cast<std::uint32_t>(u(4));
    f.hppp = static_cast<std::int32_t>(s(4));
    f.vppp = static_cast<std::int32_t>(s(4));
    for (;;) {
        const std::size_t at = p;
        const auto flag = static_cast<int>(u(1));
        if (flag == pkop::post) break;
        if (flag == pkop::no_op) continue;
        if (flag == pkop::yyy) {
            p += 4;
            continue;
        }
        if (flag >= pkop::xxx1 && flag < pkop::xxx1 + 4) {
            const auto len = u(flag - pkop::xxx1 + 1);
            if (p + len > b.size()) throw std::runtime_error("pk: special past the end");
            f.specials.emplace_back(b.begin() + p, b.begin() + p + len);
            p += len;
            continue;
        }
        if (flag > pkop::no_op) throw std::runtime_error("pk: unexpected command");
        pkchar c;
        c.offset = at;
        c.dyn_f = flag >> 4;
        c.first_black = flag & 8;
        glyph& g = c.g;
        std::size_t end;
        if ((flag & 7) == 7) {
            c.form = pkform::long_form;
            const auto pl = u(4);
            g.code = static_cast<std::uint32_t>(u(4));
            end = p + pl;
            g.tfm = static_cast<std::int32_t>(s(4));
            g.dx = static_cast<std::int32_t>(s(4));
            g.dy = static_cast<std::int32_t>(s(4));
            g.w = static_cast<int>(s(4)), g.h = static_cast<int>(s(4));
            g.hoff = static_cast<int>(s(4)), g.voff = static_cast<int>(s(4));
        } else {
            const int n = (flag & 4) ? 2 : 1;
            c.form = n == 2 ? pkform::extended : pkform::short_form;
            const auto pl = (flag & 3) * (n == 2 ? 65536 : 256) + u(n);
            g.code = static_cast<std::uint32_t>(u(1));
            end = p + pl;
            g.tfm = static_cast<std::int32_t>(u(3));
            g.dx = static_cast<std::int32_t>(u(n) * 65536);
            g.w = static_cast<int>(u(n)), g.h = static_cast<int>(u(n));
            g.hoff = static_cast<int>(s(n)), g.voff = static_cast<int>(s(n));
        }
        if (end > b.size() || end < p) throw std::runtime_error("pk: packet past the end");
        if (g.w < 0 || g.h < 0 || static_cast<std::int64_t>(g.w) * g.h > (std::int64_t{1} << 26))
            throw std::runtime_error("pk: glyph size out of this reader's range");
        if (c.dyn_f == 15) throw std::runtime_error("pk: dyn_f 15");
        const bytes raster(b.begin() + p, b.begin() + end);
        g.rows = pk_decode(raster, g.w, g.h, c.dyn_f, c.first_black);
        p = end;
        f.chars.push_back(std::move(c));
    }
    return f;
}

}  // namespace tavrek::test
