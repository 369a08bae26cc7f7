// The DVI command reader's operations that are not inline (dvi/command.h).
#include "dvi/command.h"

#include <cstdio>

namespace tavrek {

void skipfontdef(pfile* f) {
    pseek(f, 12, SEEK_CUR);
    uint32_t a = readuint(f, 1) & 0xFF;
    uint32_t l = readuint(f, 1) & 0xFF;
    pseek(f, (long)(a + l), SEEK_CUR);
}

uint32_t peeklimit(pfile* f, uint32_t k, char* text, int (*speciallimit)(const char* start, size_t n)) {
    uint32_t head = k < 16 ? k : 16;
    long start = ptell(f);
    readbytes(f, (uint8_t*)text, (int)head);
    pseek(f, start, SEEK_SET);
    return (uint32_t)speciallimit(text, head);
}

void readspecial(pfile* f, uint32_t k, uint32_t limit, char* text) {
    uint32_t keep = k < limit ? k : limit;
    readbytes(f, (uint8_t*)text, (int)keep);
    text[keep] = '\0';
    if (k > keep) pseek(f, (long)(k - keep), SEEK_CUR);
}

}  // namespace tavrek
