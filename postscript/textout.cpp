// Output stream and text buffer.
#include "postscript/textout.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/diag.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "fonts/fontrec.h"

namespace tavrek {

int16_t outcol;
bool incomment, instring, inhexstring, textmode;
char* textbuf;
int textptr;
bool lfends;

void resettext() {
    free(textbuf);
    textbuf = nullptr;
    textptr = 0;
    outcol = 0;
    incomment = instring = inhexstring = textmode = lfends = false;
}

void pseol() {
    if (lfends)
        pputc('\n', psstream);
    else
        pwritebytes("\r\n", 2, psstream);
}

static void flushblock(int n);

// textbuf is full. The block written ends with the last complete line; the
// next block begins with the font selection and a move to the current
// position, so that each block can be understood without the one before.
static void textoverflow() {
    textbuf[TEXTBUFSIZE] = '\0';
    char* nl = (char*)memrchr(textbuf, '\n', TEXTBUFSIZE);
    if (!nl) fatalmsg("textchr(): internal error--textbuf[] too small");
    int restart = (int)(nl - textbuf) + 1;
    int restlen = TEXTBUFSIZE - restart;
    flushblock(restart - 1);
    if (curfont && curfont->psfontnum > 0) {
        char sel[16];
        snprintf(sel, sizeof sel, "F%d", curfont->psfontnum);
        psstr(sel);
        textchr('\n');
    }
    psnum(psx);
    psnum(psy);
    psstr("M\n");
    if (restart < textptr) fatalmsg("textchr(): internal error--textbuf[] too small");
    memmove(textbuf + textptr, textbuf + restart, (size_t)restlen);
    textptr += restlen;
}

// At 70 a "(" is ended with a backslash and a line end, and anything else
// copied; beyond it a comment is continued on a line of its own, a line end
// or a blank ends the line, a "%" or "(" starts a new one, a ")" "<" or ">"
// ends it, a string's character is put after a backslash and a line end, a
// hexadecimal digit ends the line, and any other character is copied.
outline ochrrest(outline o, char ch) {
    if (ch == '\n') o.comment = false;
    if (!o.comment) {
        if (ch == ')') o.str = false;
        if (ch == '>') o.hex = false;
    }
    if (o.col < 70) {
        if (ch == '\n') {
            ocrlf(o);
            o.col = 0;
        } else {
            *o.p++ = ch;
            ++o.col;
        }
    } else if (o.col == 70) {
        if (o.comment) {
            *o.p++ = ch;
            o.col = 71;
        } else if (ch == '\n') {
            ocrlf(o);
            o.col = 0;
        } else if (ch == '(') {
            *o.p++ = '(';
            *o.p++ = '\\';
            ocrlf(o);
            o.col = 0;
        } else {
            *o.p++ = ch;
            o.col = 71;
        }
    } else if (o.comment) {
        // A long comment goes on, marked, on the next line.
        *o.p++ = '-';
        ocrlf(o);
        *o.p++ = '%';
        *o.p++ = '-';
        *o.p++ = ch;
        o.col = 3;
    } else if (ch == '\n' || ch == ' ') {
        ocrlf(o);
        o.col = 0;
    } else if (ch == '%' || ch == '(') {
        ocrlf(o);
        *o.p++ = ch;
        o.col = 1;
    } else if (ch == ')' || ch == '<' || ch == '>') {
        *o.p++ = ch;
        ocrlf(o);
        o.col = 0;
    } else if (o.str) {
        *o.p++ = '\\';
        ocrlf(o);
        *o.p++ = ch;
        o.col = 1;
    } else if (o.hex) {
        *o.p++ = ch;
        ocrlf(o);
        o.col = 0;
    } else {
        *o.p++ = ch;
        ++o.col;
    }
    if (ch == '%') o.comment = true;
    if (!o.comment) {
        if (ch == '(') o.str = true;
        if (ch == '<') o.hex = true;
    }
    return o;
}

void textchr(char ch) {
    if (textmode) {
        textbuf[textptr++] = ch;
        if (textptr == TEXTBUFSIZE) textoverflow();
        return;
    }
    char scratch[8];
    outline o;
    outopen(o, scratch, sizeof scratch);
    ochr(o, ch);
    outclose(o);
}

void psstr(const char* s) {
    // In text mode, what textchr does there, without a call per character:
    // the pieces are short (a number, "T\n"), so no length is taken first.
    // The buffer and position are kept in locals, which a character stored
    // into textbuf cannot be taken to overwrite, and handed back around
    // textoverflow.
    if (textmode) {
        char* buf = textbuf;
        int p = textptr;
        for (; *s; ++s) {
            buf[p++] = *s;
            if (p == TEXTBUFSIZE) {
                textptr = p;
                textoverflow();
                buf = textbuf;
                p = textptr;
            }
        }
        textptr = p;
        return;
    }
    // A piece of up to PIECE bytes in one go; a longer one (a file name in
    // a comment, say) has its first line break decided on the whole and
    // then goes a character at a time.
    constexpr int PIECE = 256;
    int len = (int)strlen(s);
    if (len <= PIECE) {
        char scratch[2 + 6 * PIECE];
        outline o;
        outopen(o, scratch, (size_t)(2 + 6 * len));
        oword(o, s, len);
        outclose(o);
        return;
    }
    if (!incomment && len + outcol > 72) textchr('\n');
    for (; *s; ++s) textchr(*s);
}

void psnum(int64_t n) {
    if (n >= INT32_MIN && n <= INT32_MAX) {
        if (textmode && textptr + 13 < TEXTBUFSIZE) {
            // Straight into textbuf, with room for the number and its blank
            // short of the buffer's end (where textoverflow would act).
            // putnum32's bytes beyond the number are past textptr, never
            // read, and within textbuf's TEXTBUFSIZE + 1 bytes.
            char* e = putnum32(textbuf + textptr, (int32_t)n);
            *e++ = ' ';
            textptr = (int)(e - textbuf);
            return;
        }
        if (!textmode) {
            char scratch[2 + 6 * 12];
            outline o;
            outopen(o, scratch, sizeof scratch);
            onum(o, (int32_t)n);
            outclose(o);
            return;
        }
    }
    // The rest (numbers beyond 32 bits, such as the trailer's byte offsets
    // of a large output; text mode at the buffer's end) as a piece.
    char buf[24];
    char* p = buf + sizeof buf;
    *--p = '\0';
    uint64_t u = n < 0 ? 0u - (uint64_t)n : (uint64_t)n;
    do *--p = (char)('0' + u % 10);
    while (u /= 10);
    if (n < 0) *--p = '-';
    psstr(p);
    if (textmode || incomment || outcol != 0) textchr(' ');
}

void psstrcharfull(uint8_t ch) {
    static const char oct[] = "01234567";
    uint8_t form = strform[ch];
    // In text mode, with room for the longest form, straight into textbuf.
    if (textmode && textptr + 4 < TEXTBUFSIZE) {
        char* p = textbuf + textptr;
        if (form != ASIS) *p++ = '\\';
        if (form == OCTAL) {
            *p++ = oct[(ch >> 6) & 7];
            *p++ = oct[(ch >> 3) & 7];
            *p++ = oct[ch & 7];
        } else {
            *p++ = (char)ch;
        }
        textptr = (int)(p - textbuf);
        return;
    }
    if (!textmode) {
        char scratch[6 * 6];
        outline o;
        outopen(o, scratch, sizeof scratch);
        ostrchar(o, ch);
        outclose(o);
        return;
    }
    if (form != OCTAL) {
        if (form == ESCAPED) textchr('\\');
        textchr((char)ch);
    } else {
        textchr('\\');
        textchr(oct[(ch >> 6) & 7]);
        textchr(oct[(ch >> 3) & 7]);
        textchr(oct[ch & 7]);
    }
}

// Joins the first n characters of textbuf, the page's text as it was
// collected, into one stream in `to` (n + 16 bytes at least): a line end
// before a string literal goes, any other becomes a blank. Returns the
// stream's length.
//
// The text is taken 16 bytes at a time (8 where the processor has no
// 16-byte registers), which are copied whole with every line end made a
// blank; the bytes after a line end before a "(" are taken again from the
// byte after it, so that it is left out (with 16-byte registers, within the
// piece: the next piece is the next 16 bytes). Line ends are found by a test on
// the whole piece: with 16-byte registers a comparison of every byte at
// once, which also compares the bytes one place on with "("; in an 8-byte
// word, a byte of w ^ NLS is zero where w has a line end, and the lowest
// high bit of the test marks the first such byte, where the copy goes on
// after it.
static int joinlines(int n, char* to) {
    const char* t = textbuf;
    int i = 0, k = 0;
#if defined(__SSE2__)
    const __m128i ends = _mm_set1_epi8('\n'), opens = _mm_set1_epi8('('), blanks = _mm_set1_epi8(' ');
    auto blanked = [&](__m128i v) {
        const __m128i end = _mm_cmpeq_epi8(v, ends);
        return _mm_or_si128(_mm_andnot_si128(end, v), _mm_and_si128(end, blanks));
    };
    // Each piece of 16 bytes is stored whole, and again from the byte after
    // each of its joins (a join comes every few strings); the next piece
    // is always 16 bytes on, so that its load waits for nothing found in
    // this one. The copy after a join reaches up to 16 bytes beyond the
    // piece, and t[i + 16], the byte after it, is compared: both lie within
    // the text while i + 32 <= n.
    while (i + 32 <= n) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(t + i));
        const __m128i after = _mm_loadu_si128((const __m128i*)(t + i + 1));
        const __m128i end = _mm_cmpeq_epi8(v, ends);
        unsigned joins = (unsigned)_mm_movemask_epi8(_mm_and_si128(end, _mm_cmpeq_epi8(after, opens)));
        _mm_storeu_si128((__m128i*)(to + k), _mm_or_si128(_mm_andnot_si128(end, v), _mm_and_si128(end, blanks)));
        int from = 0;
        while (joins) {
            const int at = std::countr_zero(joins);
            joins &= joins - 1;
            k += at - from;
            from = at + 1;
            _mm_storeu_si128((__m128i*)(to + k), blanked(_mm_loadu_si128((const __m128i*)(t + i + from))));
        }
        k += 16 - from;
        i += 16;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ONES = 0x0101010101010101u, HIGHS = 0x8080808080808080u, NLS = 0x0A0A0A0A0A0A0A0Au;
        while (i + 8 <= n) {
            uint64_t w;
            memcpy(&w, t + i, 8);
            memcpy(to + k, &w, 8);
            uint64_t x = w ^ NLS;
            uint64_t hit = (x - ONES) & ~x & HIGHS;
            if (hit == 0) {
                i += 8;
                k += 8;
                continue;
            }
            int at = std::countr_zero(hit) >> 3;
            i += at;
            k += at;
            if (!(i + 1 < n && t[i + 1] == '(')) to[k++] = ' ';
            ++i;
        }
    }
#endif
    for (; i < n; ++i) {
        if (t[i] != '\n')
            to[k++] = t[i];
        else if (!(i + 1 < n && t[i + 1] == '('))
            to[k++] = ' ';
    }
    return k;
}

// Writes the first n characters of textbuf as one block between TB and TE,
// refilled into lines of at most 72 characters: the collected lines are
// joined (with a blank, or with nothing before a string literal) and cut
// again at blanks, before "(" and after ")", never inside a token.
//
// The joined stream is cut a line at a time: a line takes the next 72
// characters (less the blanks it would start with) and ends at the last
// place among them where it may, which a scan back from its end finds in a
// few steps; it loses its trailing blanks. A token longer than a line goes
// out 72 characters at a time with no line end between the pieces, except
// when just one raw character of the block is left, which then gets a line
// of its own.
static void flushblock(int n) {
    const char* nl = eol();
    const size_t nllen = lfends ? 1 : 2;
    pfile* f = psstream;
    // A line goes straight into the output's buffer, copied as a fixed 72
    // bytes and a line end after it, the buffer then moved on by what is
    // kept; where the buffer has less room than that, through `local`.
    // `joined` has room for the copy of the last line and for the last
    // piece joinlines stores.
    constexpr long LINEROOM = 72 + 2;
    char local[LINEROOM];
    auto writeline = [&](const char* line, int upto, bool end) {
        while (upto > 0 && line[upto - 1] == ' ') --upto;
        bool inbuf = f->wend && f->wend - f->wp >= LINEROOM;
        char* to = inbuf ? (char*)f->wp : local;
        memcpy(to, line, 72);
        if (end) memcpy(to + upto, nl, 2);
        size_t len = (size_t)upto + (end ? nllen : 0);
        if (inbuf)
            f->wp += len;
        else
            pwritebytes(local, len, f);
    };
    if (outcol > 0) putbytes(nl, nllen);
    putbytes("TB", 2);
    putbytes(nl, nllen);

    // When the last raw character is a "(" joined to the line end before
    // it, two raw characters are left where the stream has one.
    bool lastjoined = n >= 2 && textbuf[n - 2] == '\n' && textbuf[n - 1] == '(';
    static char joined[TEXTBUFSIZE + 80];
    int m = joinlines(n, joined);
    const char* t = joined;
    int s = 0;
    while (s < m) {
        while (s < m && t[s] == ' ') ++s;
        if (s == m) break;
        if (m - s <= 72) {
            writeline(t + s, m - s, true);
            break;
        }
        // After the last ")", or before the last blank or "(" that is not
        // the line's first character.
        int brk = 0;
        int from = 71;
#if defined(__SSE2__)
        // Mostly the place is among the line's last 16 characters: the
        // last of them that is ")", a blank or "(", found at once (none of
        // them is the line's first).
        {
            const __m128i tail = _mm_loadu_si128((const __m128i*)(t + s + 56));
            const unsigned closes = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(tail, _mm_set1_epi8(')')));
            const unsigned seps = (unsigned)_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(tail, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(tail, _mm_set1_epi8('('))));
            if (const unsigned any = closes | seps) {
                const int last = 31 - std::countl_zero(any);
                brk = 56 + last + (int)((closes >> last) & 1);
            }
            from = 55;
        }
#endif
        for (int r = from; r >= 0 && brk == 0; --r) {
            char ch = t[s + r];
            if (ch == ')')
                brk = r + 1;
            else if ((ch == ' ' || ch == '(') && r > 0)
                brk = r;
        }
        if (brk > 0) {
            writeline(t + s, brk, true);
            s += brk;
        } else {
            writeline(t + s, 72, s + 72 == m - 1 && !lastjoined);
            s += 72;
        }
    }
    outcol = 0;
    putbytes("TE", 2);
    putbytes(nl, nllen);
    textptr = 0;
}

void flushtext() {
    if (textptr == 0) return;
    flushblock(textptr);
}

}  // namespace tavrek
