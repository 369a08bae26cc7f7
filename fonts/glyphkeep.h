// Glyph bitmaps kept in memory once read from their font file, so that a
// glyph sent again (on every page with -v, at every setting of a one-time
// bitmap) is written from memory: no re-open, seek or decoding of the file.
// A glyph's rows are kept as they were sent, (rasterw + 7) / 8 bytes a row
// with the leftmost pixel in the most significant bit, top row first. All
// fonts of a DVI file together keep at most keepcap bytes of rows (and of
// the texts below); a glyph beyond that is read from its file each time, as
// it would be without them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrek {

struct font_entry;

// The text of a kept glyph's definition as the output wrote it, starting
// at one column of a line, and the column it ended at: the same glyph
// begun at that column is written the same way again (postscript/download).
struct senttext {
    std::string text;
    int16_t endcol;
};

// The kept glyphs of one font (a field of its font_entry, released with it).
struct glyphkeep {
    std::string rows;          // the kept glyphs' rows, one glyph after another
    std::vector<uint32_t> at;  // entry c: 1 + where code c's rows begin; 0: not kept (empty until one is)
    std::vector<std::vector<senttext>>
        sent;  // entry c: code c's texts, entry k the one begun at column k (empty: none)
};

constexpr size_t KEEPCAP = 8u << 20;
extern size_t keepcap;    // the bound, KEEPCAP (a test lowers it)
extern size_t keptbytes;  // bytes of rows kept by the fonts of the DVI file

// The kept rows of f's glyph `code`, or null when it is not kept.
const unsigned char* keptrows(const font_entry* f, int code);
// Whether n more bytes of rows fit the bound.
inline bool keeproom(size_t n) { return keptbytes + n <= keepcap; }
// Keeps n bytes of rows as f's glyph `code`; false, keeping nothing, when
// they do not fit the bound or the code is already kept.
bool keeprows(font_entry* f, int code, const unsigned char* rows, size_t n);
// The text f's glyph `code` was written as from column `col`, or null.
const senttext* keptsent(const font_entry* f, int code, int col);
// Keeps that text (within the same bound as the rows); false when it does
// not fit.
bool keepsent(font_entry* f, int code, int col, senttext t);
// A new DVI file: its fonts have kept nothing yet.
void resetkept();

}  // namespace tavrek
