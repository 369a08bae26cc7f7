// Files of PostScript figures as other programs write them: the PostScript
// section of a DOS EPS file (one with a binary preview beside it), the
// bounding box comments, and the output of a figure's bytes as a run of its
// own, counted in bytes and bracketed by %%BeginDocument / %%EndDocument.
//
// A DOS EPS file begins with a header of 30 bytes, numbers little-endian:
//   C5 D0 D3 C6  ps[4] pslength[4]  wmf[4] wmflength[4]  tiff[4] tifflength[4]
//   checksum[2]
// and holds its PostScript at offset ps, pslength bytes long; any other
// file is PostScript from its first byte to its last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/platform.h"

namespace tavrek {

constexpr long DOSHEADER = 30;  // bytes of a DOS EPS file's header

// The stretch of a figure file that holds its PostScript.
struct figspan {
    long from = 0;    // offset of its first byte
    long length = 0;  // bytes
};

// Writes a figure's bytes to the sink (a figure whole, or the body of an
// included file); ends them with a line end.
struct figsink;
using figbody = void (*)(pfile* f, const figspan& s, figsink& k);

// What the readers below learned of a file read from a kept copy
// (special/filekeep.h): kept with the copy and forgotten with it, so that
// the same unchanged file named again is not searched again. Each reader
// given the facts of the file it reads takes what they hold, or reads the
// file as it would and adds what it found.
struct keptrun {
    figbody body = nullptr;  // the run as figrun wrote it for this body,
    std::string name;        // name,
    bool lfends = false;     // and line ends:
    bool fits = true;        // whether it was written at all,
    std::string bytes;       // and its bytes, the "n FR" line to %%EndDocument
};
struct figfacts {
    int8_t section = 0;  // figsection: 0 not yet asked, 1 `span`, -1 false
    figspan span;
    int8_t boxfound = 0;  // figbox: 0 not yet asked, 1 `box`, -1 false
    double box[4] = {0, 0, 0, 0};
    std::vector<keptrun> runs;
    int64_t learned = 0;  // bytes of the runs, counted with the kept copies'
};

// The PostScript section of the open file; false for a DOS EPS header whose
// section does not lie within the file after the header (or is empty).
bool figsection(pfile* f, figspan& s, figfacts* known = nullptr);

// Searches the section for the box of the figure, llx lly urx ury in points:
// its %%HiResBoundingBox where it has one beside its %%BoundingBox, else the
// %%BoundingBox (each of them with its (atend) form, which sends the search
// to the last 1000 bytes). The numbers are PostScript numbers, integers or
// reals, of any size. False when there is no box, or its ury is -1.
bool figbox(pfile* f, const figspan& s, double box[4], figfacts* known = nullptr);

// Where the bytes of a figure go: the output, a string, or nowhere when
// only their number is wanted. At most `cap` bytes are written.
struct figsink {
    pfile* out = nullptr;         // the output,
    std::string* into = nullptr;  // or the string; both null: count only
    size_t count = 0;             // bytes passed so far
    size_t cap = SIZE_MAX;
};
void sinkwrite(figsink& k, const void* buf, size_t n);

// One line of a section, or its first `cap` bytes, into buf, as readpiece
// reads a file; `left` counts down the bytes of the section that are left.
size_t sectionpiece(pfile* f, char* buf, size_t cap, long& left);

// Writes "n FR" and then the n bytes: the %%BeginDocument line with the
// shown name, what `body` writes, and the %%EndDocument line. The body is
// read twice, first to count its bytes; a file that changed in between is
// cut or padded to the count. False when the count does not fit the
// interpreter's integers (the figure is not written). With the facts of a
// kept file, a run of the same body and name is written whole from them;
// the first is made in memory and kept there, when there is room
// (keptroom), then written.
bool figrun(pfile* f, const figspan& s, const char* name, figbody body, figfacts* known = nullptr);

// Copies the section whole, as PSfile= and psfile= figures are.
void wholefigure(pfile* f, const figspan& s, figsink& k);

}  // namespace tavrek
