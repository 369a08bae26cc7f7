// Output stream and text buffer.
#include "postscript/textout.h"

#include <cstdlib>
#include <cstring>

#include "driver/diag.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "fonts/fontrec.h"

namespace tavrek {

int16_t outcol;
bool incomment, instring, inhexstring, textmode;
char* textbuf;
int textptr;

void resettext() {
    free(textbuf);
    textbuf = nullptr;
    textptr = 0;
    outcol = 0;
    incomment = instring = inhexstring = textmode = false;
}

static inline void put(char c) { pputc((unsigned char)c, psstream); }
static inline void crlf() {
    pputc('\r', psstream);
    pputc('\n', psstream);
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

void textchr(char ch) {
    if (textmode) {
        textbuf[textptr++] = ch;
        if (textptr == TEXTBUFSIZE) textoverflow();
        return;
    }
    if (ch == '\n') incomment = false;
    if (!incomment) {
        if (ch == ')') instring = false;
        if (ch == '>') inhexstring = false;
    }
    if (outcol < 70) {
        if (ch == '\n') {
            crlf();
            outcol = 0;
        } else {
            put(ch);
            ++outcol;
        }
    } else if (outcol == 70) {
        if (incomment) {
            put(ch);
            outcol = 71;
        } else if (ch == '\n') {
            crlf();
            outcol = 0;
        } else if (ch == '(') {
            put('(');
            put('\\');
            crlf();
            outcol = 0;
        } else {
            put(ch);
            outcol = 71;
        }
    } else if (incomment) {
        // A long comment goes on, marked, on the next line.
        put('-');
        crlf();
        put('%');
        put('-');
        put(ch);
        outcol = 3;
    } else if (ch == '\n' || ch == ' ') {
        crlf();
        outcol = 0;
    } else if (ch == '%' || ch == '(') {
        crlf();
        put(ch);
        outcol = 1;
    } else if (ch == ')' || ch == '<' || ch == '>') {
        put(ch);
        crlf();
        outcol = 0;
    } else if (instring) {
        put('\\');
        crlf();
        put(ch);
        outcol = 1;
    } else if (inhexstring) {
        put(ch);
        crlf();
        outcol = 0;
    } else {
        put(ch);
        ++outcol;
    }
    if (ch == '%') incomment = true;
    if (!incomment) {
        if (ch == '(') instring = true;
        if (ch == '<') inhexstring = true;
    }
}

void psstr(const char* s) {
    if (!textmode && !incomment && (int)strlen(s) + outcol > 72) textchr('\n');
    for (; *s; ++s) textchr(*s);
}

void psnum(int32_t n) {
    char buf[12];
    char* p = buf + sizeof buf;
    *--p = '\0';
    uint32_t u = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0) *--p = '-';
    psstr(p);
    if (textmode || incomment || outcol != 0) textchr(' ');
}

void psstrchar(uint8_t ch) {
    if (!textmode && outcol >= 67) {
        textchr('\\');
        textchr('\n');
    }
    if (ch >= 32 && ch <= 126 && !strchr(" %()<>", ch)) {
        if (ch == '\\') textchr('\\');
        textchr((char)ch);
    } else {
        static const char oct[] = "01234567";
        textchr('\\');
        textchr(oct[(ch >> 6) & 7]);
        textchr(oct[(ch >> 3) & 7]);
        textchr(oct[ch & 7]);
    }
}

// Writes the first n characters of textbuf as one block between TB and TE,
// refilled into lines of at most 72 characters: the collected lines are
// joined (with a blank, or with nothing before a string literal) and cut
// again at blanks, before "(" and after ")", never inside a token.
static void flushblock(int n) {
    if (outcol > 0) crlf();
    pwrite("TB\r\n", 4, psstream);
    char line[72];
    int len = 0;
    int brk = 0, resume = 0;  // break point in line (0: none), and where the scan then resumes
    int i = 0;
    auto writeline = [&](int upto, bool end) {
        while (upto > 0 && line[upto - 1] == ' ') --upto;
        pwrite(line, (size_t)upto, psstream);
        if (end) crlf();
    };
    while (i < n) {
        char ch = textbuf[i];
        if (len == 72) {
            bool cut = brk > 0;
            writeline(cut ? brk : 72, cut || i == n - 1);
            len = 0;
            brk = 0;
            if (cut) {
                i = resume;
                continue;
            }
        }
        if (ch == '\n') {
            if (i + 1 < n && textbuf[i + 1] == '(') {
                ++i;
                continue;
            }
            ch = ' ';
        }
        if (ch == ' ' || ch == '(') {
            if (len > 0) {
                brk = len;
                resume = i;
            }
            if (ch == '(' || len > 0) line[len++] = ch;
        } else {
            line[len++] = ch;
            if (ch == ')') {
                brk = len;
                resume = i + 1;
            }
        }
        ++i;
    }
    if (len > 0) writeline(len, true);
    outcol = 0;
    pwrite("TE\r\n", 4, psstream);
    textptr = 0;
}

void flushtext() {
    if (textptr == 0) return;
    flushblock(textptr);
}

}  // namespace tavrek
