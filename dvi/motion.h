// Motion and rounding: the rules that keep the pixel position (hh, vv) beside
// the exact DVI position (h, v), and the device position the output uses.
#pragma once
#include <cstdint>

#include "base/resolution.h"
#include "dvi/dvifile.h"

namespace tavrek {

extern int32_t h, v;      // current position in DVI units (v grows down the page)
extern int16_t hh, vv;    // the same in printer pixels, page offsets included
extern int16_t psx, psy;  // PostScript device position: x right, y up from the page bottom

int16_t pixround(int32_t d);
// A motion by b (horizontal) or a (vertical) DVI units. `space` is the
// current font's limit of small motions (its fontspace; five times it
// down the page), or NOFONT when no font is selected: a motion below it is
// rounded on its own and added to the pixel position, any other sets the
// pixel position afresh.
constexpr int64_t NOFONT = -1;
void movehoriz(int32_t b, int64_t space);
void movevert(int32_t a, int64_t space);
int16_t limitdrift(int16_t pix, int32_t pos, double factor);
// The two steps of limitdrift and pixinrange, for a loop over characters
// that finds the exact pixel value of each position once and uses it for
// both: the exact value of pos at `factor` (as limitdrift rounds it), the
// pixel position kept within maxdrift of it, and whether it fits with an
// offset.
inline int32_t exactpix(int32_t pos, double factor) { return trunc32((double)pos * factor + 0.5); }
inline int16_t limitdriftto(int16_t pix, int32_t exact) {
    int16_t e = (int16_t)exact;
    int16_t diff = (int16_t)(e - pix);
    if (diff > maxdrift || diff < -maxdrift) pix = pix < e ? (int16_t)(e - maxdrift) : (int16_t)(e + maxdrift);
    return pix;
}
// The drift-limited advance: hh moves by `pixels` and is then kept within
// maxdrift pixels of the exact pixel value of h (`exact`, as exactpix gives it; the
// page offset aside). advancehh finds that value itself; advancevv is the
// same for vv and v.
inline void advancehhto(int16_t pixels, int32_t exact) {
    hh = (int16_t)(limitdriftto((int16_t)(hh + pixels - xoffpix), exact) + xoffpix);
}
void advancehh(int16_t pixels);
void advancevv(int16_t pixels);
inline bool exactinrange(int32_t exact, int16_t offset) {
    int64_t p = (int64_t)exact + offset;
    return p >= INT16_MIN && p <= INT16_MAX;
}
int16_t pixceil(uint32_t length, double factor);
// Whether the exact pixel position of the DVI position pos, offset added,
// fits the 16-bit range of hh and vv. Outside it the pixel position has
// wrapped around and says nothing about where the material is.
bool pixinrange(int32_t pos, int16_t offset);
// Whether pixceil(length, factor) fits in 16 bits.
bool pixceilfits(uint32_t length, double factor);
void setpsxy(int16_t x, int16_t y);

}  // namespace tavrek
