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
int32_t hh, vv;
int32_t psx, psy;

int32_t limitdrift(int32_t pix, int32_t pos, double factor) {
    return clamppos(limitdriftto(pix, exactpix(pos, factor)));
}

void advancehh(int32_t pixels) { advancehhto(pixels, exactpix(h, dvitopix)); }

void advancevv(int32_t pixels) { advancevvto(pixels, exactpix(v, dvitopix)); }

int32_t pixceil(uint32_t length, double factor) {
    double p = (double)length * factor;
    int32_t t = trunc32(p);
    return p > t && t < INT32_MAX ? t + 1 : t;
}

bool pixceilfits(uint32_t length, double factor) { return std::ceil((double)length * factor) <= maxpos; }

void setpsxy(int32_t x, int32_t y) {
    psx = x;
    psy = y;
}

}  // namespace tavrek
