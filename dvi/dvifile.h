// DVI file access: opening the DVI and output files of one DVI file's run,
// the names derived from the DVI name, and the big-endian byte readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrek {

extern pfile* dvistream;                     // the DVI file, "rb"
extern pfile* psstream;                      // the PostScript output, "wb"
extern std::string dvidir, dvibase, dviext;  // parts of the DVI name as written
extern std::string dviname, outname;
extern int16_t xoffpix, yoffpix;  // page offsets in pixels

// The DVI file of every name on the command line, as dviinit opens it;
// set by runmain before the first file, so that no output or log of the
// run is created over any of them.
extern std::vector<std::string> dvinames;

// The name dviinit opens for a DVI name as written: ".dvi" added when the
// last component has no extension.
std::string dvifilename(const char* name);
// Whether a file created under `name` would take the place of an input:
// the DVI file being read, the output, or a DVI file of the command line.
bool isinput(const std::string& name);
void dviinit(const char* name);
// The fatal message of a failed write of the output, raised by `who`: "who
// Output error -- disk storage probably full", or, for the standard output
// when the device is not full (the program reading a pipe has ended), "who
// Output error -- the standard output cannot be written: REASON".
[[noreturn]] void outputfailed(const char* who);
void dviterm();
// The end of a DVI file that could not be printed whole, the run going on
// with the next: its files are closed, its fonts freed, and its output is
// dropped, so that the file of the output's name stays as it was.
void abandonfile();
// Splits a DVI name into directory, base and extension.
void splitname(const std::string& name, std::string& dir, std::string& base, std::string& ext);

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
