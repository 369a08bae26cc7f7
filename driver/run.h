// Program entry and the run over the DVI files: start-up, the per-file
// sequence, the page walk, and the end of a run (finishrun, quitrun).
#pragma once
#include <cstdint>
#include <string>

#include "base/diag.h"

namespace tavrek {

// The whole program: returns the process exit code.
int runmain(int argc, char** argv);
void dvifile(int argc, char** argv, const char* name);
void rankformats();
// The fonts of a DVI file: startfonts before its postamble is read (no
// records, no font file open, the substitution file's reports afresh),
// endfonts at its end (the font files closed, the records freed); endfonts
// returns the note of the characters printed blank.
void startfonts();
std::string endfonts();
[[noreturn]] void finishrun();
// The log on the console after a failed run (finishrun).
void echolog();
// Ends a run by unwinding to runmain with runend{code} (base/diag.h).
[[noreturn]] void quitrun(int16_t code);
// Puts every piece of run-wide state back to its state at process start,
// closing and freeing whatever an earlier (possibly aborted) run left open,
// and gives the messages the run's hooks (diagrun).
void resetrun();

}  // namespace tavrek
