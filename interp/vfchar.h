// Virtual characters: the packet of a virtual font's character run as DVI
// commands, in the font's local fonts and inside a push and pop of its own.
#pragma once
#include <cstdint>

namespace tavrek {

// Sets character code of curfont, a virtual font, at the current position.
// Afterwards the position and curfont are as before; the caller advances.
void setvirtual(uint8_t code);

}  // namespace tavrek
