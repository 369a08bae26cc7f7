// Motion and rounding: the rules that keep the pixel position (hh, vv) beside
// the exact DVI position (h, v), and the device position the output uses.
#pragma once
#include <cstdint>

namespace tavrek {

extern int32_t h, v;     // current position in DVI units (v grows down the page)
extern int16_t hh, vv;   // the same in printer pixels, page offsets included
extern int16_t psx, psy; // PostScript device position: x right, y up from the page bottom

int16_t pixround(int32_t d);
void movehoriz(int32_t b);
void movevert(int32_t a);
int16_t limitdrift(int16_t pix, int32_t pos, double factor);
int16_t pixceil(uint32_t length, double factor);
// Whether the exact pixel position of the DVI position pos, offset added,
// fits the 16-bit range of hh and vv. Outside it the pixel position has
// wrapped around and says nothing about where the material is.
bool pixinrange(int32_t pos, int16_t offset);
// Whether pixceil(length, factor) fits in 16 bits.
bool pixceilfits(uint32_t length, double factor);
void setpsxy(int16_t x, int16_t y);

}  // namespace tavrek
