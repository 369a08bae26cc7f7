// The page interpreter: one page's commands from its BOP to its EOP, with
// the position registers and their stack.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int STACKSIZE = 100;
constexpr int SPECIALMAX = 500;  // longest \special text handed on

void prtpage(int32_t offset);
void skipfontdef(uint32_t k);

}  // namespace tavrek
