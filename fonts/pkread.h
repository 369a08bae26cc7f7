// The PK reader: the preamble and character packets when a font is loaded,
// and the run-length decoder that delivers a glyph's rows when it is needed.
#pragma once
#include <cstdint>

#include "fonts/fontrec.h"

namespace tavrek {

// PK command bytes outside character packets, and the format's ID byte.
// A table in the layout of the format's own listing.
// clang-format off
enum pkop : unsigned {
    PK_XXX1 = 240, PK_XXX4 = 243, PK_YYY = 244, PK_POST = 245, PK_NO_OP = 246, PK_PRE = 247,
};
// clang-format on
constexpr unsigned PK_ID = 89;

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
