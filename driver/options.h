// Command-line switches: option checks one switch and stores its value in
// the run's settings; showusage prints the usage text; inch reads a length.
#pragma once
#include <cstdio>

namespace tavrek {

void option(const char* text);
void showusage(FILE* stream);
double inch(const char* text);

}  // namespace tavrek
