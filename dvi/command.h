// The DVI command reader: the operands of a command byte, decoded by the
// one opcode table (dvi/opcodes.h), for every reader of DVI commands (a
// page, the pre-scan, a virtual font's packets). Operands are big-endian,
// of the table's bytes and signedness, with the byte readers' end-of-file
// rule (dvi/dvifile.h).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dvi/dvifile.h"
#include "dvi/opcodes.h"

namespace tavrek {

// An operand of n bytes (1 to 4), signed or not, taken straight from f's
// read window when it holds four bytes, or else by the byte readers. An
// unsigned operand of four bytes comes back with its bits as they are.
[[gnu::always_inline]] inline int32_t readoperand(pfile* f, int n, bool sign) {
    const unsigned char* at;
    if (pwindowed(f, &at) < 4) return sign ? readsint(f, n) : (int32_t)readuint(f, n);
    int32_t r;
    switch (n) {
        case 1: r = sign ? (int32_t)(int8_t)at[0] : (int32_t)at[0]; break;
        case 2: {
            uint16_t u = (uint16_t)(at[0] << 8 | at[1]);
            r = sign ? (int32_t)(int16_t)u : (int32_t)u;
            break;
        }
        case 3: {
            uint32_t u = (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8;
            r = sign ? (int32_t)u >> 8 : (int32_t)(u >> 8);
            break;
        }
        default: r = (int32_t)((uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3]); break;
    }
    pskip(f, n);
    return r;
}
// A big-endian word of four bytes at p, with one load.
[[gnu::always_inline]] inline uint32_t big32(const unsigned char* p) {
    uint32_t u;
    memcpy(&u, p, 4);
    if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap32(u);
    return u;
}
// The signed operand of n bytes (1 to 4) of the command whose byte is at
// `cmd`, in memory that holds the whole command (a reader of the window
// that has made sure of its length): each width with one load, the
// three-byte one as the four bytes from the command byte on, with the
// command byte shifted out.
[[gnu::always_inline]] inline int32_t signedat(const unsigned char* cmd, int n) {
    switch (n) {
        case 1: return (int8_t)cmd[1];
        case 2: {
            uint16_t u;
            memcpy(&u, cmd + 1, 2);
            if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap16(u);
            return (int16_t)u;
        }
        case 3: return (int32_t)(big32(cmd) << 8) >> 8;
        default: return (int32_t)big32(cmd + 1);
    }
}
// The first operand of command byte op, the byte itself already read: the
// code of set_char_0..127, the font number of fnt_num_0..63, and otherwise
// the table's operand (0 for a command without one). A rule's width, its
// second operand, is readoperand(f, 4, true) after it; the text of xxx and
// the rest of fnt_def and bop are left to the caller.
[[gnu::always_inline]] inline int32_t firstoperand(pfile* f, unsigned op) {
    const opinfo& o = optable[op];
    if (o.bytes) return readoperand(f, o.bytes, o.sign);
    if (o.kind == K_CHAR) return (int32_t)op;
    if (o.kind == K_FNTNUM) return (int32_t)(op - FNT_NUM_0);
    return 0;
}

// The rest of a fnt_def after its k, passed over: c[4] s[4] d[4] a[1] l[1]
// n[a+l]. The lengths are single bytes; a byte read past the end reads as
// all bits set, and the seek then simply lands beyond the end.
void skipfontdef(pfile* f);

// The text of an xxx of k bytes, its length already read, is cut to a
// limit that depends on how it begins: speciallimit(text, n) of its first
// n bytes (16, or all when fewer). peeklimit reads that head into text and
// returns the limit, the reading position left where it was; readspecial
// then reads the first `limit` bytes into text (which has room for them and
// a NUL) and passes over the rest.
uint32_t peeklimit(pfile* f, uint32_t k, char* text, int (*speciallimit)(const char* start, size_t n));
void readspecial(pfile* f, uint32_t k, uint32_t limit, char* text);

}  // namespace tavrek
