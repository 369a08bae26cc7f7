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

void openfont(const char* name);
void releasebuf(pfile* f);
// End of a DVI file: close every open font file.
void closeopenfonts();
// Start of a DVI file: no entries, no current font file.
void resetopenfonts();

}  // namespace tavrek
