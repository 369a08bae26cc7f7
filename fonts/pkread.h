// The PK reader: the preamble and character packets when a font is loaded,
// and the run-length decoder that delivers a glyph's rows when it is needed.
#pragma once
#include <cstdint>

#include "fonts/fontrec.h"

namespace tavrek {

extern uint8_t pkbyte;       // the input byte being taken apart
extern uint8_t pkstate;      // pkbit: mask of the last bit taken; pknybble: low nybble pending
extern uint8_t dynf;         // the character's dyn_f
extern int32_t repeatcount;  // extra copies of the current row asked for

int readpk();
int charpk(int code, rowroutine rowfn);
int pkbit();
int pknybble();
int32_t pkpacked();
void skpkspec();

}  // namespace tavrek
