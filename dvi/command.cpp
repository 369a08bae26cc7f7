// The DVI command reader's operations that are not inline (dvi/command.h).
#include "dvi/command.h"

#include <cstdio>
#include <cstring>

namespace tavrek {

void skipfontdef(pfile* f) {
    pseek(f, 12, SEEK_CUR);
    uint32_t a = readuint(f, 1) & 0xFF;
    uint32_t l = readuint(f, 1) & 0xFF;
    pseek(f, (long)(a + l), SEEK_CUR);
}

// The head comes straight from the window, which is first made to hold
// it: a seek back after reading it could otherwise land before a window
// just filled and read the stretch again. Only a head that runs into the
// end of the file is read by the byte readers, for their end-of-file value.
uint32_t peeklimit(pfile* f, uint32_t k, char* text, int (*speciallimit)(const char* start, size_t n)) {
    uint32_t head = k < 16 ? k : 16;
    const unsigned char* at;
    if (pahead(f, (long)head) >= (long)head && pwindowed(f, &at) >= (long)head) {
        memcpy(text, at, head);
    } else {
        long start = ptell(f);
        readbytes(f, (uint8_t*)text, (int)head);
        pseek(f, start, SEEK_SET);
    }
    return (uint32_t)speciallimit(text, head);
}

void readspecial(pfile* f, uint32_t k, uint32_t limit, char* text) {
    uint32_t keep = k < limit ? k : limit;
    // A block at a time; bytes past the end of the file read as 255, as
    // the byte readers give them.
    size_t got = preadbytes(text, keep, f);
    if (got < keep) memset(text + got, 0xFF, keep - got);
    text[keep] = '\0';
    if (k > keep) pseek(f, (long)(k - keep), SEEK_CUR);
}

}  // namespace tavrek
