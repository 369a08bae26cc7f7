// The one set of big-endian byte readers, shared by the DVI, PK, GF, PXL and
// VF readers, and the saturating conversion of a double to 32 bits.
#pragma once
#include <cstdint>

#include "base/platform.h"

namespace tavrek {

// Raw bytes and big-endian numbers of 1 to 4 bytes. A byte beyond the end of
// the file reads as -1 and is combined like any byte, so all bits end up set.
void readbytes(pfile* f, uint8_t* buf, int n);
uint32_t readuint(pfile* f, int n);
int32_t readsint(pfile* f, int n);

// A double truncated toward zero into 32 bits. Values outside the range
// (only from absurd files or switches) saturate instead of being undefined.
inline int32_t trunc32(double d) {
    // Inside the open interval the cast truncates into the range; a NaN
    // fails both tests.
    if (d > -2147483649.0 && d < 2147483648.0) return (int32_t)d;
    if (!(d == d)) return 0;
    return d > 0 ? INT32_MAX : INT32_MIN;
}

}  // namespace tavrek
