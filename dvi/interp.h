// The page interpreter: one page's commands from its BOP to its EOP, with
// the position registers and their stack.
#pragma once
#include <cstdint>

namespace tavrek {

// The position stack holds the depth the postamble states, and never fewer
// than STACKSIZE entries (the files TeX writes state their depth; the
// program has always taken 100 levels from any file).
constexpr int STACKSIZE = 100;
constexpr int SPECIALMAX = 500;  // longest \special text handed on

void prtpage(int32_t offset);
void skipfontdef(uint32_t k);

}  // namespace tavrek
