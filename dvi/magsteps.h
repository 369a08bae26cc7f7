// The legal magnification steps: the magnifications a document's \mag, its
// fonts' scalings and the run's -m are rounded to, so that fonts are looked
// for at the sizes that exist.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int MAGSTEPS = 99;
extern double magtable[MAGSTEPS];  // ascending magnification ratios
extern int magindex;               // entry chosen by the latest nearmag

// The steps serve two kinds of number. A magnification number (5 x the
// resolution is true size) is held to the steps scaled to the run's
// resolution: nearmag, magnumber, magindex. A scaling in thousandths (a
// font's size over its design size, the document's \mag) is held to the
// ratios themselves: nearratio. At 300 dpi both are the same table.
double nearmag(int32_t m);
double nearratio(int32_t m);
int magnumber(int i);  // 1000 x entry i of the scaled steps, rounded half up
// The magnification number of exactly the size a font asks for, when its
// scaling r (thousandths), the document's \mag or the whole product with the
// run magnification lies beyond the ends of the steps, so that the nearest
// step would be far from it; otherwise 0 (and the steps decide alone).
int32_t exactsize(int32_t r, int32_t dvimag, int32_t runmag);

}  // namespace tavrek
