// Font definitions and glyph downloads, written straight to the file.
//
//   /cmr10_1500 NF % d:\tex\fonts\300\cmr10.pk
//   /F4 {1 /cmr10_1500 SF} bdf
//   [<hex rows> xoff yoff+1 w h advance] code D
#include "postscript/download.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "fonts/glyphkeep.h"
#include "fonts/openfont.h"
#include "postscript/textout.h"

namespace tavrek {

int16_t psfontseq;
int16_t lastfont;
std::unordered_map<std::string, int> psfontnames;

const char* psfontname(const font_entry* f) {
    static char name[FONTNAMECAP + 16];
    int k = 0;
    for (const char* c = f->fontname; *c; ++c) name[k++] = (*c >= 0 && isalnum((unsigned char)*c)) ? *c : '_';
    snprintf(name + k, sizeof name - k, "_%d", (int)(int16_t)f->actmag);
    return name;
}

// Every font record gets a PostScript font of its own. Two records can
// come to the same name: the nearest-magnification fallback may open one
// file at one magnification for two sizes, and names that differ only in
// characters the rule turns into "_" (a-b and a_b) meet. The later "NF"
// would then replace the earlier font, whose characters would print with
// the other's glyphs and advances. A name already defined in this output
// gets "_2", "_3" and so on, the first of them still free; each name keeps
// the next number to try, so that many clashes cost no search.
static std::string uniquename(const std::string& name) {
    auto [at, fresh] = psfontnames.try_emplace(name, 2);
    if (fresh) return name;
    int k = at->second;
    std::string unique;
    do unique = name + "_" + std::to_string(k++);
    while (psfontnames.count(unique));
    psfontnames[name] = k;
    psfontnames.emplace(unique, 2);
    return unique;
}

void definefonts() {
    // The chain holds the newest font first. A font read from a bitmap file
    // has its raster routine; a missing font has none, and a virtual one
    // is made of its local fonts, which are in the chain themselves.
    std::vector<font_entry*> read;
    for (font_entry* f = fontchain; f; f = f->next)
        if (f->rasterfn && !f->virt && f->psfontnum == 0) read.push_back(f);
    for (auto f = read.rbegin(); f != read.rend(); ++f) psfontdef(*f);
}

void psfontdef(font_entry* f) {
    for (char_entry& e : f->chars) e.loaded = 0;
    // The output names its fonts F1 to F32767; a further font could not be
    // named, and its text would be set in no font at all.
    if (psfontseq == INT16_MAX) {
        snprintf(msgbuf, sizeof msgbuf,
                 "psfontdef():  Font [%s] is one font too many: PostScript font numbers name at most %d fonts",
                 f->fontname, (int)INT16_MAX);
        fatalmsg(msgbuf);
    }
    f->psfontnum = ++psfontseq;
    textmode = false;
    std::string name = uniquename(psfontname(f));
    psstr(("/" + name + " NF % " + pshown(f->filename.c_str(), false) + "\n").c_str());
    char line[FONTNAMECAP + 64];
    snprintf(line, sizeof line, "/F%d {1 /%s SF} bdf\n", (int)f->psfontnum, name.c_str());
    psstr(line);
}

// Writes x as "%.7f" does, without the general formatter, which took an
// eighth of a run that sends every character as a bitmap (one advance per
// glyph sent). x * 10^7 is worked out exactly from the double's
// mantissa and exponent in 128-bit integers and rounded to the nearest
// integer, ties to even, as printf rounds; the sign is printed whenever it
// is set, so -0.0 and tiny negative values give "-0.0000000" as there.
// Infinities, NaNs and values too large for 64 bits go to snprintf.
void fixed7(char* buf, size_t cap, double x) {
    if (!(std::fabs(x) < 1e11)) {
        snprintf(buf, cap, "%.7f", x);
        return;
    }
    int e;
    double m = std::frexp(std::fabs(x), &e);                    // |x| = m * 2^e, 1/2 <= m < 1
    uint64_t mant = (uint64_t)std::ldexp(m, 53);                // |x| = mant / 2^(53 - e), exactly
    int shift = 53 - e;                                         // at least 16, as |x| < 2^37
    unsigned __int128 p = (unsigned __int128)mant * 10000000u;  // below 2^77
    uint64_t q = 0;
    if (shift < 128) {
        unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
        unsigned __int128 rest = p & ((half << 1) - 1);
        q = (uint64_t)(p >> shift);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    char digits[24];
    char* d = digits + sizeof digits;
    *--d = '\0';
    for (int i = 0; i < 7; ++i, q /= 10) *--d = (char)('0' + q % 10);
    *--d = '.';
    do *--d = (char)('0' + q % 10);
    while (q /= 10);
    if (std::signbit(x)) *--d = '-';
    size_t len = std::min(strlen(d), cap - 1);
    memcpy(buf, d, len);
    buf[len] = '\0';
}

// A glyph read from its file is kept in memory (fonts/glyphkeep.h) when it
// will be sent again: on every page with -v, at every setting when it is
// larger than the size limit. hexrow gathers its rows into `taken` while
// `taking`; they are kept only when the raster routine delivered every row
// and gave no warning, so that a damaged raster is read (and reported)
// again each time, as it would be without the keep.
static bool taking;
static std::vector<unsigned char> taken;
static int takenrows;

// Rows of one string of the glyph being sent; 0 when it is one string.
static int bandrows;

static void hexbytes(const unsigned char* b, int n);

// The definition of a glyph whose rows are kept is written as they would be
// written from the file; the whole text it came to, from its "[<" to its
// "D ", is kept as well with the column it began at, and written again at
// one copy when the glyph next begins at that column with no string or
// comment open (its text then depends on nothing else). A text that went
// through a flush of the output buffer is not kept.
static void glyphtext(const char_entry& e, uint8_t code, const unsigned char* kept, int rowbytes) {
    // A raster of more bytes than a PostScript string holds (a glyph at
    // thousands of dots per inch) goes as an array of strings of whole
    // rows, each within the limit, which the prolog paints band by band.
    bandrows = (long)rowbytes * e.rasterh > STRINGMAX ? (int)(STRINGMAX / rowbytes) : 0;
    psstr(bandrows ? "[[<" : "[<");
    const size_t size = (size_t)rowbytes * (size_t)e.rasterh;
    if (kept && !bandrows) {
        hexbytes(kept, (int)size);
    } else if (kept) {
        for (int r = 0; r < e.rasterh; r += bandrows) {
            if (r > 0) {
                textchr('>');
                textchr('<');
            }
            int rows = std::min(bandrows, e.rasterh - r);
            hexbytes(kept + (size_t)r * (size_t)rowbytes, rows * rowbytes);
        }
    } else {
        bool again = reloadperpage || e.rasterw > charsizelimit || e.rasterh > charsizelimit;
        taking = again && keeproom(size);
        taken.clear();
        takenrows = 0;
        int result = curfont->rasterfn(code, hexrow);
        if (taking && result == 0 && takenrows == e.rasterh && taken.size() == size)
            keeprows(curfont, code, taken.data(), size);
        taking = false;
    }
    textchr('>');
    if (bandrows) textchr(']');
    psnum(e.xoff);
    psnum(e.yoff + 1);
    psnum(e.rasterw);
    psnum(e.rasterh);
    char adv[48];
    fixed7(adv, sizeof adv, (double)(uint32_t)e.tfmwidth * dvitopix);
    strcat(adv, "]");
    psstr(adv);
    psnum(code);
    textchr('D');
    textchr(' ');
}

void loadchar(uint8_t code) {
    char_entry& e = curfont->chars[code];
    if (e.rasterw <= 0 || e.rasterh <= 0) return;
    // The font's file is made current as for a glyph read from it, kept or
    // not, so that the open files, their re-opens and what those say stay
    // as they are; a kept glyph then costs no seek and no decoding.
    if (curfont != streamowner) openfont(curfont->fontname);
    if (!fontstream || !curfont->rasterfn) return;
    const unsigned char* kept = keptrows(curfont, code);
    e.loaded = 1;
    textmode = false;
    int rowbytes = std::min((e.rasterw + 7) / 8, ROWWORDS * 4);
    int col = outcol;
    bool plain = kept && !incomment && !instring && !inhexstring && col >= 0 && col < 256;
    const senttext* sent = plain ? keptsent(curfont, code, col) : nullptr;
    if (sent) {
        putbytes(sent->text.data(), sent->text.size());
        outcol = sent->endcol;
    } else {
        unsigned char* from = psstream->wp;
        long frompos = psstream->wpos;
        glyphtext(e, code, kept, rowbytes);
        if (plain && from && psstream->wpos == frompos && !incomment && !instring && !inhexstring)
            keepsent(curfont, code, col, {std::string((const char*)from, (size_t)(psstream->wp - from)), outcol});
    }
    lastfont = curfont->psfontnum;
    if (pfailed(psstream) && pdiskfull()) fatalmsg("loadchar():  Output error -- disk storage probably full");
}

const senttext* sentglyph(uint8_t code, int col) {
    if (curfont != streamowner || !fontstream || !curfont->rasterfn || pfailed(psstream)) return nullptr;
    return keptsent(curfont, code, col);
}

// The two hexadecimal digits of every byte.
static constexpr auto hexpairs = [] {
    const char digits[] = "0123456789ABCDEF";
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
        t[2 * b] = digits[b >> 4];
        t[2 * b + 1] = digits[b & 15];
    }
    return t;
}();

// Writes n bytes as hexadecimal digits inside the glyph's < > string, as
// textchr would write them one by one: there a digit goes on the line up to
// column 71, and the line ends after the digit in column 71. So whole
// stretches of digits go to the file at a time, each line's worth in one
// copy. Outside the state of a glyph's string (a string or comment open,
// the line already past column 71) every digit goes through textchr.
static void hexbytes(const unsigned char* b, int n) {
    char hex[2 * 1024];
    const char* nl = lfends ? "\n" : "\r\n";
    const size_t nllen = lfends ? 1 : 2;
    while (n > 0) {
        int k = n < 1024 ? n : 1024;
        for (int i = 0; i < k; ++i) memcpy(&hex[2 * i], &hexpairs[2 * b[i]], 2);
        b += k;
        n -= k;
        int digits = 2 * k, i = 0;
        if (textmode || incomment || instring || !inhexstring || outcol > 71) {
            for (; i < digits; ++i) textchr(hex[i]);
            continue;
        }
        while (i < digits) {
            int room = 72 - outcol;
            if (digits - i < room) {
                putbytes(hex + i, (size_t)(digits - i));
                outcol = (int16_t)(outcol + digits - i);
                break;
            }
            putbytes(hex + i, (size_t)room);
            putbytes(nl, nllen);
            outcol = 0;
            i += room;
        }
    }
}

void hexrow(int16_t code, int16_t row) {
    if (bandrows && row > 0 && row % bandrows == 0) {
        textchr('>');
        textchr('<');
    }
    int n = (curfont->chars[(uint8_t)code].rasterw + 7) / 8;
    if (n > ROWWORDS * 4) n = ROWWORDS * 4;
    unsigned char bytes[ROWWORDS * 4];
    char hex[2 * ROWWORDS * 4];
    for (int i = 0; i < n; ++i) {
        bytes[i] = (unsigned char)(rowbuf[i / 4] >> (24 - 8 * (i % 4)));
        memcpy(&hex[2 * i], &hexpairs[2 * bytes[i]], 2);
    }
    if (taking) {
        taken.insert(taken.end(), bytes, bytes + n);
        ++takenrows;
    }
    // Up to column 70 textchr only copies a hexadecimal digit to the file
    // and counts it, so the digits that fit before it go there directly;
    // textchr takes the rest and breaks the line. (A row is a few digits;
    // the kept glyphs' long stretches go through hexbytes.)
    int k = 0;
    if (!textmode && outcol < 70) {
        k = 70 - outcol < 2 * n ? 70 - outcol : 2 * n;
        for (int i = 0; i < k; ++i) pputc((unsigned char)hex[i], psstream);
        outcol = (int16_t)(outcol + k);
    }
    for (; k < 2 * n; ++k) textchr(hex[k]);
}

}  // namespace tavrek
