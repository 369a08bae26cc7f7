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
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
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

// Rows of one string of the glyph being sent; 0 when it is one string.
static int bandrows;

void loadchar(uint8_t code) {
    char_entry& e = curfont->chars[code];
    if (e.rasterw <= 0 || e.rasterh <= 0) return;
    if (curfont != streamowner) openfont(curfont->fontname);
    if (!fontstream || !curfont->rasterfn) return;
    e.loaded = 1;
    textmode = false;
    // A raster of more bytes than a PostScript string holds (a glyph at
    // thousands of dots per inch) goes as an array of strings of whole
    // rows, each within the limit, which the prolog paints band by band.
    const long rowbytes = (e.rasterw + 7) / 8;
    bandrows = rowbytes * e.rasterh > STRINGMAX ? (int)(STRINGMAX / rowbytes) : 0;
    psstr(bandrows ? "[[<" : "[<");
    curfont->rasterfn(code, hexrow);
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
    lastfont = curfont->psfontnum;
    if (pfailed(psstream) && pdiskfull()) fatalmsg("loadchar():  Output error -- disk storage probably full");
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

void hexrow(int16_t code, int16_t row) {
    if (bandrows && row > 0 && row % bandrows == 0) {
        textchr('>');
        textchr('<');
    }
    int n = (curfont->chars[(uint8_t)code].rasterw + 7) / 8;
    if (n > ROWWORDS * 4) n = ROWWORDS * 4;
    char hex[2 * ROWWORDS * 4];
    for (int i = 0; i < n; ++i) {
        const char* pair = &hexpairs[2 * (uint8_t)(rowbuf[i / 4] >> (24 - 8 * (i % 4)))];
        hex[2 * i] = pair[0];
        hex[2 * i + 1] = pair[1];
    }
    // Up to column 70 textchr only copies a hexadecimal digit to the file
    // and counts it, so the digits that fit before it go there directly;
    // textchr takes the rest and breaks the line.
    int k = 0;
    if (!textmode && outcol < 70) {
        k = 70 - outcol < 2 * n ? 70 - outcol : 2 * n;
        for (int i = 0; i < k; ++i) pputc((unsigned char)hex[i], psstream);
        outcol = (int16_t)(outcol + k);
    }
    for (; k < 2 * n; ++k) textchr(hex[k]);
}

}  // namespace tavrek
