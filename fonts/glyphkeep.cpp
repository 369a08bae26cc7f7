// Kept glyph bitmaps.
#include "fonts/glyphkeep.h"

#include "fonts/fontrec.h"

namespace tavrek {

// Rows and written texts are stored in each font but charged to one shared count, keptbytes. Both
// keep functions check it through keeproom before storing and raise it afterwards; a lookup of
// anything refused gives null.
size_t keepcap = KEEPCAP;
size_t keptbytes = 0;

// The pointer holds only until the next keeprows on this font, whose append may move the rows.
const unsigned char* keptrows(const font_entry* f, int code) {
    const glyphkeep& k = f->kept;
    if ((unsigned)code >= k.at.size() || k.at[(unsigned)code] == 0) return nullptr;
    return (const unsigned char*)k.rows.data() + (k.at[(unsigned)code] - 1);
}

bool keeprows(font_entry* f, int code, const unsigned char* rows, size_t n) {
    glyphkeep& k = f->kept;
    if ((unsigned)code > 255 || !keeproom(n) || keptrows(f, code)) return false;
    if (k.at.empty()) k.at.assign(256, 0);
    // With 40 bytes held the entry is 41, which keptrows turns back into offset 40.
    k.at[(unsigned)code] = (uint32_t)k.rows.size() + 1;
    k.rows.append((const char*)rows, n);
    keptbytes += n;
    return true;
}

const senttext* keptsent(const font_entry* f, int code, int col) {
    const auto& sent = f->kept.sent;
    if ((unsigned)code >= sent.size()) return nullptr;
    const auto& bycol = sent[(unsigned)code];
    if ((unsigned)col >= bycol.size() || bycol[(unsigned)col].text.empty()) return nullptr;
    return &bycol[(unsigned)col];
}

bool keepsent(font_entry* f, int code, int col, senttext t) {
    // Each text also costs its entry, taken as 64 bytes.
    size_t n = t.text.size() + 64;
    if ((unsigned)code > 255 || col < 0 || col > INT16_MAX || t.text.empty() || !keeproom(n) || keptsent(f, code, col))
        return false;
    auto& sent = f->kept.sent;
    if (sent.empty()) sent.resize(256);
    auto& bycol = sent[(unsigned)code];
    // Column 5 needs six entries; blank ones read as not kept, hence the refusal of empty texts.
    if ((unsigned)col >= bycol.size()) bycol.resize((size_t)col + 1);
    bycol[(unsigned)col] = std::move(t);
    keptbytes += n;
    return true;
}

// Only the count restarts; rows and texts stay with their font entries.
void resetkept() { keptbytes = 0; }

}  // namespace tavrek
