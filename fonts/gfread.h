// The GF reader: the postamble's character locators and every character's
// box when a font is loaded, and the GF command interpreter that delivers a
// glyph's rows when it is needed.
#pragma once
#include "fonts/fontrec.h"

namespace tavrek {

constexpr unsigned GF_PRE = 247, GF_ID = 131;  // a GF file's first two bytes

constexpr int GFMIN = -500, GFMAX = 1500;  // largest box accepted, both axes

int readgf();
int chargf(int code, rowroutine rowfn);
void skgfspec();
void clearrows();

}  // namespace tavrek
