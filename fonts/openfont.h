// Open font files: at most 12 at a time, the least used one closed when a
// thirteenth is needed, each optionally read whole into memory.
#pragma once
#include <cstdint>

#include "base/platform.h"

namespace tavrek {

struct font_entry;

constexpr int MAXOPEN = 12;
struct openfile {
    pfile* stream;
    int16_t usecount;
};
extern openfile openfonts[MAXOPEN];
extern int nopenfonts;           // entries of openfonts in use
extern pfile* fontstream;        // the current font's file, or null
extern font_entry* streamowner;  // the font whose file fontstream is

// Makes curfont's file fontstream. The first time the file is searched for;
// the name it opened under is kept with the font, so that after the file
// was closed for another it is opened again by that name alone.
void openfont(const char* name);
// A warning of the search that names the file standing in for the font
// (another size, a substitute): given, and kept with the font to be given
// again whenever its file is opened again.
void foundnote(const char* message);
void releasebuf(pfile* f);
// End of a DVI file: close every open font file.
void closeopenfonts();
// Start of a DVI file: no entries, no current font file.
void resetopenfonts();

}  // namespace tavrek
