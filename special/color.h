// Colour: the colour stack of the "color push COLOUR", "color pop" and
// "color COLOUR" \specials, and the page background of "background COLOUR".
// The pre-scan follows the stack through all pages in DVI order and keeps
// the stack each page starts with and each page's background (where they
// change, special/colorkeep.h), so that
// every page prints in the right colours whatever order, selection and
// copies the pages are printed in.  On the page, a change of colour sets
// the colour in the output; whatever is painted after it (characters of
// any kind, rules, oversize glyphs, included files) is painted in it.
//
//   COLOUR:  rgb R G B | cmyk C M Y K | gray G | hsb H S B | NAME | "CODE
// with numbers from 0 to 1, NAME one of the 68 names of the usual
// named-colour table (Black, Red, ForestGreen, ...), and CODE PostScript
// that sets the colour itself (xcolor's page colour "none" is one).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavrek {

enum colormodel : uint8_t { NOCOLOR, GRAY, RGB, CMYK, HSB, PSCODE };

struct color {
    colormodel model = GRAY;
    double v[4] = {0, 0, 0, 0};  // the model's values, each 0 to 1
    std::string code;            // PSCODE: PostScript that sets the colour
};

constexpr int COLORSTACK = 255;  // deepest colour stack

// The live stack, bottom first; never empty, its top is the current colour.
// The pre-scan runs it through the pages, and each page restarts it from
// the stack it starts with.
extern std::vector<color> colorstack;
extern bool colorused;  // the DVI file has colour specials: only then are colours set
extern color pscolor;   // the colour the output paints in at this point of the page
// The stack and background each page starts with are kept by the pre-scan
// where they change (special/colorkeep.h).

void resetcolor();
// Pre-scan parties.
void colorpage(int32_t p);
void colorscan(const char* text);
// The start of page p (0-based): the page's stack, background and colour.
void colorstart(int32_t p);
// A colour \special on the page: true when the text is one (done or
// reported), false when it is no colour special.
bool colorspecial(const char* text);
// Reads COLOUR; false when it is no colour.
bool parsecolor(const char* given, color& c);
bool samecolor(const color& a, const color& b);

}  // namespace tavrek
