// Warnings, fatal errors and the log file: every message of the program
// passes through here, with the TeX page counters of the page at hand.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"

namespace tavrek {

extern std::string progname;  // the first command-line word, unchanged (set by runmain)
extern pfile* logstream;      // the log file, "w+"; null until the first message
extern std::string logname;   // set by dviinit; empty until the first DVI file
extern int16_t errorflag;     // 1 after a fatal error: the run's exit code
// The shared buffer callers format messages into: room for four path names
// of the longest kind and the text around them.
constexpr int MSGBUFSIZE = 4 * (PATHCAP + 1) + 1024;
extern char msgbuf[MSGBUFSIZE];
extern int32_t texcounters[10];  // \count0..\count9 of the current page (interp)

// The log's records of fatal errors and file errors, as [start, end) of
// their bytes: the echo of the log at the end of a failed run leaves them
// out, since the console has just shown them.
extern std::vector<std::pair<long, long>> errorrecords;
// The note of a log that could not be completed at the end of the run.
extern std::string lostlog;

// Thrown by fileerror: the DVI file at hand is given up, and the run goes
// on with the next (runmain catches it).
struct fileend {};
// The end of a run, thrown by quitrun (driver/run.h) and by a fatal error
// and caught by runmain, so that a test or a fuzz harness can run many
// translations in one process.
struct runend {
    int code;
};

// What the messages need to know of the run, given by the run at its start
// (driver/run.h resetrun): whether a name is one of its input files (the
// log never takes the place of one), the note of what was kept of an
// output a fatal error leaves unfinished, and the end of the run after a
// fatal error's record (it does not return). Where one is not given, a
// name is no input, there is no note, and a fatal error throws runend{1}.
struct runhooks {
    bool (*isinput)(const std::string& name);
    std::string (*outputnote)();
    void (*finish)();
};
extern runhooks diagrun;

[[noreturn]] void fatalmsg(const char* message);
// An error that ends the DVI file at hand but not the run: reported like a
// fatal error (with "ERROR--" in place of "FATAL--"), the file's output is
// dropped, and the run's exit code becomes 1.
[[noreturn]] void fileerror(const char* message);
// Forgets the records of the run before.
void resetdiag();
void warnmsg(const char* message);
const char* pagecounters();
// Called right after every file open, with what the open returned.
void tracedopen(pfile* f, const char* name, const char* mode);

}  // namespace tavrek
