// Font definitions and glyph downloads, written straight to the file.
//
//   /cmr10_1500 NF % d:\tex\fonts\300\cmr10.pk
//   /F4 {1 /cmr10_1500 SF} bdf
//   [<hex rows> xoff yoff+1 w h advance] code D
#include "postscript/download.h"

#include <cctype>
#include <cstdio>

#include "driver/diag.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "fonts/openfont.h"
#include "postscript/textout.h"

namespace tavrek {

int16_t psfontseq;
int16_t lastfont;

const char* psfontname(const font_entry* f) {
    static char name[FONTNAMECAP + 16];
    int k = 0;
    for (const char* c = f->fontname; *c; ++c)
        name[k++] = (*c >= 0 && isalnum((unsigned char)*c)) ? *c : '_';
    snprintf(name + k, sizeof name - k, "_%d", (int)(int16_t)f->actmag);
    return name;
}

void psfontdef() {
    for (char_entry& e : curfont->chars) e.loaded = 0;
    curfont->psfontnum = ++psfontseq;
    textmode = false;
    char line[1024];
    const char* name = psfontname(curfont);
    snprintf(line, sizeof line, "/%s NF %% %s\n", name, curfont->filename);
    psstr(line);
    snprintf(line, sizeof line, "/F%d {1 /%s SF} bdf\n", (int)curfont->psfontnum, name);
    psstr(line);
}

void loadchar(uint8_t code) {
    char_entry& e = curfont->chars[code];
    if (e.rasterw <= 0 || e.rasterh <= 0) return;
    if (curfont != streamowner) openfont(curfont->fontname);
    if (!fontstream || !curfont->rasterfn) return;
    e.loaded = 1;
    pclearerr(psstream);
    textmode = false;
    psstr("[<");
    curfont->rasterfn(code, hexrow);
    textchr('>');
    psnum(e.xoff);
    psnum(e.yoff + 1);
    psnum(e.rasterw);
    psnum(e.rasterh);
    char adv[48];
    snprintf(adv, sizeof adv, "%.7f]", (double)(uint32_t)e.tfmwidth * dvitopix);
    psstr(adv);
    psnum(code);
    textchr('D');
    textchr(' ');
    lastfont = curfont->psfontnum;
    if (perror_(psstream) && pdiskfull()) fatalmsg("loadchar():  Output error -- disk storage probably full");
}

void hexrow(int16_t code, int16_t) {
    static const char digits[] = "0123456789ABCDEF";
    int n = (curfont->chars[(uint8_t)code].rasterw + 7) / 8;
    if (n > ROWWORDS * 4) n = ROWWORDS * 4;
    for (int i = 0; i < n; ++i) {
        uint8_t b = (uint8_t)(rowbuf[i / 4] >> (24 - 8 * (i % 4)));
        textchr(digits[b >> 4]);
        textchr(digits[b & 15]);
    }
}

}  // namespace tavrek
