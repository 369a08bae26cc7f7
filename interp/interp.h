// The page interpreter: one page's commands from its BOP to its EOP, with
// the position registers and their stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/platform.h"

namespace tavrek {

// The position stack holds the depth the postamble states, and never fewer
// than STACKSIZE entries (the files TeX writes state their depth; the
// program has always taken 100 levels from any file).
constexpr int STACKSIZE = 100;
// The longest \special text handed on: room for a keyword and a file name
// of the longest kind the system has, with words around them.
constexpr int SPECIALMAX = PATHCAP + 256;

// The longest text kept of a \special whose text begins with the n bytes
// at `start` (its first 16, or all when shorter): LITERALMAX for PostScript
// code (the drivers' headers and drawings run to thousands of bytes),
// SPECIALMAX for the others. One rule, wherever the special comes from: a
// page, the pre-scan, a virtual font's packet.
int speciallimit(const char* start, size_t n);

void prtpage(int32_t offset);

}  // namespace tavrek
