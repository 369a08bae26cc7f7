// PK font reader.
//
//   pre[1]=247 id[1]=89 k[1] comment[k] ds[4] cs[4] hppp[4] vppp[4]
//   { specials } { packet { specials } } post[1]=245
//
// A packet starts with a flag byte: dyn_f in the high nybble, bit 3 the
// colour of the first run, and the low three bits the preamble's form
// (0..3 short, 4..6 extended short, 7 long).
#include "fonts/pkread.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/diag.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "fonts/openfont.h"

namespace tavrek {

uint8_t pkbyte, pkstate, dynf;
int32_t repeatcount;

// Set when the decoder read past the end of the file, or met repeat commands
// nested in a way no PK writer produces; the glyph is then given up.
static bool pkeof, pkbad;

static int pkwarn(const char* message) {
    warnmsg(message);
    return -1;
}

void skpkspec() {
    for (;;) {
        int c = pgetc(fontstream);
        unsigned b = c == EOF ? 255u : (unsigned)c;
        if (b < PK_XXX1 || b == PK_POST) {
            pungetc(c, fontstream);
            return;
        }
        if (b <= PK_XXX4)
            pseek(fontstream, (long)readuint(fontstream, (int)(b - PK_XXX1 + 1)), SEEK_CUR);
        else if (b == PK_YYY)
            readuint(fontstream, 4);
        else if (b == PK_NO_OP) {
        } else {
            snprintf(msgbuf, sizeof msgbuf, "skpkspec():  Bad PK font file [%s]", shown(curfont->filename).c_str());
            fatalmsg(msgbuf);
        }
    }
}

int readpk() {
    pseek(fontstream, 0, SEEK_SET);
    if (readuint(fontstream, 1) != PK_PRE) return pkwarn("readpk():  PK font file does not start with PRE byte");
    if (readuint(fontstream, 1) != PK_ID) return pkwarn("readpk():  PK font file PRE byte not followed by ID byte");
    uint32_t k = readuint(fontstream, 1);
    if (pseek(fontstream, (long)k, SEEK_CUR) != 0) return pkwarn("readpk():  PK font file has garbled comment string");
    readuint(fontstream, 4);
    fontchecksum("readpk", readuint(fontstream, 4));
    uint32_t hppp = readuint(fontstream, 4);
    curfont->actmag = trunc32((double)hppp * 361.35 / 65536.0 + 0.5);
    readuint(fontstream, 4);

    skpkspec();
    for (;;) {
        long p = ptell(fontstream);
        uint32_t flag = readuint(fontstream, 1);
        if (flag == PK_POST) {
            return 0;
        }
        flag &= 0xFF;
        uint32_t form = flag & 7, pl, cc, tfm, w, ht;
        int32_t dx, dy, hoff, voff;
        long end;
        if (form <= 3) {
            pl = (flag % 4) * 256 + readuint(fontstream, 1);
            cc = readuint(fontstream, 1);
            end = ptell(fontstream) + (long)pl;
            tfm = readuint(fontstream, 3);
            dx = (int32_t)(readuint(fontstream, 1) * 65536u);
            dy = 0;
            w = readuint(fontstream, 1);
            ht = readuint(fontstream, 1);
            hoff = readsint(fontstream, 1);
            voff = readsint(fontstream, 1);
        } else if (form <= 6) {
            pl = (flag % 4) * 65536 + readuint(fontstream, 2);
            cc = readuint(fontstream, 1);
            end = ptell(fontstream) + (long)pl;
            tfm = readuint(fontstream, 3);
            dx = (int32_t)(readuint(fontstream, 2) * 65536u);
            dy = 0;
            w = readuint(fontstream, 2);
            ht = readuint(fontstream, 2);
            hoff = readsint(fontstream, 2);
            voff = readsint(fontstream, 2);
        } else {
            pl = readuint(fontstream, 4);
            cc = readuint(fontstream, 4);
            end = ptell(fontstream) + (long)pl;
            tfm = readuint(fontstream, 4);
            dx = readsint(fontstream, 4);
            dy = readsint(fontstream, 4);
            w = readuint(fontstream, 4);
            ht = readuint(fontstream, 4);
            hoff = readsint(fontstream, 4);
            voff = readsint(fontstream, 4);
        }
        if (cc >= 256) return pkwarn("readpk():  PK font file character number is too big for me");
        char_entry& e = newchar((int)cc);
        e.tfmwidth = trunc32((double)tfm * (double)curfont->scaledsize / 1048576.0);
        e.dx = dx;
        e.dy = dy;
        e.pixwidth = (int16_t)trunc32((double)dx / 65536.0 + 0.5);
        e.rasterw = (int16_t)w;
        e.rasterh = (int16_t)ht;
        e.xoff = (int16_t)hoff;
        e.yoff = (int16_t)voff;
        e.rasterpos = (int32_t)p;
        pseek(fontstream, end, SEEK_SET);
        skpkspec();
    }
}

int pknybble() {
    if (!(pkstate & 1)) {
        int c = pgetc(fontstream);
        if (c == EOF) pkeof = true;
        pkbyte = (uint8_t)c;
        pkstate = 1;
        return pkbyte >> 4;
    }
    pkstate = 0;
    return pkbyte & 0x0F;
}

int pkbit() {
    pkstate >>= 1;
    if (pkstate == 0) {
        int c = pgetc(fontstream);
        if (c == EOF) pkeof = true;
        pkbyte = (uint8_t)c;
        pkstate = 128;
    }
    return pkbyte & pkstate;
}

// PK's packed number. A repeat command (14: count follows, 15: count 1) is
// followed by the run count itself. In a valid file neither the repeat count
// nor the run after it is another repeat command; such nesting marks the
// glyph as bad rather than recursing without bound.
//
// Counts are 32-bit: a run may cover up to 2016 x 2016 pixels, far beyond 16
// bits. A long form with more nybbles than any such count needs (a broken
// file's long string of zero nybbles) gives the largest count, which no box
// holds, so the caller reports the raster as having too many bits.
static int32_t packed(bool afterrepeat) {
    if (pkeof || pkbad) return 0;
    int32_t i = pknybble();
    if (i == 0) {
        int32_t j;
        do {
            j = pknybble();
            ++i;
        } while (j == 0 && !pkeof);
        int64_t n = j;
        for (int32_t k = i; k > 0; --k) {
            n = n * 16 + pknybble();
            if (n > INT32_MAX) n = INT32_MAX;
        }
        n = n - 15 + (13 - dynf) * 16 + dynf;
        return (int32_t)std::min<int64_t>(n, INT32_MAX);
    }
    if (i <= dynf) return i;
    if (i < 14) return (i - dynf - 1) * 16 + pknybble() + dynf + 1;
    if (afterrepeat) {
        pkbad = true;
        return 0;
    }
    repeatcount = i == 14 ? packed(true) : 1;
    return packed(true);
}

int32_t pkpacked() { return packed(false); }

static inline void clearrow() {
    for (int i = 0; i < rowwords; ++i) rowbuf[i] = 0;
}

int charpk(int code, rowroutine rowfn) {
    if (code < 0 || code > 255) return pkwarn("charpk():  Character value out of range for PK font file");
    const char_entry& e = curfont->chars[code];
    if (e.rasterw <= 0 || e.rasterh <= 0) return 0;
    if (e.rasterpos < 0) return pkwarn("charpk():  Requested character not found in PK font file");
    if (!fitsrowbuf("charpk", code, e.rasterw, e.rasterh)) return -1;
    if (pseek(fontstream, e.rasterpos, SEEK_SET) != 0)
        return pkwarn("charpk():  FSEEK() failure for PK font file character raster");
    rowwords = (int16_t)((e.rasterw + 31) / 32);

    uint32_t flag = readuint(fontstream, 1) & 0xFF;
    dynf = (uint8_t)(flag / 16);
    bool black = flag & 8;
    uint32_t form = flag & 7;
    int skip = form <= 3   ? (readuint(fontstream, 1), 9)
               : form <= 6 ? (readuint(fontstream, 2), 14)
                           : (readuint(fontstream, 4), 32);
    if (pseek(fontstream, skip, SEEK_CUR) != 0)
        return pkwarn("charpk():  FSEEK() failure for PK font file character raster");
    pkstate = 0;
    pkeof = pkbad = false;
    const int16_t width = e.rasterw, height = e.rasterh;

    if (dynf == 14) {
        // A plain bitmap: bits run on from row to row without padding.
        for (int16_t r = 0; r < height; ++r) {
            int word = 0, b = 31;
            if (rowfn) clearrow();
            for (int16_t x = 0; x < width; ++x) {
                if (pkbit() && rowfn) rowbuf[word] |= power2[b];
                if (--b < 0) {
                    b = 31;
                    ++word;
                }
            }
            if (pkeof) return pkwarn("charpk():  Bad PK font file--raster runs past the end of the file");
            if (rowfn) rowfn((int16_t)code, r);
        }
        return 0;
    }

    // Run counts. A run is laid into the row a word at a time with the
    // lowbits masks; when a row is complete it is delivered repeatcount + 1
    // times from the same rowbuf, since a repeated row is never decoded again.
    int16_t rowsleft = height, colsleft = width;
    int word = 0, freebits = 32;
    repeatcount = 0;
    if (rowfn) clearrow();
    while (rowsleft > 0) {
        int32_t count = pkpacked();
        if (pkeof) return pkwarn("charpk():  Bad PK font file--raster runs past the end of the file");
        if (pkbad) return pkwarn("charpk():  Bad PK font file--repeat count without a run");
        while (count > 0) {
            if (count < freebits && count < colsleft) {
                if (black && rowfn) rowbuf[word] |= lowbits[freebits] & ~lowbits[freebits - count];
                colsleft = (int16_t)(colsleft - count);
                freebits -= count;
                count = 0;
            } else if (colsleft <= count && colsleft <= freebits) {
                if (black && rowfn) rowbuf[word] |= lowbits[freebits] & ~lowbits[freebits - colsleft];
                for (int n = 0; n <= repeatcount; ++n) {
                    if (rowsleft <= 0) return pkwarn("charpk():  Bad PK font file--more bits than required");
                    if (rowfn) rowfn((int16_t)code, (int16_t)(height - rowsleft));
                    --rowsleft;
                }
                repeatcount = 0;
                word = 0;
                if (rowfn) clearrow();
                freebits = 32;
                count -= colsleft;
                colsleft = width;
            } else {
                if (black && rowfn) rowbuf[word] |= lowbits[freebits];
                ++word;
                count -= freebits;
                colsleft = (int16_t)(colsleft - freebits);
                freebits = 32;
            }
        }
        black = !black;
    }
    if (colsleft != width) return pkwarn("charpk():  Bad PK font file--more bits than required");
    return 0;
}

}  // namespace tavrek
