// Setting characters, strings and rules.
#include "postscript/setchar.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/motion.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "fonts/glyphkeep.h"
#include "postscript/download.h"
#include "postscript/textline.h"
#include "postscript/textout.h"

namespace tavrek {

int32_t pagebottom = 3300;  // pagerows() at 300 dpi; dviinit sets it for the run
int32_t lasty = -1;
int32_t lastrulew = -1, lastruleh = -1;
bool fontchanged;
bool onepass = true;
int64_t onepassruns = 0;

namespace {

// The lasty of no string: no y of a page is this, so the next string gives
// its line.
constexpr int32_t NOLINE = INT32_MIN;

// Whether the character lies on the page. A position whose exact pixel
// value lies beyond maxpos (such as TeX's \maxdimen) is off the page,
// wherever the pixel position, which stops at the 32-bit range, would put it.
bool onpage(const char_entry& e) {
    if (!pixinrange(h, xoffpix) || !pixinrange(v, yoffpix)) return false;
    int64_t right = (int64_t)hh - e.xoff + e.pixwidth;
    return hh >= 0 && vv >= 0 && vv <= pagebottom && right >= 0 && right <= rightedge();
}

bool big(const char_entry& e) { return e.rasterw > charsizelimit || e.rasterh > charsizelimit; }

void advancepast(const char_entry& e) {
    h = (int32_t)((uint32_t)h + (uint32_t)e.tfmwidth);
    advancehh(e.pixwidth);
}

// "F" and the font's number, as "F%d" would give it; it is written at every
// change of font, too often for the general formatter.
void selectfont() {
    char sel[16];
    char* p = sel + sizeof sel;
    int n = curfont->psfontnum;
    unsigned u = n < 0 ? 0u - (unsigned)n : (unsigned)n;
    *--p = '\0';
    do *--p = (char)('0' + u % 10);
    while (u /= 10);
    if (n < 0) *--p = '-';
    *--p = 'F';
    psstr(p);
}

// The glyph download that follows a selection begins with "[", which ends
// the name "Fn". When the download wrote nothing (the font's file could not
// be opened again after it was closed for another), a blank ends it, so that
// it cannot run into the next token.
void separate(bool selected, const char_entry& e) {
    if (selected && !e.loaded) textchr(' ');
}

void closestring(int32_t x, int32_t y) {
    textchr(')');
    if (psy == lasty) {
        psnum(x);
        psstr("T\n");
    } else {
        psnum(x);
        psnum(y);
        psstr("S\n");
        lasty = psy;
    }
}

// A character larger than charsizelimit is never kept in the printer: it is
// downloaded into a fresh font F0, shown and discarded, each time it is set.
//
//   BB [<hex rows>xoff yoff+1 w h advance]code D (c)x y S BE
//
// The frame around the glyph is written as psstr, textchr and psnum would
// write it, by their inline forms straight into the output's buffer: one
// piece before the glyph and one after it (the glyph itself, sent again
// each time, mostly comes from the texts loadchar keeps). In a string
// (instr) the string it ends is shown as closestring shows one on a new
// line: "x y S" and a line end.
void oversize(uint8_t c, bool instr) {
    int16_t saved = lastfont;
    textmode = false;
    outline o;
    char scratch[240];
    // The piece after the glyph: "(", the character (at most 6 characters),
    // ")", two numbers, "S" and a line end or blank, "BE" and two blanks.
    constexpr size_t TAIL = 6 + 36 + 6 + 2 * 74 + 14 + 14 + 12;
    outopen(o, scratch, 2 + 6 * 3);
    oword(o, "BB", 2);
    ochr(o, ' ');
    // The glyph's text, when loadchar would write a text it keeps, goes
    // into the same piece where the buffer has room for all of it.
    const senttext* t = o.scratch || o.comment || o.str || o.hex ? nullptr : sentglyph(c, o.col);
    if (t && (size_t)((char*)psstream->wend - o.p) >= t->text.size() + TAIL) {
        memcpy(o.p, t->text.data(), t->text.size());
        o.p += t->text.size();
        o.col = t->endcol;
    } else {
        outclose(o);
        loadchar(c);
        outopen(o, scratch, TAIL);
    }
    // Mostly the piece up to its "S" ends by column 70, where each writer
    // only copies its characters (and a line end after "S" ends the line
    // wherever it stands) and its string is closed again: it is made in
    // place and kept when it does, outside a comment. Otherwise the writers
    // make it from the start.
    char* q = o.p;
    *q++ = '(';
    if (strform[c] != ASIS) *q++ = '\\';
    if (strform[c] == OCTAL) {
        *q++ = (char)('0' + (c >> 6));
        *q++ = (char)('0' + ((c >> 3) & 7));
        *q++ = (char)('0' + (c & 7));
    } else {
        *q++ = (char)c;
    }
    *q++ = ')';
    q = putdigits(q, psx);
    *q++ = ' ';
    q = putdigits(q, psy);
    *q++ = ' ';
    *q++ = 'S';
    int len = (int)(q - o.p);
    if (instr && !o.comment && o.col + len <= 70) {
        o.p = q;
        ocrlf(o);
        memcpy(o.p, "BE  ", 4);
        o.p += 4;
        o.col = 4;
        o.str = false;
    } else if (!instr && !o.comment && o.col + len + 5 <= 70) {
        memcpy(q, " BE  ", 5);
        o.p = q + 5;
        o.col += len + 5;
        o.str = false;
    } else {
        ochr(o, '(');
        ostrchar(o, c);
        ochr(o, ')');
        onum(o, psx);
        onum(o, psy);
        if (instr && !o.comment && !o.str && !o.hex) {
            // psstr("S\n") there: a new line first beyond column 70, then
            // "S" and the line end.
            if (o.col > 70) ocrlf(o);
            *o.p++ = 'S';
            ocrlf(o);
            o.col = 0;
        } else if (instr) {
            oword(o, "S\n", 2);
        } else {
            ochr(o, 'S');
            ochr(o, ' ');
        }
        oword(o, "BE", 2);
        ochr(o, ' ');
        ochr(o, ' ');
    }
    outclose(o);
    if (instr) {
        lasty = NOLINE;
        textmode = true;
    }
    curfont->chars[c].loaded = 0;
    lastfont = saved;
}

void tracechar(const char* who, const uint8_t* codes, int n) {
    conprintf("%s", who);
    for (int i = 0; i < n; ++i) {
        if (codes[i] >= 32 && codes[i] <= 126)
            fputc(codes[i], pconsole);
        else
            conprintf("\\%03o", codes[i]);
    }
}

// The bounds of the page a character is tested against, which follow
// from the resolution alone; kept with what they were found from, and
// found again when any of that changes (another translation's resolution,
// or a test's).
struct pagebounds {
    int32_t resolution, maxpos, drift;
    int32_t rows;  // pagerows()
    // exactinrange(exact, offset) as exact + offset - lowest within
    // 0..span; the pixel positions of 0 to sure, whose exact values lie
    // within maxpos when within the drift of them; rightedge().
    int64_t lowest;
    uint64_t span, sure, edge;
};

[[gnu::noinline]] void findbounds(pagebounds& d) {
    d = {resolution,
         maxpos,
         maxdrift,
         pagerows(),
         -(int64_t)maxpos - 1,
         2 * (uint64_t)maxpos + 1,
         (uint64_t)(maxpos - maxdrift),
         (uint64_t)rightedge()};
}

inline const pagebounds& bounds() {
    static pagebounds d = {-1, 0, 0, 0, 0, 0, 0, 0};
    if (resolution != d.resolution || maxpos != d.maxpos || maxdrift != d.drift) [[unlikely]]
        findbounds(d);
    return d;
}

}  // namespace

// Opens t where the one-pass path applies: see textline.h.
bool linebegin(textline& t) {
    if (!onepass || (debugcode & (128 | 32)) || charsizelimit <= 0) return false;
    // With dvitopix within 2^-2 every product of a position with it lies
    // within 2^29, so the exact pixel value is the product cast directly
    // (trunc32's value), and every pixel position of a run (one of them,
    // the drift and the offset) lies within POSLIMIT, as hh must.
    const double f = dvitopix;
    if (!(f >= 0.0 && f <= 0.25)) return false;
    // A font without a file has no glyphs to show, and its characters are
    // counted as blanks: the two passes do that.
    const font_entry* font = curfont;
    if (!font->rasterfn) return false;
    const pagebounds& d = bounds();
    t.f = f;
    t.lowest = d.lowest;
    t.span = d.span;
    t.rows = d.rows;
    if (!linevert(t)) return false;
    t.held = font->chars.held.data();
    t.nheld = font->chars.held.size();
    t.sure = d.sure;
    t.edge = d.edge;
    t.drift = d.drift;
    t.below = (int64_t)xoffpix - d.drift;
    t.lastline = lasty;
    t.lastx = hh;
    // A font whose file was not found has no PostScript font to select (its
    // number is 0); none of its characters is shown either.
    t.fontnum = font->psfontnum;
    t.select = fontchanged && font->psfontnum > 0;
    t.open = true;
    t.runs = 0;
    t.p = textbuf + textptr;
    t.room = textbuf + (TEXTBUFSIZE - RUNTEXTMAX - 1);
    return true;
}

// The vertical tests, the same for every character of the line, and the
// line's y; t's y is kept where they fail, for lineend.
bool linevert(textline& t) {
    const int32_t vexact = (int32_t)((double)v * t.f + 0.5);
    if ((uint64_t)((int64_t)vexact + yoffpix - t.lowest) > t.span || vv < 0 || vv > pagebottom) return false;
    t.y = t.rows - vv;
    t.vmoved = false;
    return true;
}

void linefont(textline& t) {
    const font_entry* font = curfont;
    if (!font->rasterfn || font->virt) {
        lineend(t);
        return;
    }
    t.held = font->chars.held.data();
    t.nheld = font->chars.held.size();
    t.fontnum = font->psfontnum;
    t.select = font->psfontnum > 0;
}

void lineend(textline& t) {
    t.open = false;
    if (t.runs == 0) return;
    onepassruns += t.runs;
    textmode = true;
    // A font selected since the line's last run is still to be selected.
    fontchanged = t.select;
    textptr = (int)(t.p - textbuf);
    lasty = t.lastline;
    setpsxy(t.lastx, t.y);
}

void fontselected() { fontchanged = true; }

void tracesetchar(uint8_t code) {
    tracechar("setchar('", &code, 1);
    conprintf("'<%d>) (hh,vv) = (%ld,%ld) font name <%s>\r\n", code, (long)hh, (long)vv, curfont->fontname);
}

void setchar(uint8_t code, bool advance) {
    if (debugcode & 128) tracesetchar(code);
    char_entry& e = curfont->chars[code];
    setpsxy(hh, pagerows() - vv);
    if (!onpage(e)) {
        if ((debugcode & 32) && !quiet)
            conprintf("setchar(): Char %c [10#%3d 8#%03o 16#%02x] off page.\r\n",
                      code >= 32 && code <= 126 ? code : '?', code, code, code);
    } else if (e.rasterw <= 0 || e.rasterh <= 0) {
        if (!curfont->rasterfn) ++curfont->blanks;
    } else if (big(e)) {
        oversize(code, false);
    } else {
        if (!e.loaded) {
            bool selected = fontchanged || lastfont != curfont->psfontnum;
            if (selected) {
                textmode = false;
                selectfont();
            }
            loadchar(code);
            separate(selected, e);
        }
        textmode = true;
        if (fontchanged) {
            selectfont();
            fontchanged = false;
        }
        textchr('(');
        psstrchar(code);
        closestring(psx, psy);
    }
    if (advance) advancepast(e);
}

namespace {

// The general path of a run, in two passes.
[[gnu::noinline]] void runintwo(const uint8_t* codes, int count) {
    textmode = false;
    int32_t savehh = hh, savevv = vv;
    int32_t saveh = h, savev = v;
    bool savechanged = fontchanged;

    // First pass: download the glyphs the run needs, so that the string can
    // then be written in one piece. The
    // positions met on the way are kept for the second pass, which goes
    // through the same steps again.
    //
    // This is the per-character path of the program, so what onpage and
    // advancepast do is done here in fewer steps, with the same results: the
    // vertical tests hold for the whole run, and the exact pixel value of
    // each horizontal position is found once, by the advance that reaches
    // it, for both the drift limit and the page test of the next character.
    const uint8_t* run = codes;
    int32_t athh[MAXRUN];
    int32_t ath[MAXRUN];
    bool aton[MAXRUN];
    int n = 0;
    // The font's records are looked up without a call; downloading a glyph
    // never adds records.
    char_entry* held = curfont->chars.begin();
    const unsigned nheld = (unsigned)(curfont->chars.end() - held);
    auto record = [&](unsigned code) -> char_entry& { return code < nheld ? held[code] : blankchar(); };
    const bool vfits = pixinrange(v, yoffpix) && vv >= 0 && vv <= pagebottom;
    const int32_t edge = rightedge();
    int32_t exact = exactpix(h, dvitopix);
    for (; n < count; ++n) {
        const uint8_t c = run[n];
        char_entry& e = record(c);
        setpsxy(hh, pagerows() - vv);
        athh[n] = hh;
        ath[n] = h;
        int64_t right = (int64_t)hh - e.xoff + e.pixwidth;
        aton[n] = vfits && exactinrange(exact, xoffpix) && hh >= 0 && right >= 0 && right <= edge;
        if (aton[n] && e.rasterw > 0 && e.rasterh > 0 && !e.loaded && !big(e)) {
            bool selected = fontchanged || lastfont != curfont->psfontnum;
            if (selected) {
                selectfont();
                fontchanged = false;
            }
            loadchar(c);
            separate(selected, e);
        }
        h = (int32_t)((uint32_t)h + (uint32_t)e.tfmwidth);
        exact = exactpix(h, dvitopix);
        advancehhto(e.pixwidth, exact);
    }
    int32_t endhh = hh;
    int32_t endh = h;

    hh = savehh;
    vv = savevv;
    h = saveh;
    v = savev;
    if (debugcode & 128) {
        tracechar("setstr(\"", run, n);
        conprintf("\") (hh,vv) = (%ld,%ld) font name <%s>\r\n", (long)hh, (long)vv, curfont->fontname);
    }

    textmode = true;
    fontchanged = savechanged;
    if (fontchanged) {
        // A font whose file was not found has no PostScript font to select
        // (its number is 0, and F0 exists only inside an oversize group);
        // none of its characters is shown either.
        if (curfont->psfontnum > 0) {
            selectfont();
            textchr('\n');
        }
        fontchanged = false;
    }

    // Second pass: show. A string is broken wherever a character cannot be
    // shown, and the next one starts with its own position.
    bool open = false, truncated = false;
    int32_t sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        char_entry& e = record(run[i]);
        hh = athh[i];
        h = ath[i];
        setpsxy(hh, pagerows() - vv);
        bool on = aton[i];
        if (on && !curfont->rasterfn) ++curfont->blanks;
        if (!on || e.rasterw <= 0 || e.rasterh <= 0) {
            if (open) closestring(sx, sy), open = false;
            if (!on) truncated = true;
        } else if (e.loaded) {
            if (!open) {
                sx = psx;
                sy = psy;
                textchr('(');
                open = true;
            }
            psstrchar(run[i]);
        } else {
            if (open) closestring(sx, sy), open = false;
            if (big(e)) oversize(run[i], true);
        }
    }
    hh = endhh;
    h = endh;
    if (truncated && (debugcode & 32) && !quiet) {
        tracechar("setstr(): Text [", run, n);
        conprintf("] truncated at page boundaries.\r\n");
    }
    if (open) closestring(sx, sy);
}

}  // namespace

void setrun(const uint8_t* codes, int n) {
    textline t;
    if (linebegin(t) && lineput(t, codes, n))
        lineend(t);
    else
        runintwo(codes, n);
}

void drawrule(int32_t height, int32_t width, bool advance) {
    if (height > 0 && width > 0) {
        // A rule whose place or size lies beyond maxpos is off the page.
        if (pixinrange(h, xoffpix) && pixinrange(v, yoffpix) && (int64_t)pagerows() - vv <= maxpos &&
            pixceilfits((uint32_t)width, dvitopix) && pixceilfits((uint32_t)height, dvitopix))
            psrule(hh, pagerows() - vv, pixceil((uint32_t)width, dvitopix), pixceil((uint32_t)height, dvitopix));
        else if ((debugcode & 32) && !quiet)
            conprintf("drawrule(): Rule [%ld x %ld] at (h,v) = (%ld,%ld) off page.\r\n", (long)width, (long)height,
                      (long)h, (long)v);
    }
    if (advance) {
        h = (int32_t)((uint32_t)h + (uint32_t)width);
        advancehh(pixceil((uint32_t)width, dvitopix));
    }
}

// "x y Q " or "x y M w h B ", as psnum, psstr and textchr write them, in
// one piece.
void psrule(int32_t x, int32_t y, int32_t w, int32_t ht) {
    lasty = -1;
    textmode = false;
    outline o;
    char scratch[4 * 74 + 2 * 14];
    outopen(o, scratch, sizeof scratch);
    onum(o, x);
    onum(o, y);
    if (w == lastrulew && ht == lastruleh) {
        oword(o, "Q", 1);
        ochr(o, ' ');
    } else {
        oword(o, "M", 1);
        ochr(o, ' ');
        onum(o, w);
        onum(o, ht);
        oword(o, "B", 1);
        ochr(o, ' ');
        lastrulew = w;
        lastruleh = ht;
    }
    outclose(o);
}

}  // namespace tavrek
