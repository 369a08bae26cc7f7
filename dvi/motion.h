// Motion and rounding: the rules that keep the pixel position (hh, vv) beside
// the exact DVI position (h, v), and the device position the output uses.
#pragma once
#include <cstdint>

#include "base/resolution.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"

namespace tavrek {

extern int32_t h, v;      // current position in DVI units (v grows down the page)
extern int32_t hh, vv;    // the same in printer pixels, page offsets included
extern int32_t psx, psy;  // PostScript device position: x right, y up from the page bottom

// Pixel values of DVI positions and the page offsets stop at PIXLIMIT, and
// hh and vv, which are one of each and the drift, at POSLIMIT: far beyond
// any page (a million inches at 8000 dpi), where everything is off it, and
// far enough inside the 32-bit range that no sum of a position with a
// page's size, a width or an offset overflows.
constexpr int32_t PIXLIMIT = (1 << 30) - (1 << 20);
constexpr int32_t POSLIMIT = 2 * PIXLIMIT;
// A sum of pixel positions, taken in 64 bits, as a position: beyond
// POSLIMIT it stops there, and never wraps round onto the page.
inline int32_t clamppos(int64_t p) { return p > POSLIMIT ? POSLIMIT : p < -POSLIMIT ? -POSLIMIT : (int32_t)p; }
// The pixel value of d at dvitopix, rounded, within PIXLIMIT.
[[gnu::always_inline]] inline int32_t pixround(int32_t d) {
    double p = (double)d * dvitopix + 0.5;
    if (p > -(double)PIXLIMIT && p < (double)PIXLIMIT) return (int32_t)p;
    return p > 0 ? PIXLIMIT : -PIXLIMIT;  // a NaN too goes to -PIXLIMIT, never to a cast
}
// A motion by b (horizontal) or a (vertical) DVI units. `space` is the
// current font's limit of small motions (its fontspace; five times it
// down the page), or NOFONT when no font is selected: a motion below it is
// rounded on its own and added to the pixel position, any other sets the
// pixel position afresh.
constexpr int64_t NOFONT = -1;
[[gnu::always_inline]] inline void movehoriz(int32_t b, int64_t space);
[[gnu::always_inline]] inline void movevert(int32_t a, int64_t space);
int32_t limitdrift(int32_t pix, int32_t pos, double factor);
// The two steps of limitdrift and pixinrange, for a loop over characters
// that finds the exact pixel value of each position once and uses it for
// both: the exact value of pos at `factor` (as limitdrift rounds it), the
// pixel position kept within maxdrift of it, and whether it fits with an
// offset.
inline int32_t exactpix(int32_t pos, double factor) { return trunc32((double)pos * factor + 0.5); }
// limitdriftby keeps pix within `drift` of exact; limitdriftto within maxdrift.
[[gnu::always_inline]] inline int64_t limitdriftby(int64_t pix, int32_t exact, int32_t drift) {
    int64_t diff = (int64_t)exact - pix;
    if (diff > drift || diff < -drift) pix = pix < exact ? (int64_t)exact - drift : (int64_t)exact + drift;
    return pix;
}
[[gnu::always_inline]] inline int64_t limitdriftto(int64_t pix, int32_t exact) {
    return limitdriftby(pix, exact, maxdrift);
}
// The drift-limited advance: hh moves by `pixels` and is then kept within
// maxdrift pixels of the exact pixel value of h (`exact`, as exactpix gives it; the
// page offset aside). advancehh finds that value itself; advancevv is the
// same for vv and v.
[[gnu::always_inline]] inline void advancehhto(int32_t pixels, int32_t exact) {
    hh = clamppos(limitdriftto((int64_t)hh + pixels - xoffpix, exact) + xoffpix);
}
[[gnu::always_inline]] inline void advancevvto(int32_t pixels, int32_t exact) {
    vv = clamppos(limitdriftto((int64_t)vv + pixels - yoffpix, exact) + yoffpix);
}
void advancehh(int32_t pixels);
void advancevv(int32_t pixels);

// The motions are inline: the page interpreter and the packets' machine
// run one for most of their commands. The magnitude is taken in 32 bits, as
// the design has it: the motion of -2^31 stays negative and so counts as
// small while a font is selected.
inline void movehoriz(int32_t b, int64_t space) {
    h = (int32_t)((uint32_t)h + (uint32_t)b);
    const int32_t mag = b < 0 ? (int32_t)(0u - (uint32_t)b) : b;
    if (space != NOFONT && mag < (int32_t)space)
        advancehhto(pixround(b), exactpix(h, dvitopix));
    else
        hh = pixround(h) + xoffpix;
}
inline void movevert(int32_t a, int64_t space) {
    v = (int32_t)((uint32_t)v + (uint32_t)a);
    const int32_t mag = a < 0 ? (int32_t)(0u - (uint32_t)a) : a;
    if (space != NOFONT && mag < (int32_t)(5u * (uint32_t)space))
        advancevvto(pixround(a), exactpix(v, dvitopix));
    else
        vv = pixround(v) + yoffpix;
}

// A factor of pixels per DVI unit of at most NEARFACTOR (every resolution
// and magnification that prints is far below it) keeps every product of a
// 32-bit position with it within 2^29, far inside PIXLIMIT: pixround's and
// exactpix's values are then the rounded product cast directly, with no
// range to test. The motions for such a factor f (dvitopix), for a loop
// that has tested it once: the same positions as movehoriz and movevert.
// Their limit of small motions is the 32-bit one movehoriz and movevert
// compare with, as nearlimit gives it; with no font INT32_MIN, which no
// magnitude is below, not even that of -2^31 (itself negative): every
// motion is then large, as with NOFONT.
constexpr double NEARFACTOR = 0.25;
inline bool nearfactor(double f) { return f >= 0.0 && f <= NEARFACTOR; }
// The 32-bit limit of small motions for movehoriz's `space` (down: for
// movevert's, five times it).
inline int32_t nearlimit(int64_t space, bool down) {
    if (space == NOFONT) return INT32_MIN;
    return down ? (int32_t)(5u * (uint32_t)space) : (int32_t)space;
}
[[gnu::always_inline]] inline int32_t pixnear(int32_t d, double f) { return (int32_t)((double)d * f + 0.5); }
[[gnu::always_inline]] inline void movehoriznear(int32_t b, int32_t limit, double f) {
    h = (int32_t)((uint32_t)h + (uint32_t)b);
    const int32_t mag = b < 0 ? (int32_t)(0u - (uint32_t)b) : b;
    if (mag < limit)
        advancehhto(pixnear(b, f), pixnear(h, f));
    else
        hh = pixnear(h, f) + xoffpix;
}
[[gnu::always_inline]] inline void movevertnear(int32_t a, int32_t limit, double f) {
    v = (int32_t)((uint32_t)v + (uint32_t)a);
    const int32_t mag = a < 0 ? (int32_t)(0u - (uint32_t)a) : a;
    if (mag < limit)
        advancevvto(pixnear(a, f), pixnear(v, f));
    else
        vv = pixnear(v, f) + yoffpix;
}

// Whether the exact pixel position `exact`, offset added, lies within
// maxpos of the origin. Beyond it the material is off the page.
inline bool exactinrange(int32_t exact, int32_t offset) {
    return (uint64_t)((int64_t)exact + offset + maxpos + 1) <= 2 * (uint64_t)maxpos + 1;
}
int32_t pixceil(uint32_t length, double factor);
// Whether the exact pixel position of the DVI position pos, offset added,
// lies within maxpos of the origin (exactinrange).
inline bool pixinrange(int32_t pos, int32_t offset) { return exactinrange(exactpix(pos, dvitopix), offset); }
// Whether pixceil(length, factor) is at most maxpos.
bool pixceilfits(uint32_t length, double factor);
void setpsxy(int32_t x, int32_t y);

}  // namespace tavrek
