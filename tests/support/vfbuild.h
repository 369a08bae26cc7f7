// A virtual font (VF) file builder for tests.
//
//   vfbuilder v;
//   v.pre().fontdef({.k = 0, .name = "cmr10"});
//   v.character('A', fix(0.75), packet().push().right(fix(0.1)).set_char('B').pop().data());
//   bytes file = v.finish();
//
// Sizes are fix_words: 2^20 is the virtual font's size (fix(1.0)). The
// packets are DVI commands, written with the DVI builder's opcode helpers
// (packet() is a builder that has written nothing). character() picks the
// short form when the packet, code and width allow it.
#pragma once

#include <cstdint>
#include <string>

#include "support/bytes.h"
#include "support/dvibuild.h"

namespace tavrek::test {

inline constexpr std::int32_t fix(double units) {
    return static_cast<std::int32_t>(units * 1048576.0 + (units < 0 ? -0.5 : 0.5));
}

struct vflocal {
    std::int32_t k = 0;
    std::string name = "cmr10";
    std::string area = "";
    std::uint32_t checksum = 0;
    std::int32_t at = fix(1.0);         // s: of the virtual font's size
    std::int32_t dsize = 10 * 1048576;  // d: design size in points, a fix_word
};

inline dvibuilder packet() { return dvibuilder(); }

class vfbuilder {
public:
    static constexpr std::uint8_t pre_op = 247, id = 202, long_char = 242, post = 248;

    vfbuilder& pre(std::uint32_t checksum = 0, std::int32_t dsize = 10 * 1048576,
                   std::string_view comment = "tavrek test") {
        w_.u8(pre_op).u8(id).u8(comment.size()).str(comment).u32(checksum).s32(dsize);
        return *this;
    }
    vfbuilder& fontdef(const vflocal& f, int n = 1) {
        w_.u8(dviop::fnt_def1 + n - 1).be(n, f.k);
        w_.u32(f.checksum).s32(f.at).s32(f.dsize);
        w_.u8(f.area.size()).u8(f.name.size()).str(f.area).str(f.name);
        return *this;
    }
    vfbuilder& character(std::uint32_t code, std::int32_t width, const bytes& dvi, bool longform = false) {
        if (!longform && dvi.size() < long_char && code < 256 && width >= 0 && width < (1 << 24))
            w_.u8(static_cast<std::uint8_t>(dvi.size())).u8(code).u24(width);
        else
            w_.u8(long_char).u32(dvi.size()).u32(code).s32(width);
        w_.raw(dvi);
        return *this;
    }
    vfbuilder& raw(const bytes& b) {
        w_.raw(b);
        return *this;
    }
    bytes finish() const {
        bytewriter out(w_.data());
        out.u8(post);
        while (out.size() % 4) out.u8(post);
        return out.take();
    }

private:
    bytewriter w_;
};

}  // namespace tavrek::test
