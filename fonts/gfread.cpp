// GF font reader.
//
//   pre 247 id 131 k comment[k]
//   { boc c[4] p[4] min_m[4] max_m[4] min_n[4] max_n[4] | boc1 c del_m max_m del_n max_n
//     { paint | skip | new_row | xxx | yyy | no_op } eoc }
//   post p[4] ds[4] cs[4] hppp[4] vppp[4] min_m[4] max_m[4] min_n[4] max_n[4]
//   { char_loc c dx[4] dy[4] w[4] p[4] | char_loc0 c dm w[4] p[4] }
//   post_post q[4] id 223 223 223 223 ...
//
// Rows run from max_n (the top) down to min_n; row n is delivered as row
// number max_n - n.
#include "fonts/gfread.h"

#include <cstdio>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "fonts/openfont.h"

namespace tavrek {

// A table in the layout of the format's own listing.
// clang-format off
enum gfop : unsigned {
    PAINT1 = 64, PAINT3 = 66, BOC = 67, BOC1 = 68, EOC = 69, SKIP0 = 70, SKIP1 = 71, SKIP3 = 73,
    NEW_ROW_0 = 74, NEW_ROW_164 = 238, GFXXX1 = 239, GFXXX4 = 242, YYY = 243, NO_OP = 244,
    CHAR_LOC = 245, CHAR_LOC0 = 246, GFPOST = 248, GFPOST_POST = 249, GFFILL = 223,
};
// clang-format on

static int gfwarn(const char* message) {
    warnmsg(message);
    return -1;
}

void clearrows() {
    for (int i = 0; i < rowwords; ++i) rowbuf[i] = 0;
}

void skgfspec() {
    for (;;) {
        int c = pgetc(fontstream);
        unsigned b = c == EOF ? 255u : (unsigned)c;
        if (b < GFXXX1 || b == GFPOST) {
            pungetc(c, fontstream);
            return;
        }
        if (b <= GFXXX4)
            pseek(fontstream, (long)readuint(fontstream, (int)(b - GFXXX1 + 1)), SEEK_CUR);
        else if (b == YYY)
            readuint(fontstream, 4);
        else if (b == NO_OP) {
        } else {
            snprintf(msgbuf, sizeof msgbuf, "skgfspec():  Bad GF font file [%s]", shown(curfont->filename).c_str());
            fatalmsg(msgbuf);
        }
    }
}

int readgf() {
    if (pseek(fontstream, -4, SEEK_END) != 0) return gfwarn("readgf():  FSEEK() failed--GF font file may be empty");
    uint32_t b = readuint(fontstream, 1);
    while (b == GFFILL) {
        if (pseek(fontstream, -2, SEEK_CUR) != 0)
            return gfwarn("readgf():  FSEEK() failed to find GF font file EOF trailer bytes");
        b = readuint(fontstream, 1);
    }
    if (b != GF_ID) return gfwarn("readgf():  GF font file ID byte not found");
    if (pseek(fontstream, -6, SEEK_CUR) != 0)
        return gfwarn("readgf():  FSEEK() failed to find GF font file POSTPOST byte");
    if (readuint(fontstream, 1) != GFPOST_POST) return gfwarn("readgf():  GF font file POSTPOST byte not found");
    int32_t q = readsint(fontstream, 4);
    if (q < 0 || pseek(fontstream, q, SEEK_SET) != 0)
        return gfwarn("readgf():  FSEEK() failed to find postamble in GF font file");
    if (readuint(fontstream, 1) != GFPOST) return gfwarn("readgf():  GF font file POST byte not found");
    readuint(fontstream, 4);
    readuint(fontstream, 4);
    fontchecksum("readgf", readuint(fontstream, 4));
    uint32_t hppp = readuint(fontstream, 4);
    curfont->actmag = trunc32((double)hppp * 361.35 / 65536.0 + 0.5);
    for (int i = 0; i < 5; ++i) readuint(fontstream, 4);

    for (;;) {
        uint32_t cmd = readuint(fontstream, 1);
        if (cmd == NO_OP) continue;
        if (cmd != CHAR_LOC && cmd != CHAR_LOC0) break;
        uint32_t c = readuint(fontstream, 1);
        if (c >= 256) return gfwarn("readgf():  GF font file character number is too big for me");
        int32_t dx, dy;
        if (cmd == CHAR_LOC) {
            dx = readsint(fontstream, 4);
            dy = readsint(fontstream, 4);
        } else {
            dx = (int32_t)(readuint(fontstream, 1) * 65536u);
            dy = 0;
        }
        uint32_t w = readuint(fontstream, 4);
        int32_t p = readsint(fontstream, 4);
        char_entry& e = newchar(c);
        e.dx = dx;
        e.dy = dy;
        e.tfmwidth = trunc32((double)w * (double)curfont->scaledsize / 1048576.0);
        e.pixwidth = (int16_t)trunc32((double)dx / 65536.0 + 0.5);
        e.rasterpos = p;
    }

    // In GF only a character's BOC gives its box, so every character is read
    // through once now, without storing a pixel.
    for (int code = 0; code < 256; ++code) {
        char_entry& e = curfont->chars[code];
        if (e.rasterpos < 0) continue;
        if (chargf(code, nullptr) != 0) e.rasterw = e.rasterh = e.xoff = e.yoff = 0;
    }
    return 0;
}

// The character being painted: the code asked for, its record, where its
// rows go, its box, and the paint position (column m, row n) and colour.
static struct {
    int code;
    char_entry* e;
    rowroutine rowfn;
    int16_t minm, maxm, minn, maxn;
    int64_t m;  // wide, so that no paint length can wrap it
    int32_t n;
    bool black;
} gc;

static const char* const outside = "chargf():  GF font file character paints outside its box";

// The current row goes to the row routine, then n moves down one; false
// when n is already below the box.
static bool gfdeliver() {
    if (gc.n < gc.minn) return false;
    if (gc.rowfn) {
        gc.rowfn((int16_t)gc.code, (int16_t)(gc.maxn - gc.n));
        clearrows();
    }
    --gc.n;
    return true;
}

// Sets up the box of a boc or boc1: -1 when it is too large, 0 when the
// character is empty (nothing to read), 1 when its commands follow.
static int gfsetbox(int16_t minm, int16_t maxm, int16_t minn, int16_t maxn) {
    gc.minm = minm, gc.maxm = maxm, gc.minn = minn, gc.maxn = maxn;
    // The box limits are for 300 dpi; a finer raster takes a larger box.
    double k = dpiscale() > 1.0 ? dpiscale() : 1.0;
    if (minm < GFMIN * k || maxm > GFMAX * k || minn < GFMIN * k || maxn > GFMAX * k)
        return gfwarn("chargf():  GF font file character box too large for me");
    gc.m = minm;
    gc.n = maxn;
    gc.black = false;
    rowwords = (int16_t)((maxm - minm + 32) / 32);
    if (gc.rowfn) clearrows();
    char_entry& e = *gc.e;
    e.rasterw = (int16_t)(maxm - minm + 1);
    e.rasterh = (int16_t)(maxn - minn + 1);
    e.xoff = (int16_t)-minm;
    e.yoff = maxn;
    return e.rasterw <= 0 || e.rasterh <= 0 ? 0 : 1;
}

// boc1 c[1] del_m[1] max_m[1] del_n[1] max_n[1]: the short form of a box.
static int gfboc1() {
    uint32_t cc = readuint(fontstream, 1);
    if (cc != (uint32_t)gc.code) return gfwarn("chargf():\tRequested character not found in GF font file");
    uint32_t dm = readuint(fontstream, 1) & 0xFF;
    int16_t maxm = (int16_t)(readuint(fontstream, 1) & 0xFF);
    uint32_t dn = readuint(fontstream, 1) & 0xFF;
    int16_t maxn = (int16_t)(readuint(fontstream, 1) & 0xFF);
    return gfsetbox((int16_t)(maxm - (int16_t)dm), maxm, (int16_t)(maxn - (int16_t)dn), maxn);
}

// paint d: d columns in the current colour, which then changes; false when
// black would land outside the box.
static bool gfpaint(uint32_t d) {
    if (gc.black && d > 0) {
        if (gc.n < gc.minn || gc.m < gc.minm || gc.m + d > (int64_t)gc.maxm + 1) return false;
        if (gc.rowfn)
            for (int64_t col = gc.m - gc.minm, end = col + d; col < end; ++col) rowbuf[col / 32] |= pixelbit[col % 32];
    }
    gc.m += d;
    if (gc.m > 1 << 30) gc.m = 1 << 30;
    gc.black = !gc.black;
    return true;
}

// skip0, skip1..skip3 d: the row ends, d blank rows follow, and the next
// row starts white at the left of the box.
static bool gfskip(unsigned cmd) {
    if (!gfdeliver()) return false;
    if (cmd > SKIP0) {
        uint32_t d = readuint(fontstream, (int)(cmd - SKIP1 + 1));
        if ((int64_t)gc.n - d < (int64_t)gc.minn - 1) return false;
        for (uint32_t i = 0; i < d; ++i) gfdeliver();
    }
    gc.m = gc.minm;
    gc.black = false;
    return true;
}

// new_row_0..new_row_164: the row ends, the next starts black that many
// columns in.
static bool gfnewrow(unsigned cmd) {
    if (!gfdeliver()) return false;
    gc.black = true;
    gc.m = gc.minm + (int32_t)(cmd - NEW_ROW_0);
    return true;
}

// eoc: the rows not yet delivered are blank.
static int gfeoc() {
    if (!gc.rowfn) return 0;
    if (gc.n < gc.minn) return gfwarn(outside);
    while (gc.n >= gc.minn) gfdeliver();
    return 0;
}

int chargf(int code, rowroutine rowfn) {
    if (code < 0 || code > 255) return gfwarn("chargf():  Character value out of range for GF font file");
    char_entry& e = curfont->chars[code];
    if (e.rasterpos < 0) return gfwarn("chargf():  Requested character not found in GF font file");
    if (pseek(fontstream, e.rasterpos, SEEK_SET) != 0)
        return gfwarn("chargf():  FSEEK() failure for GF font file character raster");
    skgfspec();
    long bocpos = ptell(fontstream);
    uint32_t cmd = readuint(fontstream, 1);
    if (cmd != BOC && cmd != BOC1) return gfwarn("chargf():  GF font file not positioned at BOC or BOC1 command");
    gc = {};
    gc.code = code, gc.e = &e, gc.rowfn = rowfn;

    for (;;) {
        bool ok = true;
        if (cmd <= PAINT3) {
            ok = gfpaint(cmd < PAINT1 ? cmd : readuint(fontstream, (int)(cmd - PAINT1 + 1)));
        } else if (cmd == BOC) {
            // boc c[4] p[4] min_m[4] max_m[4] min_n[4] max_n[4]; p leads to
            // the previous character of the same code modulo 256.
            uint32_t cc = readuint(fontstream, 4);
            int32_t p = readsint(fontstream, 4);
            if (cc != (uint32_t)code) {
                // Back pointers lead to earlier characters only; one that
                // does not would make the chain a loop.
                if (p < 0 || p >= bocpos)
                    return gfwarn("chargf():\tRequested character not found in back chain in GF font file");
                pseek(fontstream, p, SEEK_SET);
                bocpos = p;
                cmd = readuint(fontstream, 1);
                continue;
            }
            int16_t minm = (int16_t)readsint(fontstream, 4);
            int16_t maxm = (int16_t)readsint(fontstream, 4);
            int16_t minn = (int16_t)readsint(fontstream, 4);
            int16_t maxn = (int16_t)readsint(fontstream, 4);
            if (int r = gfsetbox(minm, maxm, minn, maxn); r <= 0) return r;
        } else if (cmd == BOC1) {
            if (int r = gfboc1(); r <= 0) return r;
        } else if (cmd == EOC) {
            return gfeoc();
        } else if (cmd >= SKIP0 && cmd <= SKIP3) {
            ok = gfskip(cmd);
        } else if (cmd >= NEW_ROW_0 && cmd <= NEW_ROW_164) {
            ok = gfnewrow(cmd);
        } else if (cmd >= GFXXX1 && cmd <= NO_OP) {
            pungetc((int)cmd, fontstream);
            skgfspec();
        } else {
            unsigned byte = cmd & 0xFF;
            snprintf(msgbuf, sizeof msgbuf, "chargf():  Unexpected byte %d (0x%02x) in GF font file at position %ld",
                     byte, byte, ptell(fontstream));
            return gfwarn(msgbuf);
        }
        if (!ok) return gfwarn(outside);
        cmd = readuint(fontstream, 1);
    }
}

}  // namespace tavrek
