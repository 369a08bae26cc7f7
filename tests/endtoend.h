// Helpers shared by the end-to-end tests of run control, DVI access and the
// page interpreter: the environment that finds the prolog and the fixture
// fonts, the exact console lines the program writes, and small DVI files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "support/dvibuild.h"
#include "support/runtavrek.h"
#include "support/text.h"

namespace tavrek::test {

// The program's name as the tests invoke it: fatal messages print it.
inline const std::string prog = TAVREK_BIN;

// Prolog from share/, fonts from the fixtures (300/, 329/, 360/).
inline std::map<std::string, std::string> fontenv() {
    return {{"TEXINPUTS", TAVREK_SOURCE_DIR "/share/"},
            {"TEXFONTS", TAVREK_FIXTURES "/fonts/"},
            {"SOURCE_DATE_EPOCH", "0"}};
}

inline const std::string banner =
    "[TeX82 DVI Translator Version 2.10b]\r\n[PostScript [Apple LaserWriter laser printer]]\r\n";

inline std::string usage() {
    return banner + "Usage: " + prog +
           " {-a} {-b} {-c#} {-d#} {-eENVNAME=value} {-ffontsubfile} {-l} {-m#} {-o#:#:#} {-o#:#} "
           "{-o#} {-p} {-r} {-v} {-x#{units}} {-y#{units}} {-z} dvifile(s)\r\n"
           "For documentation on this program, try the operating command(s):\r\n"
           "type d:\\tex\\dvi.hlp\r\n\r\n";
}

// The console lines of a fatal error, and its record in the log.
inline std::string fatalconsole(const std::string& msg, const std::string& counters) {
    return "\r\n" + prog + ": FATAL--" + msg + "\r\nCurrent TeX page counters: [" + counters + "]\r\n\r\n";
}
inline std::string fatalrecord(const std::string& msg, const std::string& counters) {
    return "\r\n" + prog + ": FATAL--" + msg + "\r\nCurrent TeX page counters: [" + counters + "]\r\n";
}
// The note of a fatal error or a file error that leaves the output `out`
// unfinished: nothing stood under its name, or an earlier file that is kept.
inline std::string notwritten(const std::string& out) {
    return "[Output file [" + out + "] not completed and not written]";
}
inline std::string keptas(const std::string& out) {
    return "[Output file [" + out + "] not completed: the earlier " + out + " is kept as it was]";
}
// A fatal error with its note: the console lines and the log record.
inline std::string fatalconsole(const std::string& msg, const std::string& counters, const std::string& note) {
    return fatalconsole(msg, counters) + note + "\r\n";
}
inline std::string fatalrecord(const std::string& msg, const std::string& counters, const std::string& note) {
    return fatalrecord(msg, counters) + "\r\n" + note + "\r\n";
}
inline const std::string badend =
    "findpost():  Bad end of DVI file: it ends early (TeX still running, or not a DVI file)";
inline const std::string endsearly =
    "prtpage():  The DVI file ends early, within a page (TeX still running, or not a DVI file)";
// A warning, on the console and in the log alike.
inline std::string warnrecord(const std::string& msg, const std::string& counters) {
    return "\r\n" + msg + "\r\nCurrent TeX page counters: [" + counters + "]\r\n";
}

// The header lines that dviinit and readpost write for a file.
inline std::string fileheader(const std::string& dviname, const std::string& outname, int pages, int mag = 1500) {
    return "[Input from DVI file " + dviname + "]\r\n[Output on file " + outname + "]\r\n[" + std::to_string(pages) +
           " pages]\r\n[" + std::to_string(mag) + " magnification]\r\n";
}

inline const std::string missingfontwarning =
    "Font file [nosuch [mag 1500]] could not be opened; 0 font files are open\n"
    "Proceeding with zero size characters for this font";

inline std::string specialwarning(int length) {
    return "prtpage():  \\special{} string of " + std::to_string(length) +
           " characters longer than DVI driver limit of " + std::to_string(tavrek::SPECIALMAX) + " -- truncated.";
}
// A \special longer than the program hands on: it gives one warning.
inline const int longspecial = tavrek::SPECIALMAX + 100;

// A font of the fixtures at its design size.
inline dvifont cmr10(std::int32_t k = 0) { return {.k = k, .name = "cmr10"}; }
inline dvifont nosuchfont(std::int32_t k = 0) { return {.k = k, .name = "nosuch"}; }

// A document of empty pages whose \count0 values are the given numbers.
inline bytes emptypages(const std::vector<std::int32_t>& counts) {
    dvibuilder b;
    b.pre();
    for (std::int32_t c : counts) b.bop({c}).eop();
    return b.finish();
}
inline bytes numberedpages(int n, std::int32_t first = 1) {
    std::vector<std::int32_t> c;
    for (int i = 0; i < n; ++i) c.push_back(first + i);
    return emptypages(c);
}

// A clean one-page document that makes no message.
inline bytes cleandoc() { return numberedpages(1); }

// A one-page document whose postamble names a font that is nowhere: one
// warning while the postamble is read (counters 0).
inline bytes missingfontdoc() {
    dvibuilder b;
    b.pre();
    b.bop({1}).fontdef(nosuchfont()).font(0).eop();
    return b.finish();
}

// A one-page document with a \special too long to be handed on whole: one
// warning on the page.
inline bytes longspecialdoc(std::initializer_list<std::int32_t> counters = {1}) {
    dvibuilder b;
    b.pre();
    b.bop(counters).xxx(std::string(longspecial, 'x')).eop();
    return b.finish();
}

// The page progress of a run: the text between the magnification line of
// the (first) file and its " [OK]".
inline std::string progress(const std::string& err) {
    const std::string mag = " magnification]\r\n";
    std::size_t from = err.find(mag);
    if (from == std::string::npos) return "<no magnification line>";
    from += mag.size();
    std::size_t to = err.find(" [OK]", from);
    return err.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The files of a folder, by name.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tavrek::test
