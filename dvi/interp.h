// The page interpreter: one page's commands from its BOP to its EOP, with
// the position registers and their stack.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace tavrek {

// The position stack holds the depth the postamble states, and never fewer
// than STACKSIZE entries (the files TeX writes state their depth; the
// program has always taken 100 levels from any file).
constexpr int STACKSIZE = 100;
// The longest \special text handed on: room for a keyword and a file name
// of the longest kind the system has, with words around them.
constexpr int SPECIALMAX = PATHCAP + 256;

void prtpage(int32_t offset);
void skipfontdef(uint32_t k);

}  // namespace tavrek
