// Diagnostics: console and log records of warnings and fatal errors.
#include "base/diag.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/settings.h"

namespace tavrek {

std::string progname;
pfile* logstream = nullptr;
std::string logname;
int16_t errorflag = 0;
char msgbuf[MSGBUFSIZE];
int32_t texcounters[10];
std::vector<std::pair<long, long>> errorrecords;
std::string lostlog;
runhooks diagrun = {nullptr, nullptr, nullptr};
static bool logrefused = false;  // the log could not be created: it is not tried again

void resetdiag() {
    errorrecords.clear();
    lostlog.clear();
    logrefused = false;
}

// One record line of the log: `before`, the text, then `after`, each whole;
// the outside text of the record is shown as on the console.
static void logline(const char* before, const std::string& text, const char* after) {
    std::string shown = pshown(text.c_str(), true);
    pputs(before, logstream);
    pwritebytes(shown.data(), shown.size(), logstream);
    pputs(after, logstream);
}

// The log file is created by the first message that finds logging on and a
// log name known; it then collects every later message of the run. It is
// written as a new file beside its name and takes the name at the end of
// the run (finishrun): a link or a pipe under the name is replaced, never
// written through, and an interrupted run leaves an earlier log as it was.
static bool createlog(bool fatal) {
    if (logenabled && !logstream && !logname.empty() && !logrefused && lostlog.empty()) {
        // The log never takes the place of an input: a DVI file named like
        // its own log (x.err) would otherwise be overwritten by the first
        // warning. Such a log counts as one that cannot be opened.
        bool input = diagrun.isinput && diagrun.isinput(logname);
        logstream = input ? nullptr : pfnew(logname.c_str(), "w+", "Log file");
        tracedopen(logstream, logname.c_str(), "w+");
        if (logstream)
            conprintf("[Log file [%s] created]\r\n", shown(logname).c_str());
        else if (fatal)
            conprintf("Cannot open log file [%s]\r\n", shown(logname).c_str());
        logrefused = !logstream;
    }
    return logenabled && logstream && !logname.empty();
}

// What was kept of the files the error leaves unfinished: the output of
// the DVI file at hand, and a log that could not be completed.
static std::string keptnotes() {
    std::string notes = diagrun.outputnote ? diagrun.outputnote() : "";
    if (!lostlog.empty()) notes += (notes.empty() ? "" : "\r\n") + lostlog;
    return notes;
}

// The record of an error, in the log and on the console: "FATAL" for one
// that ends the run, "ERROR" for one that ends the DVI file at hand. The
// log's record is not echoed again at the end of the run.
static void errorrecord(const char* kind, const std::string& msg) {
    std::string notes = keptnotes();
    if (createlog(true)) {
        long start = ptell(logstream);
        pputs("\r\n", logstream);
        logline("", progname, "");
        logline(kind, msg, "\r\n");
        logline("Current TeX page counters: [", pagecounters(), "]\r\n");
        if (!notes.empty()) logline("\r\n", notes, "\r\n");
        errorrecords.push_back({start, ptell(logstream)});
    }
    conprintf("\r\n%s%s%s\r\n", progname.c_str(), kind, msg.c_str());
    conprintf("Current TeX page counters: [%s]\r\n\r\n", pagecounters());
    if (!notes.empty()) conprintf("%s\r\n", notes.c_str());
    errorflag = 1;
}

void fatalmsg(const char* message) {
    std::string msg(message);  // the message may live in msgbuf
    errorrecord(": FATAL--", msg);
    if (diagrun.finish) diagrun.finish();
    throw runend{1};
}

void fileerror(const char* message) {
    std::string msg(message);
    errorrecord(": ERROR--", msg);
    throw fileend{};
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
        snprintf(msgbuf, sizeof msgbuf, "Cannot open log file [%s]", shown(logname).c_str());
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
    if ((debugcode & 8) && f) conprintf("%%Open [%s] mode [%s]--[OK]\r\n", shown(name).c_str(), mode);
    if ((debugcode & 16) && !f) conprintf("%%Open [%s] mode [%s]--[FAILED]\r\n", shown(name).c_str(), mode);
}

}  // namespace tavrek
