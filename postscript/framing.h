// The document frame: header comments, the copied prolog and the output's own
// definitions, the start and end of every page, and the trailer with its table
// of page offsets.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int MAXOUTPAGE = 999;
extern int32_t pageoffset[MAXOUTPAGE + 1];  // output byte offset of output page n
extern int32_t pagecount0[MAXOUTPAGE + 1];  // \count0 of output page n

void psprolog(int argc, char** argv);
void cppsfile();
const char* username(char* buf);
void beginpage();
void endpage();
void pstrailer();

}  // namespace tavrek
