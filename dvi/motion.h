// Motion and rounding: the rules that keep the pixel position (hh, vv) beside
// the exact DVI position (h, v), and the device position the output uses.
#pragma once
#include <cstdint>

#include "base/resolution.h"
#include "dvi/dvifile.h"

namespace tavrek {

extern int32_t h, v;      // current position in DVI units (v grows down the page)
extern int32_t hh, vv;    // the same in printer pixels, page offsets included
extern int32_t psx, psy;  // PostScript device position: x right, y up from the page bottom

// A sum of pixel positions, taken in 64 bits, as a position: one beyond the
// 32-bit range stops at its end. Such a position is far off the page, as
// the exact test (exactinrange) finds, and it never wraps round onto it.
inline int32_t sat32(int64_t p) { return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : (int32_t)p; }

int32_t pixround(int32_t d);
void movehoriz(int32_t b);
void movevert(int32_t a);
int32_t limitdrift(int32_t pix, int32_t pos, double factor);
// The two steps of limitdrift and pixinrange, for a loop over characters
// that finds the exact pixel value of each position once and uses it for
// both: the exact value of pos at `factor` (as limitdrift rounds it), the
// pixel position kept within maxdrift of it, and whether it fits with an
// offset.
inline int32_t exactpix(int32_t pos, double factor) { return trunc32((double)pos * factor + 0.5); }
inline int64_t limitdriftto(int64_t pix, int32_t exact) {
    int64_t diff = (int64_t)exact - pix;
    if (diff > maxdrift || diff < -maxdrift) pix = pix < exact ? (int64_t)exact - maxdrift : (int64_t)exact + maxdrift;
    return pix;
}
// The drift-limited advance: hh moves by `pixels` and is then kept within
// maxdrift pixels of the exact pixel value of h (`exact`, as exactpix gives it; the
// page offset aside). advancehh finds that value itself; advancevv is the
// same for vv and v.
inline void advancehhto(int32_t pixels, int32_t exact) {
    hh = sat32(limitdriftto((int64_t)hh + pixels - xoffpix, exact) + xoffpix);
}
void advancehh(int32_t pixels);
void advancevv(int32_t pixels);
// Whether the exact pixel position `exact`, offset added, lies within
// maxpos of the origin. Beyond it the material is off the page.
inline bool exactinrange(int32_t exact, int32_t offset) {
    int64_t p = (int64_t)exact + offset;
    return p >= -(int64_t)maxpos - 1 && p <= maxpos;
}
int32_t pixceil(uint32_t length, double factor);
// Whether the exact pixel position of the DVI position pos, offset added,
// lies within maxpos of the origin (exactinrange).
bool pixinrange(int32_t pos, int32_t offset);
// Whether pixceil(length, factor) is at most maxpos.
bool pixceilfits(uint32_t length, double factor);
void setpsxy(int32_t x, int32_t y);

}  // namespace tavrek
