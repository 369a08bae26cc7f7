// Legal magnification steps, the candidate names of a font's files, and the
// font substitution file.
#pragma once
#include <cstdint>
#include <string>

#include "base/platform.h"

namespace tavrek {

constexpr int MAGSTEPS = 99;
extern double magtable[MAGSTEPS];           // ascending magnification ratios
extern int magindex;                        // entry chosen by the latest nearmag
extern int16_t gforder, pkorder, pxlorder;  // ranks of the font formats, -1 = not searched (rankformats)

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

// The candidate names of one font at one magnification, in the order they
// are tried; unused slots are empty. A substitute name holds at most NAMECAP
// characters.
constexpr int NAMESLOTS = 12, NAMECAP = PATHCAP;
using namelist = std::string[NAMESLOTS];
void fontpath(namelist names, const char* dir, const char* name, int32_t mag);

// Looks `name` at magnification number `mag` up in the substitution file.
// 1 with the replacement in subname/submag (submag 0: any magnification).
int fontsub(char* subname, int32_t& submag, const char* name, int32_t mag);
// Forgets the substitution file (closing it): a new run starts afresh.
void resetsubst();
// A new DVI file: each bad line of the substitution file is reported once
// per DVI file, however many fonts and magnifications are looked up in it.
void newsubstreports();

}  // namespace tavrek
