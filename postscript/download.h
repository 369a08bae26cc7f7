// Font and glyph download: each font read becomes a PostScript bitmap font,
// and each glyph goes into it, as hexadecimal rows, on first use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace tavrek {

struct font_entry;
struct senttext;

extern int16_t psfontseq;  // PostScript fonts defined in the current output file
extern int16_t lastfont;   // psfontnum of the font the last glyph went into
// The names of the PostScript fonts defined in the current output file,
// each with the next number to try for a name that clashes with it;
// cleared by psprolog (and resetrun).
extern std::unordered_map<std::string, int> psfontnames;

// The PostScript font of every font read from a bitmap file and not yet
// defined, in the order the fonts were read: its number, "/name NF" and
// its "/Fn" selector. The font readers return glyphs and write nothing;
// the run calls this once the postamble's fonts (and the local fonts of its
// virtual fonts) are read, so that the definitions stand where the fonts
// were read.
void definefonts();
// The PostScript font of f: a font number beyond 32767 is fatal.
void psfontdef(font_entry* f);
// The name rule: the font's area and name with every character other than
// a letter or digit as "_", then "_" and the magnification of the file read.
// Different records can give the same name; psfontdef makes each unique.
const char* psfontname(const font_entry* f);
void loadchar(uint8_t code);
// What loadchar would now write of the current font's glyph `code` at
// column col with no string or comment open, when that is a text it keeps
// (the font's file current, no write failed): the text and the column it
// ends at; null otherwise. Writing the text stands for the call.
const senttext* sentglyph(uint8_t code, int col);
// x as snprintf(buf, cap, "%.7f", x) writes it (the advance of a glyph),
// without the general formatter.
void fixed7(char* buf, size_t cap, double x);
constexpr long STRINGMAX = 65535;  // bytes of a PostScript string
void hexrow(int16_t code, int16_t row);

}  // namespace tavrek
