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
extern bool fontchanged;              // the font must be selected before the next string

// The one-pass path of a run of characters (quickrun) is taken where it
// applies while onepass is set (the default); cleared, every run goes
// through the general two passes. The two must write the same bytes: the
// tests clear it to compare them, and count in onepassruns the runs the
// one-pass path wrote.
extern bool onepass;
extern int64_t onepassruns;

void setchar(uint8_t code, bool advance);
void setstr(uint8_t code);
void drawrule(int32_t height, int32_t width, bool advance);
void psrule(int32_t x, int32_t y, int32_t w, int32_t ht);

}  // namespace tavrek
