// Characters as the interpreter sets them: a font of glyphs' go to the
// output, a virtual font's are recognised here and their packets run as DVI
// commands, in the font's local fonts and inside a push and pop of its own;
// the output sees only glyphs, rules and font selections.
#pragma once
#include <cstdint>

namespace tavrek {

// Sets character code of curfont, a virtual font, at the current position.
// Afterwards the position and curfont are as before; the caller advances.
void setvirtual(uint8_t code);

// Character code of curfont at the current position, a virtual font's by
// its packet and a font of glyphs' through the output; when advance is set,
// h and hh move past it.
void setcode(uint8_t code, bool advance);
// A run of n characters of curfont (1 to MAXRUN), as set_char commands.
void setcodes(const uint8_t* codes, int n);

}  // namespace tavrek
