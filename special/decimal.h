// Decimal numbers of the \special texts, read as strtod reads them and
// written as snprintf's "%.Nf" writes them, without either call on the
// common short forms: a colour special's operands ("0.5", "1", ".25") and
// the values the colour operators are given. Both fall back on the library
// for anything else, so each gives the library's own result always.
#pragma once
#include <cstddef>

namespace tavrek {

constexpr int FIXEDMAX = 9;    // the most decimals putfixed takes
constexpr int FIXEDLEN = 336;  // room for putfixed's longest text (1e308 has 309 digits) and its NUL

// The value of the number at s, as strtod(s, end) gives it, with *end set
// as strtod sets it.
double readdecimal(const char* s, char** end);
// Writes v with `decimals` digits after the point (0 to FIXEDMAX) into buf,
// NUL-terminated, exactly as snprintf(buf, FIXEDLEN, "%.*f", decimals, v)
// writes it: its digits rounded from v's exact binary value, ties to even,
// and a '-' wherever v's sign bit is set (also for -0). Returns the length.
size_t putfixed(char* buf, double v, int decimals);

}  // namespace tavrek
