// Motion and rounding.
//
// Small motions (word spaces, kerns) are rounded on their own and added to
// the pixel position, so that the spacing of a line follows the fonts' own
// pixel widths rather than jittering with the exact position. Large motions,
// and any motion while no font is selected, set the pixel position afresh.
// Either way the drift limit keeps the pixel position within 2 pixels (at 300
// dpi; the same length at other resolutions) of the
// correctly rounded exact one, so rounding errors never accumulate.
#include "dvi/motion.h"

#include <cmath>
#include <cstdint>

#include "dvi/dvifile.h"
#include "dvi/postamble.h"

namespace tavrek {

int32_t h, v;
int16_t hh, vv;
int16_t psx, psy;

// Truncation toward zero after adding 0.5: 1.5 gives 2 but -1.5 gives -1.
int16_t pixround(int32_t d) { return (int16_t)trunc32((double)d * dvitopix + 0.5); }

// The magnitude is taken in 32 bits, as the design has it: the motion of
// -2^31 stays negative and so counts as small while a font is selected.
void movehoriz(int32_t b, int64_t space) {
    h = (int32_t)((uint32_t)h + (uint32_t)b);
    int32_t mag = b < 0 ? (int32_t)(0u - (uint32_t)b) : b;
    if (space != NOFONT && mag < (int32_t)space) {
        advancehh(pixround(b));
    } else {
        hh = (int16_t)(pixround(h) + xoffpix);
    }
}

void movevert(int32_t a, int64_t space) {
    v = (int32_t)((uint32_t)v + (uint32_t)a);
    int32_t mag = a < 0 ? (int32_t)(0u - (uint32_t)a) : a;
    if (space != NOFONT && mag < (int32_t)(5u * (uint32_t)space)) {
        advancevv(pixround(a));
    } else {
        vv = (int16_t)(pixround(v) + yoffpix);
    }
}

int16_t limitdrift(int16_t pix, int32_t pos, double factor) { return limitdriftto(pix, exactpix(pos, factor)); }

void advancehh(int16_t pixels) { advancehhto(pixels, exactpix(h, dvitopix)); }

void advancevv(int16_t pixels) {
    vv = (int16_t)(limitdriftto((int16_t)(vv + pixels - yoffpix), exactpix(v, dvitopix)) + yoffpix);
}

int16_t pixceil(uint32_t length, double factor) {
    double p = (double)length * factor;
    int16_t t = (int16_t)trunc32(p);
    return p > t ? (int16_t)(t + 1) : t;
}

bool pixinrange(int32_t pos, int16_t offset) { return exactinrange(exactpix(pos, dvitopix), offset); }

bool pixceilfits(uint32_t length, double factor) { return std::ceil((double)length * factor) <= INT16_MAX; }

void setpsxy(int16_t x, int16_t y) {
    psx = x;
    psy = y;
}

}  // namespace tavrek
