// The PXL reader: the trailer and the 128-entry character directory when a
// font is loaded, and rows copied as whole 32-bit words when a glyph is needed.
#pragma once
#include "fonts/fontrec.h"

namespace tavrek {

int readpxl();
int charpxl(int code, rowroutine rowfn);

}  // namespace tavrek
