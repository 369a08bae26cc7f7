// Warnings, fatal errors and the log file: every message of the program
// passes through here, with the TeX page counters of the page at hand.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tavrek {

extern pfile* logstream;     // the log file, "w+"; null until the first message
extern std::string logname;  // set by dviinit; empty until the first DVI file
extern int16_t errorflag;    // 1 after a fatal error: the run's exit code
// The shared buffer callers format messages into: room for four path names
// of the longest kind and the text around them.
constexpr int MSGBUFSIZE = 4 * (PATHCAP + 1) + 1024;
extern char msgbuf[MSGBUFSIZE];
extern int32_t texcounters[10];  // \count0..\count9 of the current page (interp)

[[noreturn]] void fatalmsg(const char* message);
void warnmsg(const char* message);
const char* pagecounters();
// Called right after every file open, with what the open returned.
void tracedopen(pfile* f, const char* name, const char* mode);

}  // namespace tavrek
