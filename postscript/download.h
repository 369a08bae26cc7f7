// Font and glyph download: each font read becomes a PostScript bitmap font,
// and each glyph goes into it, as hexadecimal rows, on first use.
#pragma once
#include <cstdint>

namespace tavrek {

struct font_entry;

extern int16_t psfontseq;  // PostScript fonts defined in the current output file
extern int16_t lastfont;   // psfontnum of the font the last glyph went into

void psfontdef();
const char* psfontname(const font_entry* f);
void loadchar(uint8_t code);
void hexrow(int16_t code, int16_t row);

}  // namespace tavrek
