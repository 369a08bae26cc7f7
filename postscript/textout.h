// The output stream: every character of the PostScript goes through textchr,
// which keeps lines short and breaks them only where PostScript allows, or,
// in text mode, collects the page's strings in textbuf for flushtext.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "base/platform.h"
#include "dvi/dvifile.h"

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

// The characters that textchr may treat specially: line ends and the
// delimiters of comments, strings and hexadecimal strings. Any other
// character before column 70 is simply copied, which is nearly all of them.
inline constexpr auto linechars = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\n', '%', '(', ')', '<', '>'}) t[c] = true;
    return t;
}();

void textchr(char ch);
// Bytes written straight to the output file: into its buffer when they fit
// there, else through pwritebytes (which fills the buffer and hands it
// over); for the writers that keep the column themselves.
inline void putbytes(const char* s, size_t n) {
    pfile* f = psstream;
    if (f->wend && (size_t)(f->wend - f->wp) >= n) {
        memcpy(f->wp, s, n);
        f->wp += n;
    } else {
        pwritebytes(s, n, f);
    }
}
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
// of its digits. It stores up to 12 bytes at p, of which the number takes
// the first 1 to 11; the rest is left for what follows to overwrite. putdigits
// is always inlined (the stream's writers below, the frame of a one-time
// bitmap); putnum32 as the compiler sees fit.
[[gnu::always_inline]] inline char* putdigits(char* p, int32_t n) {
    // Positions in pixels and most other numbers have at most four digits:
    // those at once, the rest two digits at a time from the right.
    if ((uint32_t)n < 10000) {
        unsigned u = (unsigned)n;
        if (u < 10) {
            *p = (char)('0' + u);
            return p + 1;
        }
        if (u < 100) {
            memcpy(p, &digitpairs[2 * u], 2);
            return p + 2;
        }
        unsigned hi = u / 100, lo = u % 100;
        if (hi < 10) {
            *p = (char)('0' + hi);
            memcpy(p + 1, &digitpairs[2 * lo], 2);
            return p + 3;
        }
        memcpy(p, &digitpairs[2 * hi], 2);
        memcpy(p + 2, &digitpairs[2 * lo], 2);
        return p + 4;
    }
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
inline char* putnum32(char* p, int32_t n) { return putdigits(p, n); }

// The stream outside text mode, as a writer that goes straight into the
// output's buffer holds it: where the next byte goes, and the column and
// the open string or comment in locals (a byte stored through p cannot
// then be taken to change them), handed back by outclose. The writers
// below are textchr, psstr and psnum on that state, inline, so that a
// piece made of them costs no call per byte; textchr, psstr and psnum
// themselves are made of them. outopen asks for room for n bytes, which
// the caller bounds: at most 6 for a character, 2 + 6 per character of a
// piece; where the buffer has less room they go to `scratch` (n bytes),
// which outclose hands to the file.
struct outline {
    char* p;
    char* start;
    bool scratch;
    int col;
    bool comment, str, hex, lf;
};
[[gnu::always_inline]] inline void outopen(outline& o, char* scratch, size_t n) {
    pfile* f = psstream;
    o.scratch = !(f->wend && (size_t)(f->wend - f->wp) >= n);
    o.p = o.start = o.scratch ? scratch : (char*)f->wp;
    o.col = outcol;
    o.comment = incomment;
    o.str = instring;
    o.hex = inhexstring;
    o.lf = lfends;
}
[[gnu::always_inline]] inline void outclose(const outline& o) {
    if (o.scratch)
        pwritebytes(o.start, (size_t)(o.p - o.start), psstream);
    else
        psstream->wp = (unsigned char*)o.p;
    outcol = (int16_t)o.col;
    incomment = o.comment;
    instring = o.str;
    inhexstring = o.hex;
}
[[gnu::always_inline]] inline void ocrlf(outline& o) {
    if (!o.lf) *o.p++ = '\r';
    *o.p++ = '\n';
}
// textchr outside text mode: the line is broken only where PostScript
// allows it. Up to column 70 a character is copied, a "(" or ")" opening or
// closing a string; the rest is ochrrest's. It takes and gives back the
// state by value, so that the writer's state, never seen through a
// pointer, stays in registers.
outline ochrrest(outline o, char ch);
[[gnu::always_inline]] inline void ochr(outline& o, char ch) {
    // A line end ends the line, and a comment, at any column.
    if (ch == '\n') {
        ocrlf(o);
        o.col = 0;
        o.comment = false;
        return;
    }
    if (o.col < 70) {
        if (!linechars[(unsigned char)ch]) {
            *o.p++ = ch;
            ++o.col;
            return;
        }
        if (!o.comment && (ch == '(' || ch == ')')) {
            *o.p++ = ch;
            ++o.col;
            o.str = ch == '(';
            return;
        }
    }
    o = ochrrest(o, ch);
}
// psstr outside text mode, of the len bytes at s: a piece that would run
// past column 72 starts a new line (not in a comment); one that then ends
// by column 70 and holds no character of linechars is copied whole, and
// any other is copied a stretch at a time, each stretch of such characters
// up to column 70, with the characters between them written by ochr.
[[gnu::always_inline]] inline void oword(outline& o, const char* s, int len) {
    if (!o.comment && len + o.col > 72) ochr(o, '\n');
    // Outside strings and comments such characters, blanks but, are copied
    // at any column, too.
    bool plain = true, blanks = false;
    for (int i = 0; i < len; ++i) plain &= !linechars[(unsigned char)s[i]], blanks |= s[i] == ' ';
    if (plain && (o.col + len <= 70 || (!o.comment && !o.str && !o.hex && !blanks))) {
        memcpy(o.p, s, (size_t)len);
        o.p += len;
        o.col += len;
        return;
    }
    for (int i = 0; i < len;) {
        int j = i, upto = o.col < 70 ? i + 70 - o.col : i;
        if (upto > len) upto = len;
        while (j < upto && !linechars[(unsigned char)s[j]]) ++j;
        memcpy(o.p, s + i, (size_t)(j - i));
        o.p += j - i;
        o.col += j - i;
        if (j < len) ochr(o, s[j++]);
        i = j;
    }
}
// psnum outside text mode: the number's digits as a piece, and its blank
// (none at the start of a line, outside a comment). At most 2 + 6 * 12
// bytes.
[[gnu::always_inline]] inline void onum(outline& o, int32_t n) {
    char digits[12];
    int len = (int)(putdigits(digits, n) - digits);
    if (!o.comment && o.col + len + 1 <= 70) {
        memcpy(o.p, digits, 12);
        o.p[len] = ' ';
        o.p += len + 1;
        o.col += len + 1;
        return;
    }
    // Outside strings and comments the digits go on the line at any column
    // (a new one first when they would run past 72), and the blank after
    // them ends the line beyond column 70.
    if (!o.comment && !o.str && !o.hex) {
        if (o.col + len > 72) {
            ocrlf(o);
            o.col = 0;
        }
        memcpy(o.p, digits, 12);
        o.p += len;
        o.col += len;
        if (o.col <= 70) {
            *o.p++ = ' ';
            ++o.col;
        } else {
            ocrlf(o);
            o.col = 0;
        }
        return;
    }
    oword(o, digits, len);
    if (o.comment || o.col != 0) ochr(o, ' ');
}
// psstrcharfull outside text mode: the byte in its form within a string,
// after a backslash and a line end from column 67 on.
[[gnu::always_inline]] inline void ostrchar(outline& o, uint8_t ch) {
    static constexpr char oct[] = "01234567";
    if (o.col >= 67) {
        ochr(o, '\\');
        ochr(o, '\n');
    }
    uint8_t form = strform[ch];
    if (form != ASIS) ochr(o, '\\');
    if (form == OCTAL) {
        ochr(o, oct[(ch >> 6) & 7]);
        ochr(o, oct[(ch >> 3) & 7]);
        ochr(o, oct[ch & 7]);
    } else {
        ochr(o, (char)ch);
    }
}

void flushtext();
// Start of a run: no text buffer, all flags clear.
void resettext();

}  // namespace tavrek
