// The document frame: header comments, the copied prolog and the output's own
// definitions, the start and end of every page, and the trailer with its table
// of page offsets.
#pragma once
#include <cstdint>
#include <vector>

namespace tavrek {

// Entry n for output page n (1, 2, ...; entry 0 unused), one for every page
// written; emptied by psprolog.
extern int32_t outpages;                 // pages sent to the output for the current DVI file
extern std::vector<int64_t> pageoffset;  // output byte offset of output page n
extern std::vector<int32_t> pagecount0;  // \count0 of output page n

void psprolog(int argc, char** argv);
void cppsfile();
// Definitions that put the prolog at the run's resolution (not at 300 dpi).
void psresolution();
const char* username(char* buf);
void beginpage();
void endpage();
void pstrailer();

}  // namespace tavrek
