// The big-endian byte readers (base/bytes.h).
#include "base/bytes.h"

#include <cstring>

namespace tavrek {

void readbytes(pfile* f, uint8_t* buf, int n) {
    // What the window holds is copied from it at once (a \special's text,
    // many kilobytes at a time); past its end pgetc refills it, or gives
    // the end of the file, whose bytes are read as 0xFF.
    int i = 0;
    while (i < n) {
        const unsigned char* at;
        const long avail = pwindowed(f, &at);
        if (avail <= 0) {
            buf[i++] = (uint8_t)pgetc(f);
            continue;
        }
        const int k = n - i < avail ? n - i : (int)avail;
        memcpy(buf + i, at, (size_t)k);
        pskip(f, k);
        i += k;
    }
}

uint32_t readuint(pfile* f, int n) {
    uint32_t v = 0;
    // With all n bytes in the window no end of file can be met among them,
    // and they are taken from it straight.
    const unsigned char* at;
    if (pwindowed(f, &at) >= n) {
        for (int i = 0; i < n; ++i) v = (v << 8) | at[i];
        pskip(f, n);
        return v;
    }
    for (int i = 0; i < n; ++i) v = (v << 8) | (uint32_t)pgetc(f);
    return v;
}

int32_t readsint(pfile* f, int n) {
    uint32_t v = readuint(f, n);
    if (n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
    return (int32_t)v;
}

}  // namespace tavrek
