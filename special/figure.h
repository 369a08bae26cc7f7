// Figures: a whole PostScript (EPS) file placed at the current point,
//   PSfile="name" llx= lly= urx= ury= rwi= rhi= [clip]
//   psfile=name hoffset= voffset= hscale= vscale= angle= hsize= vsize=
//          llx= lly= urx= ury= rwi= rhi= [clip]
// The figure's own space is points with y up. With a box (llx ... ury) its
// lower left corner lands on the current point, and rwi / rhi (tenths of a
// point) give the width and height it is scaled to (one of them alone keeps
// the aspect); without one the figure's origin lands there. hscale / vscale
// (percent) and angle (degrees, counterclockwise) turn and scale it about
// that point, hoffset / voffset (points) then move it. clip cuts it to its
// box; hsize / vsize cut it to that size from its origin. Its showpage does
// nothing, and its errors, stray dictionaries and operands stay inside it.
#pragma once

namespace tavrek {

// Handles a figure \special; false for any other text.
bool figure(const char* text);

}  // namespace tavrek
