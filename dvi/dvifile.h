// DVI file access: opening the DVI and output files of one DVI file's run,
// the names derived from the DVI name. The byte readers are base/bytes.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/platform.h"

namespace tavrek {

extern pfile* dvistream;                     // the DVI file, "rb"
extern pfile* psstream;                      // the PostScript output, "wb"
extern std::string dvidir, dvibase, dviext;  // parts of the DVI name as written
extern std::string dviname, outname;
extern int32_t xoffpix, yoffpix;  // page offsets in pixels
extern int64_t dvifetched;        // bytes read from the last DVI file closed, for the tests of how often it is read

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
// The input part of dviinit: the DVI name's parts and dviname, the
// substitution file beside it when none is set, and dvistream opened
// (fatal when it cannot be).
void openinput(const char* name);
// The preamble: PRE and DVI format 2, else fatal.
void readpre();
// The fatal message of a failed write of the output, raised by `who`: "who
// Output error -- disk storage probably full", or, for the standard output
// when the device is not full (the program reading a pipe has ended), "who
// Output error -- the standard output cannot be written: REASON".
[[noreturn]] void outputfailed(const char* who);
// The end of a DVI file: the output checked, put in place under its name,
// and closed with the DVI file; `blanks` is the note of characters printed
// blank for the closing " [OK]" (the run has closed and freed the fonts).
void dviterm(const std::string& blanks);
// The end of a DVI file that could not be printed whole, the run going on
// with the next: its files are closed and its output is dropped, so that
// the file of the output's name stays as it was.
void abandonfile();
// Splits a DVI name into directory, base and extension.
void splitname(const std::string& name, std::string& dir, std::string& base, std::string& ext);

}  // namespace tavrek
