// The pre-scan: a reader of the page commands that skips everything but the
// \special texts.
//
//   xxx1..xxx4  k[1..4] x[k]      the text of a \special
//   fnt_def1..4 k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l]
//   bop         c0[4] .. c9[4] p[4]
// Every other command has a fixed number of operand bytes.
#include "interp/prescan.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "dvi/command.h"
#include "dvi/dvifile.h"
#include "dvi/opcodes.h"
#include "dvi/pagewalk.h"
#include "dvi/postamble.h"
#include "interp/interp.h"
#include "special/color.h"
#include "special/literal.h"
#include "special/paper.h"
#include "special/resource.h"

namespace tavrek {

int32_t scanpage = -1;

namespace {

struct party {
    void (*page)(int32_t p);
    void (*special)(const char* text);
    void (*reset)();
};

// The parties, in the order they hear of each page and special.
const party parties[] = {
    {nullptr, paperscan, resetpaper},
    {colorpage, colorscan, resetcolor},
    {nullptr, noteheader, resetheaders},
    {nullptr, noteresource, resetresources},
};

// The length of each command that the scan passes over with no more than
// its length to know (a character, a rule, a motion, a font selection,
// nop), from the opcode table: 1 and its operand bytes; 0 for the others.
constexpr auto plainlength = [] {
    struct table {
        uint8_t n[256];
    } t{};
    for (unsigned c = 0; c < 256; ++c) {
        const opinfo& o = optable[c];
        switch (o.kind) {
            case K_UNDEFINED:
            case K_BOP:
            case K_EOP:
            case K_XXX:
            case K_FNTDEF:
            case K_PRE:
            case K_POST:
            case K_POSTPOST: break;
            default: t.n[c] = (uint8_t)(1 + o.bytes + o.rest);
        }
    }
    return t;
}();
// The longest of them: a rule, 1 + 8.
constexpr long PLAINMAX = 9;
static_assert([] {
    for (unsigned c = 0; c < 256; ++c)
        if (unsigned n = plainlength.n[c]; n > 5 && n != PLAINMAX) return false;
    return true;
}());

// Passes over the commands of plainlength straight in the DVI file's window,
// with a pointer of its own, as far as the window surely holds the next
// whole one.
void skipplain() {
    const unsigned char* p;
    const long avail = pwindowed(dvistream, &p);
    if (avail < PLAINMAX) return;
    const unsigned char* const start = p;
    const unsigned char* const last = p + (avail - PLAINMAX);
    // Each step adds a constant chosen by a branch, rather than a length
    // loaded from the table: the processor can then run ahead through the
    // commands on its guesses instead of waiting for every load. The switch
    // has a case for each length of the table and no other, so that its jump
    // needs no test of the range.
    while (p <= last) {
        const unsigned c = *p;
        if (c <= SET_CHAR_127) {
            // A run of characters is passed over up to 8 bytes at a step: to
            // the first byte of the 8 with its high bit set (a command that
            // is not a character), or all 8 when there is none.
            if constexpr (std::endian::native == std::endian::little) {
                uint64_t w;
                memcpy(&w, p, 8);
                const uint64_t high = w & 0x8080808080808080u;
                p += high ? std::countr_zero(high) >> 3 : 8;
            } else {
                p += 1;
            }
            continue;
        }
        switch (plainlength.n[c]) {
            case 1: p += 1; break;
            case 2: p += 2; break;
            case 3: p += 3; break;
            case 4: p += 4; break;
            case 5: p += 5; break;
            case 9: p += 9; break;
            case 0: pskip(dvistream, p - start); return;
            default: __builtin_unreachable();  // plainlength has no other value
        }
    }
    pskip(dvistream, p - start);
}

void tellpage(int32_t p) {
    for (const party& q : parties)
        if (q.page) q.page(p);
}

void tellspecial(const char* text) {
    for (const party& q : parties)
        if (q.special) q.special(text);
}

// The specials of a page, from the position after its BOP's counters and
// pointer up to its eop (or the next bop): the command byte that ended the
// page, with the position after it, or EOF where the file ends or a
// special would run past its end.
int scanbody() {
    static char text[LITERALMAX + 1];
    long size = pfilesize(dvistream);
    for (;;) {
        skipplain();
        int c = pgetc(dvistream);
        if (c == EOF) return EOF;
        const opinfo& o = optable[c];
        if (o.kind == K_XXX) {
            uint32_t k = (uint32_t)firstoperand(dvistream, (unsigned)c);
            long here = ptell(dvistream);
            if (size < 0 || here < 0 || here > size || (uint64_t)k > (uint64_t)(size - here)) return EOF;
            readspecial(dvistream, k, peeklimit(dvistream, k, text, speciallimit), text);
            tellspecial(text);
        } else if (o.kind == K_FNTDEF) {
            firstoperand(dvistream, (unsigned)c);
            skipfontdef(dvistream);
        } else if (plainlength.n[c] == 0) {
            return c;
        } else {
            pseek(dvistream, plainlength.n[c] - 1, SEEK_CUR);
        }
    }
}

// Page p of the forward pass over the pages.
int scanwalked(int32_t p) {
    scanpage = p;
    tellpage(p);
    return scanbody();
}

// The page at `offset`, for a table that the forward pass did not give.
void scanone(int32_t offset) {
    if (pseek(dvistream, offset, SEEK_SET) != 0 || pgetc(dvistream) != (int)BOP) return;
    pseek(dvistream, optable[BOP].rest, SEEK_CUR);
    scanbody();
}

}  // namespace

void resetprescan() {
    scanpage = -1;
    for (const party& q : parties)
        if (q.reset) q.reset();
}

void prescan() {
    // The parties hear the pages as the forward pass finds them. When those
    // are not the pages of the table (a damaged or hand-made file), they
    // forget them and hear the table's pages, one by one.
    if (!walkpages(scanwalked)) {
        resetprescan();
        for (int32_t p = 0; p < npages; ++p) {
            scanpage = p;
            tellpage(p);
            scanone(pagetable[p]);
        }
    }
    scanpage = -1;
}

}  // namespace tavrek
