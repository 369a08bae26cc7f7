// The resolution a font file says it is made for, held against the one it
// was looked for at: a file made for another printer is passed over, as if
// it were missing, and said so once.
#pragma once
#include <cstdint>
#include <string>

#include "base/platform.h"

namespace tavrek {

// The magnification number (5 x dots per inch) that an open PK, GF or PXL
// file gives for itself: from hppp of the PK preamble or the GF postamble,
// or the PXL trailer's magnification. 0 when the file is none of these or
// cannot be read that far (its reader then says what is wrong with it).
int32_t filemag(pfile* f);
// Whether the file `path`, open as f, looked for at magnification number
// `wanted`, is made for that size: within 2 % of it, and at least within
// one dot per inch. Otherwise a warning names the file and both
// resolutions (once per file in the run) and the answer is false.
bool rightresolution(pfile* f, const std::string& path, int32_t wanted);
// Forgets which files were reported: a new run.
void resetresolutionnotes();

}  // namespace tavrek
