// The one-pass path of a line of text: the runs of characters of one font
// on one line, with only horizontal motions between them, written straight
// into the page's text block (textbuf) as strings.
//
// What is the same for every run of such a line is found once, by
// linebegin: the switches that allow the path, the font's records, the
// page's bounds, the line's vertical tests and its y. Each run then costs
// only its own characters and the end of its string (lineput), and the
// output's state is brought up to date once, by lineend. setrun takes a
// single run this way; the page interpreter keeps a line open across the
// runs and motions of a line of its read window.
//
// Between linebegin and lineend nothing but these may run: lineput; the
// motions of dvi/motion.h and push and pop, each vertical motion and pop
// followed by setting vmoved; and setfntnm, followed by linefont (below).
// No other output, no change of the page or of the switches. The text of
// the line stands in textbuf beyond textptr until lineend.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dvi/motion.h"
#include "fonts/fontrec.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"

namespace tavrek {

// The most a run adds to the text: for each of its characters "(", the
// character's longest form (four bytes), ")", two numbers of up to eleven
// characters with their blanks and "S\n"; before them the font selection
// "F32767\n"; and 12 bytes more, which the number writer stores at once.
constexpr int RUNTEXTMAX = MAXRUN * (1 + 4 + 1 + 12 + 12 + 2) + 8 + 12;

// A number of 0 to 9999 at p, as psnum writes it (without its blank);
// returns the end of its digits. Each digit or pair of digits is stored
// where it goes (putnum32's stores into a buffer of its own, read back in
// one piece, cost a stalled load each time), and the hundreds are found by
// a multiply and a shift, which give u / 100 for every u below 10000
// (checked below).
constexpr unsigned hundreds(unsigned u) { return (u * 5243u) >> 19; }
static_assert([] {
    for (unsigned u = 0; u < 10000; ++u)
        if (hundreds(u) != u / 100) return false;
    return true;
}());
[[gnu::always_inline]] inline char* putsmall(char* p, unsigned u) {
    if (u < 100) {
        if (u < 10) {
            *p = (char)('0' + u);
            return p + 1;
        }
        memcpy(p, &digitpairs[2 * u], 2);
        return p + 2;
    }
    const unsigned hi = hundreds(u), lo = u - 100 * hi;
    if (hi < 10) {
        *p++ = (char)('0' + hi);
    } else {
        memcpy(p, &digitpairs[2 * hi], 2);
        p += 2;
    }
    memcpy(p, &digitpairs[2 * lo], 2);
    return p + 2;
}
[[gnu::always_inline]] inline char* putpos(char* p, int32_t n) {
    return (uint32_t)n < 10000 ? putsmall(p, (unsigned)n) : putnum32(p, n);
}

// Each code as psstrchar writes it within a string (its form in strform):
// its bytes, and how many of them there are. The one-pass path stores the
// four bytes and advances by the count, the same steps for every form.
struct strpiece {
    char bytes[4];
    uint32_t length;
};
inline constexpr auto strpieces = [] {
    std::array<strpiece, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        if (strform[c] == ASIS)
            t[c] = {{(char)c, 0, 0, 0}, 1};
        else if (strform[c] == ESCAPED)
            t[c] = {{'\\', (char)c, 0, 0}, 2};
        else
            t[c] = {{'\\', (char)('0' + ((c >> 6) & 3)), (char)('0' + ((c >> 3) & 7)), (char)('0' + (c & 7))}, 4};
    }
    return t;
}();

// Whether a raster's width and height are both at least 1, tested as the
// two 16-bit halves of one word: 1 is taken from each, and each half must
// then have its top bit clear (a half of 0 borrows from the other, but is
// then all ones and fails by itself).
inline bool hasraster(const char_entry& e) {
    static_assert(offsetof(char_entry, rasterh) == offsetof(char_entry, rasterw) + 2);
    uint32_t wh;
    memcpy(&wh, &e.rasterw, 4);
    return ((wh - 0x00010001u) & 0x80008000u) == 0;
}

// An open line: what linebegin found, and the text written so far.
struct textline {
    const char_entry* held;  // the font's records, nheld of them
    size_t nheld;
    double f;  // dvitopix, at most 0.25
    // The page's bounds (pagebounds in setchar.cpp): an exact pixel value
    // plus the offset lies on the page when its sum with -lowest is within
    // 0..span; a pixel position of 0 to sure lies there surely; edge is
    // rightedge().
    int64_t lowest;
    uint64_t span, sure, edge;
    int64_t drift;     // maxdrift
    int64_t below;     // xoffpix - maxdrift
    int32_t rows;      // pagerows()
    int32_t y;         // the line's y in the output
    int32_t lastline;  // lasty as the line's text leaves it
    int32_t lastx;     // the last character's pixel position
    int32_t fontnum;   // the font's PostScript number
    bool select;       // "F" and fontnum go before the next string
    bool vmoved;       // v or vv moved since y was found
    bool open;         // linebegin succeeded and lineend is due
    int32_t runs;      // runs written
    char* p;           // the end of the line's text in textbuf
    char* room;        // the last p with room for a whole run
};

// Opens t for runs of curfont at the current v and vv, where the one-pass
// path applies: onepass set, nothing traced, a size limit for glyphs, a
// near factor, a font with a file, and the line on the page vertically.
// False otherwise (t stays closed, nothing is changed): setrun's two
// passes then take each run.
bool linebegin(textline& t);
// Brings the output's state up to date with the runs written: the text
// block's end, lasty, the font selection, psx and psy; closes t.
void lineend(textline& t);
// A line stays open across a change of font and across vertical motions
// (the pops and moves down within a line, its accents, sub- and
// superscripts). linefont takes curfont, just selected by setfntnm and not
// yet by fontselected, for the line's next runs, or ends the line where its
// runs cannot go the one-pass path; vmoved, set by a vertical motion, makes
// the next run find the line's vertical tests and y again (linevert), and
// go through setrun where they fail.
void linefont(textline& t);
bool linevert(textline& t);

// The run of n characters at codes, set from (h, hh) on t's line, as the
// two passes of setrun would set it: true when done, with h and hh moved
// past it. False, with nothing changed, where the run needs more than the
// one-pass path does: a character beyond the font's records, one with a
// raster not in the printer (to be downloaded, or beyond the size limit),
// no room in textbuf, or an hh farther than the drift from h (which no
// motion leaves).
//
// The two passes test the line's vertical place, the right edge, the range
// of exact pixel values that fit with the offset, and the drift for each
// character; here they are found once for the line or the run where they
// can be. A glyph in the printer is shown wherever it lies on the page, as
// the second pass shows it, whatever its size.
[[gnu::always_inline]] inline bool lineput(textline& t, const uint8_t* codes, int n) {
    if (t.vmoved && !linevert(t)) [[unlikely]]
        return false;
    char* p = t.p;
    if (p > t.room) return false;
    const double f = t.f;
    const int64_t drift = t.drift, width2 = 2 * drift, below = t.below;
    int32_t pos = h;
    // The pixel position, in 64 bits in the loop, where neither it nor its
    // sums with a width and the offset can overflow.
    int64_t pix = hh, x = hh;
    // The exact pixel value of a position, offset added, less the drift:
    // the least pixel position the drift limit allows there. With f at most
    // 0.25 the product cast directly is exactpix's value.
    int64_t least = (int64_t)(int32_t)((double)pos * f + 0.5) + below;
    // Within the run the drift limit keeps pix within drift of the exact
    // value, so a pix of 0 to sure has its exact value within maxpos, and
    // only a character beyond that needs the exact value's own test. The
    // first character's pix comes from outside the run: a motion, or the
    // end of the previous run, which keep it as close.
    if ((uint64_t)(pix - least) > (uint64_t)width2) return false;
    const char_entry* const held = t.held;
    const size_t nheld = t.nheld;
    const int64_t lowest = t.lowest;
    const uint64_t span = t.span, sure = t.sure, edge = t.edge;
    const int32_t y = t.y;
    int32_t lastline = t.lastline;
    if (t.select) {
        *p++ = 'F';
        p = putpos(p, t.fontnum);
        *p++ = '\n';
    }
    // The place of the open string, or -1 while none is open.
    constexpr int64_t NOSTRING = -1;
    int64_t sx = NOSTRING;
    // The end of an open string: ")", its place, and "T\n" when it is on the
    // line of the text block's last string, or "S\n" with its line.
    auto close = [&](char* q) __attribute__((always_inline)) {
        *q++ = ')';
        q = putpos(q, (int32_t)sx);
        *q++ = ' ';
        if (y == lastline) {
            *q++ = 'T';
        } else {
            q = putpos(q, y);
            *q++ = ' ';
            *q++ = 'S';
            lastline = y;
        }
        *q++ = '\n';
        return q;
    };
    // The codes are counted from -n up to the end, so that one step of the
    // count is also the test of the end.
    const uint8_t* const end = codes + n;
    for (ptrdiff_t i = -(ptrdiff_t)n; i != 0; ++i) {
        const unsigned c = end[i];
        if (c >= nheld) return false;
        // The record's fields are read before anything is stored: a store
        // through p could change any of them, as far as the compiler knows.
        const char_entry& e = held[c];
        const int32_t pixels = e.pixwidth;
        const int32_t width = e.tfmwidth;
        x = pix;
        bool shown = false;
        if (e.loaded) {
            // Downloaded, so it has a raster: loadchar downloads no other.
            const uint64_t right = (uint64_t)(pix - e.xoff + pixels);
            shown =
                (right <= edge) & ((uint64_t)pix <= sure || (pix >= 0 && (uint64_t)(least + drift - lowest) <= span));
        } else if (hasraster(e)) {
            return false;
        }
        if (shown) {
            if (sx == NOSTRING) {
                sx = pix;  // on the page
                *p++ = '(';
            }
            const strpiece& piece = strpieces[c];
            memcpy(p, piece.bytes, 4);
            p += piece.length;
        } else if (sx != NOSTRING) {
            p = close(p);
            sx = NOSTRING;
        }
        pos = (int32_t)((uint32_t)pos + (uint32_t)width);
        least = (int64_t)((double)pos * f + 0.5) + below;
        // The drift limit: pix moved by the width, and brought back to
        // within drift of the exact value where it has gone farther.
        pix += pixels;
        if ((uint64_t)(pix - least) > (uint64_t)width2) [[unlikely]]
            pix = pix < least + drift ? least : least + width2;
    }
    if (sx != NOSTRING) p = close(p);

    t.p = p;
    t.select = false;
    t.lastline = lastline;
    t.lastx = (int32_t)x;
    ++t.runs;
    h = pos;
    hh = (int32_t)pix;  // within POSLIMIT, as f's bound makes sure
    return true;
}

}  // namespace tavrek
