// \special commands that place a PostScript file on the page: "overlay "
// relative to the page's lower-left corner, "include "/"insert " at the
// current position by the file's bounding box.
#pragma once

namespace tavrek {

constexpr int BBOXLINE = 4095;  // longest line the bounding-box search reads

void special(const char* text);

}  // namespace tavrek
