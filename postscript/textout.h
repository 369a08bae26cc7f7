// The output stream: every character of the PostScript goes through textchr,
// which keeps lines short and breaks them only where PostScript allows, or,
// in text mode, collects the page's strings in textbuf for flushtext.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int TEXTBUFSIZE = 16384;

extern int16_t outcol;     // characters on the current output line
extern bool incomment;     // inside a % comment
extern bool instring;      // inside a ( ) string literal
extern bool inhexstring;   // inside a < > hexadecimal string
extern bool textmode;      // collect into textbuf instead of writing
extern char* textbuf;      // TEXTBUFSIZE + 1 bytes, allocated once per run by psprolog
extern int textptr;        // next free position of textbuf

void textchr(char ch);
void psstr(const char* s);
void psnum(int64_t n);
void psstrchar(uint8_t ch);
void flushtext();
// Start of a run: no text buffer, all flags clear.
void resettext();

}  // namespace tavrek
