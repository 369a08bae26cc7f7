// The paper of the document: the page size a "papersize=W,H" \special asks
// for (the last one in the file wins) and the turn a "landscape" \special
// asks for.  Both are learnt by the pre-scan and written once, before the
// first page, as a request to the device; the prolog then places TeX's
// reference point 1 inch from the top and left edges of whatever page the
// device has.
#pragma once
#include <cstdint>

namespace tavrek {

// Set by the pre-scan (paperscan), read by papersetup; cleared by resetpaper.
// It also sets the output's pagebottom (postscript/setchar.h) to a taller
// paper's height.
extern double paperw, paperh;  // page size asked for, in PostScript points; 0 = none
extern bool landscape;         // the page is turned a quarter to the left: the
                               // device is asked for paperh by paperw

void resetpaper();
// Pre-scan party: notes "papersize=" and "landscape".
void paperscan(const char* text);
// Writes the device request, when the document made one; called once per
// DVI file before the first page.
void papersetup();
// The page the device is asked for, in whole points, as papersetup asks for
// it: the document's paper, turned with landscape; letter (612 by 792)
// when the document names none.
void mediasize(int32_t& w, int32_t& h);
// The name of a paper of that size for the output's header ("Letter",
// "A4", ...), "Custom" for any other.
const char* medianame(int32_t w, int32_t h);
// True for the specials this file understands; they do nothing on the page.
bool paperspecial(const char* text);
// A TeX dimension such as "597.50787pt", "21cm" or "8.5 true in", in
// PostScript points; false when the text is not one.  `end` is set past it.
bool texdimen(const char* s, const char** end, double& bp);

}  // namespace tavrek
