// The long options, written as today's command-line tools write theirs,
// beside the one-letter switches: --help, --version, --output=FILE (or "-"
// for standard output), --pages=LIST of TeX page numbers, --dsc and
// --fonts (driver/listfonts.h). They
// are parsed with the switches, in command-line order; their settings are
// kept with the others (base/settings.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/settings.h"

namespace tavrek {

// Handles one argument beginning with "--"; a malformed or unknown one
// prints the usage text and ends the run, --help and --version print
// their text on the standard output and end the run with code 0.
void longoption(const char* text);
// The full list of switches and long options.
void showhelp(FILE* stream);

}  // namespace tavrek
