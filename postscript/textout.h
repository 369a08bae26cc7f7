// The output stream: every character of the PostScript goes through textchr,
// which keeps lines short and breaks them only where PostScript allows, or,
// in text mode, collects the page's strings in textbuf for flushtext.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

namespace tavrek {

constexpr int TEXTBUFSIZE = 16384;

extern int16_t outcol;    // characters on the current output line
extern bool incomment;    // inside a % comment
extern bool instring;     // inside a ( ) string literal
extern bool inhexstring;  // inside a < > hexadecimal string
extern bool textmode;     // collect into textbuf instead of writing
extern char* textbuf;     // TEXTBUFSIZE + 1 bytes, allocated once per run by psprolog
extern int textptr;       // next free position of textbuf
extern bool lfends;       // the output's line ends are LF alone (--dsc); CR LF when clear; set by psprolog

void textchr(char ch);
// A line end of the output as it stands (CR LF, or LF alone with lfends),
// written straight to the file: for the writers that do not go through
// textchr (literal code, included files).
void pseol();
inline const char* eol() { return lfends ? "\n" : "\r\n"; }
void psstr(const char* s);
void psnum(int64_t n);
// How a byte is written within a string: as itself, after a backslash, or
// as a backslash and three octal digits (controls, non-ASCII bytes, and the
// characters that would end the string or confuse a line break).
enum : uint8_t { ASIS, ESCAPED, OCTAL };
inline constexpr auto strform = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        bool octal = c < 32 || c > 126 || c == ' ' || c == '%' || c == '(' || c == ')' || c == '<' || c == '>';
        t[c] = octal ? OCTAL : c == '\\' ? ESCAPED : ASIS;
    }
    return t;
}();
// One byte of a string literal in its form. A character of a string of
// text, a letter as itself into textbuf with room to spare, costs no call.
void psstrcharfull(uint8_t ch);
inline void psstrchar(uint8_t ch) {
    if (textmode && strform[ch] == ASIS && textptr + 4 < TEXTBUFSIZE)
        textbuf[textptr++] = (char)ch;
    else
        psstrcharfull(ch);
}
// "00" to "99", for writing numbers two digits at a time.
inline constexpr auto digitpairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = (char)('0' + i / 10);
        t[2 * i + 1] = (char)('0' + i % 10);
    }
    return t;
}();
// Writes n as psnum writes it, without its blank, at p, and returns the end
// of its digits. It stores 12 bytes at p, of which the number takes the
// first 1 to 11; the rest is left for what follows to overwrite.
inline char* putnum32(char* p, int32_t n) {
    char tmp[24];
    char* t = tmp + 12;
    unsigned u = n < 0 ? 0u - (unsigned)n : (unsigned)n;
    while (u >= 100) {
        unsigned r = u % 100;
        u /= 100;
        t -= 2;
        memcpy(t, &digitpairs[2 * r], 2);
    }
    if (u >= 10) {
        t -= 2;
        memcpy(t, &digitpairs[2 * u], 2);
    } else {
        *--t = (char)('0' + u);
    }
    if (n < 0) *--t = '-';
    memcpy(p, t, 12);
    return p + (tmp + 12 - t);
}
void flushtext();
// Start of a run: no text buffer, all flags clear.
void resettext();

}  // namespace tavrek
