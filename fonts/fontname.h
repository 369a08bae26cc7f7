// The candidate names of a font's files, at the legal magnification steps
// (dvi/magsteps.h), and the font substitution file.
#pragma once
#include <cstdint>
#include <string>

#include "base/platform.h"
#include "dvi/magsteps.h"

namespace tavrek {

extern int16_t gforder, pkorder, pxlorder;  // ranks of the font formats, -1 = not searched (rankformats)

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
