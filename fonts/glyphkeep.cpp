// Kept glyph bitmaps.
#include "fonts/glyphkeep.h"

#include "fonts/fontrec.h"

namespace tavrek {

size_t keepcap = KEEPCAP;
size_t keptbytes = 0;

const unsigned char* keptrows(const font_entry* f, int code) {
    const glyphkeep& k = f->kept;
    if ((unsigned)code >= k.at.size() || k.at[(unsigned)code] == 0) return nullptr;
    return (const unsigned char*)k.rows.data() + (k.at[(unsigned)code] - 1);
}

bool keeprows(font_entry* f, int code, const unsigned char* rows, size_t n) {
    glyphkeep& k = f->kept;
    if ((unsigned)code > 255 || !keeproom(n) || keptrows(f, code)) return false;
    if (k.at.empty()) k.at.assign(256, 0);
    k.at[(unsigned)code] = (uint32_t)k.rows.size() + 1;
    k.rows.append((const char*)rows, n);
    keptbytes += n;
    return true;
}

void resetkept() { keptbytes = 0; }

}  // namespace tavrek
