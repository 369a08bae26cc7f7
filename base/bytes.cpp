// The big-endian byte readers (base/bytes.h).
#include "base/bytes.h"

namespace tavrek {

void readbytes(pfile* f, uint8_t* buf, int n) {
    for (int i = 0; i < n; ++i) buf[i] = (uint8_t)pgetc(f);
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
