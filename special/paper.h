// The paper of the document: the page size a "papersize=W,H" \special asks
// for (the last one in the file wins) and the turn a "landscape" \special
// asks for.  Both are learnt by the pre-scan and written once, before the
// first page, as a request to the device; the prolog then places TeX's
// reference point 1 inch from the top and left edges of whatever page the
// device has.
#pragma once
#include <cstdint>

#include "postscript/media.h"

namespace tavrek {

// paperw, paperh and landscape (postscript/media.h) are set by the
// pre-scan (paperscan), read by papersetup and the output's header, and
// cleared by resetpaper. paperscan also sets the output's pagebottom
// (postscript/setchar.h) to a taller paper's height.
void resetpaper();
// Pre-scan party: notes "papersize=" and "landscape".
void paperscan(const char* text);
// Writes the device request, when the document made one; called once per
// DVI file before the first page.
void papersetup();
// True for the specials this file understands; they do nothing on the page.
bool paperspecial(const char* text);
// A TeX dimension such as "597.50787pt", "21cm" or "8.5 true in", in
// PostScript points; false when the text is not one.  `end` is set past it.
bool texdimen(const char* s, const char** end, double& bp);

}  // namespace tavrek
