// The output stream: every character of the PostScript goes through textchr,
// which keeps lines short and breaks them only where PostScript allows, or,
// in text mode, collects the page's strings in textbuf for flushtext.
#pragma once
#include <array>
#include <cstdint>

namespace tavrek {

constexpr int TEXTBUFSIZE = 16384;

extern int16_t outcol;    // characters on the current output line
extern bool incomment;    // inside a % comment
extern bool instring;     // inside a ( ) string literal
extern bool inhexstring;  // inside a < > hexadecimal string
extern bool textmode;     // collect into textbuf instead of writing
extern char* textbuf;     // TEXTBUFSIZE + 1 bytes, allocated once per run by psprolog
extern int textptr;       // next free position of textbuf

void textchr(char ch);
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
void flushtext();
// Start of a run: no text buffer, all flags clear.
void resettext();

}  // namespace tavrek
