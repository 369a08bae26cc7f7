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

#include "driver/diag.h"
#include "driver/settings.h"
#include "dvi/dvifile.h"
#include "fonts/openfont.h"
#include "postscript/download.h"

namespace tavrek {

enum gfop : unsigned {
    PAINT1 = 64, PAINT3 = 66, BOC = 67, BOC1 = 68, EOC = 69, SKIP0 = 70, SKIP1 = 71, SKIP3 = 73,
    NEW_ROW_0 = 74, NEW_ROW_164 = 238, GFXXX1 = 239, GFXXX4 = 242, YYY = 243, NO_OP = 244,
    CHAR_LOC = 245, CHAR_LOC0 = 246, GFPOST = 248, GFPOST_POST = 249, GFFILL = 223,
};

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
            snprintf(msgbuf, sizeof msgbuf, "skgfspec():  Bad GF font file [%s]", curfont->filename.c_str());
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
        char_entry& e = curfont->chars[c];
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
    psfontdef();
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

    int16_t minm = 0, maxm = 0, minn = 0, maxn = 0;
    int64_t m = 0;  // wide, so that no paint length can wrap it
    int32_t n = 0;
    bool black = false;
    auto deliver = [&]() -> bool {  // the current row, then n moves down one
        if (n < minn) return false;
        if (rowfn) {
            rowfn((int16_t)code, (int16_t)(maxn - n));
            clearrows();
        }
        --n;
        return true;
    };
    const char* outside = "chargf():  GF font file character paints outside its box";
    // Sets up the box of a BOC: -1 when it is too large, 0 when the character
    // is empty (nothing to read), 1 when its commands follow.
    auto setbox = [&]() -> int {
        if (minm < GFMIN || maxm > GFMAX || minn < GFMIN || maxn > GFMAX)
            return gfwarn("chargf():  GF font file character box too large for me");
        m = minm;
        n = maxn;
        black = false;
        rowwords = (int16_t)((maxm - minm + 32) / 32);
        if (rowfn) clearrows();
        e.rasterw = (int16_t)(maxm - minm + 1);
        e.rasterh = (int16_t)(maxn - minn + 1);
        e.xoff = (int16_t)-minm;
        e.yoff = maxn;
        return e.rasterw <= 0 || e.rasterh <= 0 ? 0 : 1;
    };

    for (;;) {
        if (cmd <= PAINT3) {
            uint32_t d = cmd < PAINT1 ? cmd : readuint(fontstream, (int)(cmd - PAINT1 + 1));
            if (black && d > 0) {
                if (n < minn || m < minm || m + d > (int64_t)maxm + 1) return gfwarn(outside);
                if (rowfn)
                    for (int64_t col = m - minm, end = col + d; col < end; ++col)
                        rowbuf[col / 32] |= pixelbit[col % 32];
            }
            m += d;
            if (m > 1 << 30) m = 1 << 30;
            black = !black;
        } else if (cmd == BOC) {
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
            minm = (int16_t)readsint(fontstream, 4);
            maxm = (int16_t)readsint(fontstream, 4);
            minn = (int16_t)readsint(fontstream, 4);
            maxn = (int16_t)readsint(fontstream, 4);
            if (int r = setbox(); r <= 0) return r;
        } else if (cmd == BOC1) {
            uint32_t cc = readuint(fontstream, 1);
            if (cc != (uint32_t)code) return gfwarn("chargf():\tRequested character not found in GF font file");
            uint32_t dm = readuint(fontstream, 1) & 0xFF;
            maxm = (int16_t)(readuint(fontstream, 1) & 0xFF);
            uint32_t dn = readuint(fontstream, 1) & 0xFF;
            maxn = (int16_t)(readuint(fontstream, 1) & 0xFF);
            minm = (int16_t)(maxm - (int16_t)dm);
            minn = (int16_t)(maxn - (int16_t)dn);
            if (int r = setbox(); r <= 0) return r;
        } else if (cmd == EOC) {
            if (!rowfn) return 0;
            if (n < minn) return gfwarn(outside);
            while (n >= minn) deliver();
            return 0;
        } else if (cmd >= SKIP0 && cmd <= SKIP3) {
            if (!deliver()) return gfwarn(outside);
            if (cmd > SKIP0) {
                uint32_t d = readuint(fontstream, (int)(cmd - SKIP1 + 1));
                if ((int64_t)n - d < (int64_t)minn - 1) return gfwarn(outside);
                for (uint32_t i = 0; i < d; ++i) deliver();
            }
            m = minm;
            black = false;
        } else if (cmd >= NEW_ROW_0 && cmd <= NEW_ROW_164) {
            if (!deliver()) return gfwarn(outside);
            black = true;
            m = minm + (int32_t)(cmd - NEW_ROW_0);
        } else if (cmd >= GFXXX1 && cmd <= NO_OP) {
            pungetc((int)cmd, fontstream);
            skgfspec();
        } else {
            unsigned byte = cmd & 0xFF;
            snprintf(msgbuf, sizeof msgbuf, "chargf():  Unexpected byte %d (0x%02x) in GF font file at position %ld",
                     byte, byte, ptell(fontstream));
            return gfwarn(msgbuf);
        }
        cmd = readuint(fontstream, 1);
    }
}

}  // namespace tavrek
