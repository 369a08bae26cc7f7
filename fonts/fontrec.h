// Font and glyph records: one font_entry per DVI font definition, holding a
// char_entry record for each character code up to the highest its font file
// has; selection by number; the raster routine contract.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/platform.h"
#include "fonts/glyphkeep.h"

namespace tavrek {

struct font_entry;
struct vf_entry;

// A raster routine delivers a character's rows top to bottom through rowbuf,
// calling rowfn(code, r) for r = 0 .. rasterh-1; with a null rowfn it only
// reads through the character. 0 on success, -1 after a warning.
using rowroutine = void (*)(int16_t code, int16_t row);
using rasterroutine = int (*)(int code, rowroutine rowfn);

// The fields the per-character path reads come first, so that they lie in
// the record's first 16 bytes; a record takes 32 bytes, so that the
// record of a code is found by a shift. Only a record with a raster is
// ever downloaded (loaded), which that path relies on.
struct alignas(32) char_entry {
    int16_t rasterw;    // raster width in pixels; <= 0: no raster
    int16_t rasterh;    // raster height in pixels; <= 0: no raster
    int16_t xoff;       // columns from the leftmost column to the reference point
    int16_t pixwidth;   // horizontal escapement in whole pixels
    int32_t tfmwidth;   // width in DVI units
    uint8_t loaded;     // 1 once downloaded into the current PostScript font
    int16_t yoff;       // rows from the top row down to the reference point
    int32_t rasterpos;  // file position of the character's data, -1 when absent
    int32_t dx, dy;     // escapements in pixels * 2^16 (GF, PK)
};

// The longest area and name a DVI font definition can give (two one-byte
// lengths).
constexpr int FONTNAMECAP = 2 * 255;

// A fresh blank record: no raster (rasterpos -1), no width.
char_entry& blankchar();

// The character records of one font, entry c for code c: as many as the
// highest code of its font file needs, and none when no file was read, so
// that a definition takes memory in proportion to what its file holds. A
// code beyond them reads as a blank record; the readers make the records
// with newchar.
struct charlist {
    std::vector<char_entry> held;
    char_entry& operator[](int code) { return (unsigned)code < held.size() ? held[(unsigned)code] : blankchar(); }
    char_entry* begin() { return held.data(); }
    char_entry* end() { return held.data() + held.size(); }
};

struct font_entry {
    font_entry* next;                // next older record of fontchain
    rasterroutine rasterfn;          // chargf, charpk or charpxl
    pfile* fontfile;                 // this font's file while it is one of the open files
    int32_t fontnum;                 // DVI font number
    uint32_t checksum;               // DVI checksum
    uint32_t designsize;             // DVI design size
    uint32_t scaledsize;             // DVI scaled size
    uint32_t fontspace;              // scaledsize / 6: limit of small horizontal motions
    int32_t reqmag;                  // magnification number wanted
    int32_t actmag;                  // magnification number of the file read
    int32_t exactmag;                // a size beyond the steps, looked for first; 0: none
    uint32_t blanks;                 // characters set blank, the font having no file
    int16_t psfontnum;               // n of the PostScript font Fn; 0 before psfontdef
    uint8_t arealen;                 // area length of the DVI definition
    vf_entry* virt;                  // the packets of a virtual font, else null (fonts/vfread.h)
    char fontname[FONTNAMECAP + 1];  // area and name
    std::string filename;            // path of the opened file
    std::string foundpath;           // the name the system opened filename under: a re-open opens it directly
    std::string foundnote;           // the warning the search gave (another size, a substitute), given at a re-open
    glyphkeep kept;                  // glyph bitmaps kept in memory (fonts/glyphkeep.h)
    charlist chars;
};

extern font_entry* fontchain;  // newest record first; written by readfont, freefonts
extern font_entry* curfont;    // the current font, or null
// The newest record of fontchain for each DVI font number, so that a
// selection costs one look-up however many fonts there are; written with
// fontchain. The numbers TeX gives (0 up, in the order of definition) are
// looked up by index, any others in a map.
struct fonttable {
    static constexpr int32_t LOW = 1024;  // numbers below this go by index
    std::vector<font_entry*> low;         // entry k for number k, null where none
    std::unordered_map<int32_t, font_entry*> high;
    font_entry* find(int32_t k) const {
        if ((uint32_t)k < low.size()) return low[(size_t)k];
        if (k >= 0 && k < LOW) return nullptr;
        auto at = high.find(k);
        return at == high.end() ? nullptr : at->second;
    }
    void set(int32_t k, font_entry* f) {
        if (k >= 0 && k < LOW) {
            if (low.size() <= (size_t)k) low.resize((size_t)k + 1, nullptr);
            low[(size_t)k] = f;
        } else {
            high[k] = f;
        }
    }
    void clear() {
        low.clear();
        high.clear();
    }
};
extern fonttable fontbynum;
constexpr int ROWWORDS = 63;
extern uint32_t rowbuf[ROWWORDS];  // the raster row being delivered (2016 pixels)
extern int16_t rowwords;           // words of rowbuf the current character uses

int readfont(int32_t k);
// The record of `code` (0 to 255) in the current font, for a reader to
// fill: made, with blank records for the codes before it, when not yet held.
char_entry& newchar(int code);
// A record made from a font definition's fields, put at the head of
// fontchain and made curfont; reldfont then finds and reads its file.
// readfont also enters it in fontbynum; a virtual font's local fonts are
// not entered, so that the DVI file's font numbers never select them.
font_entry* newfont(int32_t k, uint32_t c, uint32_t s, uint32_t d, uint8_t arealen, const char* name);
int reldfont(font_entry* f);
// Makes the font of DVI number k curfont (fatal when there is none); the
// interpreter tells the output of the selection.
void setfntnm(int32_t k);
// Releases every record of fontchain (the end of a DVI file).
void freefonts();
// For the closing line of a DVI file: "N characters printed blank: name at
// mag M (n), ..." over the fonts, oldest first, that set characters without
// a glyph; empty when none did.
std::string blanknote();
// The raster readers' size check: a character wider than rowbuf can hold,
// or taller than that, is refused with a warning naming `who`, and false is
// returned. (No font at any legal magnification comes near the limit; a
// taller one could only come from a damaged file, and would turn a few bytes
// of run counts into megabytes of output each time it is set.)
bool fitsrowbuf(const char* who, int code, int16_t width, int16_t height);
// The readers' checksum warning: given when the file's and the DVI's
// checksums are both non-zero and differ. The font is used all the same.
void fontchecksum(const char* who, uint32_t cs);

}  // namespace tavrek
