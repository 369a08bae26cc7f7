// The printer's resolution for the run, and every number of the output that
// follows from it. The design's raster is 300 dots per inch; another
// resolution scales each of these in proportion.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int32_t BASEDPI = 300;  // the design's resolution
// Pixel positions and the page's rows are 32-bit numbers; the range ends at
// 8000 dpi, beyond the finest imagesetters.
constexpr int32_t MINDPI = 72, MAXDPI = 8000;  // the range accepted
extern int32_t resolution;                     // dots per inch (--resolution, TAVREKDPI)
// The farthest a pixel position may drift from the rounded exact one: 2
// pixels at 300 dpi, the same length of paper at other resolutions (at
// least 1 pixel).
extern int32_t maxdrift;
// The farthest from the origin, in pixels, that anything is placed: 32767
// at 300 dpi (109 inches), the same length of paper at other resolutions.
// Material whose exact pixel position (offset included), or a rule whose
// size, lies beyond it is off the page, whatever the page's size.
extern int32_t maxpos;

// Stores a resolution given as text by `who` (a switch or the environment);
// anything but a whole number in MINDPI..MAXDPI is a fatal error naming it.
// The run magnification already read is kept as the same enlargement.
void setresolution(const char* text, const char* who);
int32_t truemag();                  // magnification number of true size: 5 x resolution
double dpiscale();                  // resolution / 300: 1.0 exactly at 300
int32_t pagerows();                 // pixel rows of an 11-inch page (3300 at 300 dpi)
int32_t rightedge();                // widest pixel column a character may reach (4224 at 300 dpi)
int32_t inchpixels(double inches);  // an inch length in pixels, truncated

}  // namespace tavrek
