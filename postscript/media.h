// The page the device is asked for: the paper the document names (in
// PostScript points) and its turn, as the output's header states them and
// its setup asks the device for them. The specials that name them are
// read by special/paper.h, which also clears them (resetpaper).
#pragma once
#include <cstdint>

namespace tavrek {

extern double paperw, paperh;  // page size asked for, in PostScript points; 0 = none
extern bool landscape;         // the page is turned a quarter to the left: the
                               // device is asked for paperh by paperw

// The page the device is asked for, in whole points, as papersetup asks for
// it: the document's paper, turned with landscape; letter (612 by 792)
// when the document names none.
void mediasize(int32_t& w, int32_t& h);
// The name of a paper of that size for the output's header ("Letter",
// "A4", ...), "Custom" for any other.
const char* medianame(int32_t w, int32_t h);

}  // namespace tavrek
