// The page the device is asked for, and its name.
#include "postscript/media.h"

#include <cmath>

namespace tavrek {

// Rounds the requested paper to whole points, its sides swapped for landscape, so that medianame
// can compare the size exactly with its table.
double paperw, paperh;
bool landscape;

void mediasize(int32_t& w, int32_t& h) {
    w = 612;
    h = 792;
    // With no paper width set, landscape is ignored and letter stays upright.
    if (paperw <= 0) return;
    w = (int32_t)std::lround(landscape ? paperh : paperw);
    h = (int32_t)std::lround(landscape ? paperw : paperh);
}

const char* medianame(int32_t w, int32_t h) {
    static const struct {
        int32_t w, h;
        const char* name;
    } papers[] = {{612, 792, "Letter"}, {612, 1008, "Legal"}, {595, 842, "A4"},      {420, 595, "A5"},
                  {842, 1191, "A3"},    {499, 709, "B5"},     {792, 1224, "Tabloid"}};
    // Either orientation matches, without tolerance: 842 by 595 is A4, 596 by 842 is Custom.
    for (const auto& p : papers)
        if ((p.w == w && p.h == h) || (p.w == h && p.h == w)) return p.name;
    return "Custom";
}

}  // namespace tavrek
