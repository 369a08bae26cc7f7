// Characters, strings and rules: the glyphs a page uses are downloaded on
// first use, the text goes into the page's text block as strings, and rules
// go straight to the file as boxes.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int MAXRUN = 57;  // characters in one string

// The lowest vv of the page: 3300 (11 inches), or the height of a taller
// paper a "papersize=" special asks for (written by special/paper).
extern int32_t pagebottom;

extern int32_t lasty;                 // y of the last S string of the text block
extern int32_t lastrulew, lastruleh;  // size of the last B box of the page
// Set when the font must be selected in the text before the next string;
// the output's own state, set through fontselected.
extern bool fontchanged;

// The one-pass path of a run of characters (postscript/textline.h) is taken where it
// applies while onepass is set (the default); cleared, every run goes
// through the general two passes. The two must write the same bytes: the
// tests clear it to compare them, and count in onepassruns the runs the
// one-pass path wrote.
extern bool onepass;
extern int64_t onepassruns;

// The font selection the output writes into the text: curfont has been
// selected (by the DVI file, a virtual font's packet, or because PostScript
// code may have changed the printer's font), and is selected in the text
// before the next string.
void fontselected();

// Character code of curfont, a font of glyphs, at (hh, vv); when advance is
// set, h and hh move past it.
void setchar(uint8_t code, bool advance);
// A run of n characters of curfont (1 to MAXRUN), a font of glyphs, set
// from (hh, vv) as one string where they can be shown; h and hh move past
// the whole run. The interpreter gathers the run: the set_char commands of
// a page, or consecutive characters of virtual-font packets.
void setrun(const uint8_t* codes, int n);
// The trace of a character with debug bit 128, for setchar and for the
// interpreter, which sets the characters of a virtual font.
void tracesetchar(uint8_t code);
void drawrule(int32_t height, int32_t width, bool advance);
void psrule(int32_t x, int32_t y, int32_t w, int32_t ht);

}  // namespace tavrek
