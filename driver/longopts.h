// The long options, written as today's command-line tools write theirs,
// beside the one-letter switches: --help, --version, --output=FILE (or "-"
// for standard output), --pages=LIST of TeX page numbers and --dsc. They
// are parsed with the switches, in command-line order; their settings are
// kept here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrek {

// One range of --pages: \count0 values first..last, both included.
struct countrange {
    int32_t first, last;
};

// Written by longoption at start-up, cleared by resetlongopts.
extern std::string outputname;             // --output: the output's name; "-" standard output; empty: beside the DVI
extern std::vector<countrange> countlist;  // --pages, every switch's ranges; empty: every page
extern bool dscoutput;                     // --dsc: the output in the Document Structuring Conventions' form

void resetlongopts();
// Handles one argument beginning with "--"; a malformed or unknown one
// prints the usage text and ends the run, --help and --version print
// their text on the standard output and end the run with code 0.
void longoption(const char* text);
// Whether a page of this \count0 is one --pages asks for (every page when
// no --pages was given).
bool countwanted(int32_t count0);
// The full list of switches and long options.
void showhelp(FILE* stream);

}  // namespace tavrek
