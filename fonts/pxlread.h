// The PXL reader: the trailer and the 128-entry character directory when a
// font is loaded, and rows copied as whole 32-bit words when a glyph is needed.
#pragma once
#include <cstdint>

#include "fonts/fontrec.h"

namespace tavrek {

constexpr uint32_t PXL_ID = 1001;  // a PXL file's first and last words

int readpxl();
int charpxl(int code, rowroutine rowfn);

}  // namespace tavrek
