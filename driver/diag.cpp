// Diagnostics: console and log records of warnings and fatal errors.
#include "driver/diag.h"

#include <cstdio>

#include "driver/run.h"
#include "driver/settings.h"
#include "dvi/dvifile.h"

namespace tavrek {

pfile* logstream = nullptr;
std::string logname;
int16_t errorflag = 0;
char msgbuf[MSGBUFSIZE];
int32_t texcounters[10];

// One record line of the log: `before`, the text, then `after`, each whole;
// the outside text of the record is shown as on the console.
static void logline(const char* before, const std::string& text, const char* after) {
    std::string shown = pshown(text.c_str(), true);
    pputs(before, logstream);
    pwritebytes(shown.data(), shown.size(), logstream);
    pputs(after, logstream);
}

// The log file is created by the first message that finds logging on and a
// log name known; it then collects every later message of the run.
static bool createlog(bool fatal) {
    if (logenabled && !logstream && !logname.empty()) {
        // The log never takes the place of an input: a DVI file named like
        // its own log (x.err) would otherwise be overwritten by the first
        // warning. Such a log counts as one that cannot be opened.
        logstream = isinput(logname) ? nullptr : pfopen(logname.c_str(), "w+");
        tracedopen(logstream, logname.c_str(), "w+");
        if (logstream)
            conprintf("[Log file [%s] created]\r\n", logname.c_str());
        else if (fatal)
            conprintf("Cannot open log file [%s]\r\n", logname.c_str());
    }
    return logenabled && logstream && !logname.empty();
}

void fatalmsg(const char* message) {
    std::string msg(message);  // the message may live in msgbuf
    if (createlog(true)) {
        pputs("\r\n", logstream);
        logline("", progname, "");
        logline(": FATAL--", msg, "\r\n");
        logline("Current TeX page counters: [", pagecounters(), "]\r\n");
    }
    conprintf("\r\n%s: FATAL--%s\r\n", progname.c_str(), msg.c_str());
    conprintf("Current TeX page counters: [%s]\r\n\r\n", pagecounters());
    errorflag = 1;
    finishrun();
}

void warnmsg(const char* message) {
    std::string msg(message);
    if (createlog(false)) {
        pputs("\r\n", logstream);
        logline("", msg, "\r\n");
        logline("Current TeX page counters: [", pagecounters(), "]\r\n");
        // A warning that did not reach the log is lost as a page of output
        // would be.
        if (pflush(logstream) != 0 || pfailed(logstream))
            fatalmsg("warnmsg():  Output error -- disk storage probably full");
    }
    if (logenabled && !logname.empty() && !logstream) {
        snprintf(msgbuf, sizeof msgbuf, "Cannot open log file [%s]", logname.c_str());
        fatalmsg(msgbuf);
    }
    conprintf("\r\n%s\r\n", msg.c_str());
    if (!logname.empty()) conprintf("Current TeX page counters: [%s]\r\n", pagecounters());
}

const char* pagecounters() {
    static char buf[10 * 13];
    int n = 0;
    for (int k = 9; k >= 1; --k)
        if (texcounters[k] != 0) {
            n = k;
            break;
        }
    int len = 0;
    for (int k = 0; k <= n; ++k)
        len += snprintf(buf + len, sizeof buf - len, "%ld%s", (long)texcounters[k], k < n ? "." : "");
    return buf;
}

void tracedopen(pfile* f, const char* name, const char* mode) {
    if ((debugcode & 8) && f) conprintf("%%Open [%s] mode [%s]--[OK]\r\n", name, mode);
    if ((debugcode & 16) && !f) conprintf("%%Open [%s] mode [%s]--[FAILED]\r\n", name, mode);
}

}  // namespace tavrek
