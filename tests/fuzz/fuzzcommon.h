// What every fuzz harness shares: a scratch folder for the process, the
// fixed environment, and one translation run with a fixed command line.
//
// A harness makes its fixed files (fonts, a DVI file, the prolog) once, at
// its first input, then for each input writes the input file and calls
// run(). The run's exit code is ignored by the fuzzer; the replay program
// checks it, and the output, for the well-formed seeds (names "ok-*").
//
// For looking into a finding: TAVREK_FUZZ_CONSOLE=1 sends the program's
// console to standard error instead of /dev/null, and TAVREK_FUZZ_KEEP=1
// keeps the scratch folder (its path is printed at exit; the next harness
// process clears the folders of processes that are gone, kept ones too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

// Set by every harness: a text the output of a well-formed seed must hold.
extern const char* const fuzzokmark;

namespace tavrek::fuzz {

// The folder of this process, with a trailing '/': under /dev/shm when
// there is one, else under $TMPDIR or /tmp. Made at the first call and
// removed at exit.
const std::string& workdir();

void writefile(const std::string& path, const std::uint8_t* data, std::size_t size);
void writefile(const std::string& path, const test::bytes& b);
void writefile(const std::string& path, const std::string& text);
void copyfile(const std::string& from, const std::string& to);
void makedirs(const std::string& path);
std::string readfile(const std::string& path);

// The source tree's fixtures folder and prolog.
std::string fixture(const std::string& name);
std::string sourceprolog();

// Sets TEXFONTS, TEXINPUTS, FONTLIST and SOURCE_DATE_EPOCH for the runs and
// clears DVIHELP. Call once from the harness set-up.
void setenvironment(const std::string& texfonts, const std::string& texinputs, const std::string& fontlist);

// Puts a prolog into `dir` as tavrek.ps. The real prolog is 11 KB that the
// program copies a byte at a time on every run; unless TAVREK_FUZZ_PROLOG=full
// is set, a short stand-in that still has comments, blanks, tabs, form feeds
// and a line longer than 80 characters is used, since it is not input.
void putprolog(const std::string& dir);

// One translation: argv is "tavrek" and these words. Output file of the run
// (for the replay's checks) is given separately.
int run(const std::vector<std::string>& args);

// The exit code of the last run and the output file it was meant to write.
extern int lastexit;
extern std::string outputpath;

// A harness whose input is one file that a fixed command line translates
// or reads: each input is written to `input`, then the run is made.
struct fileharness {
    std::string input;
    std::vector<std::string> args;
};

inline void runfile(const fileharness& h, const std::uint8_t* data, std::size_t size) {
    writefile(h.input, data, size);
    run(h.args);
}

}  // namespace tavrek::fuzz
