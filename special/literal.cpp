// Literal PostScript of \special commands.
//
// The code is the document's own and goes to the output as it is, its long
// lines broken only at blanks outside its strings and comments (the output's
// own string rules would break the escapes of its strings); "ps::[nobreak]"
// code is written as one line.
#include "special/literal.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "dvi/postamble.h"
#include "fonts/fontname.h"
#include "postscript/download.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"
#include "special/color.h"
#include "special/hooks.h"
#include "special/special.h"

namespace tavrek {

std::vector<std::string> headers;

namespace {

bool anyliteral;  // the pages hold PostScript code or figures of \special commands
// The files the noted header= texts name: each goes to the output once,
// however many specials name it (a macro may write one on every page).
std::unordered_set<std::string> headernames;

bool starts(const char* s, const char* prefix) { return prefixed(s, prefix) != nullptr; }

// The bytes that the code's line breaking looks at: line ends, blanks, the
// delimiters of strings and comments, and the NUL that ends the code. Every
// other byte is copied and counted, which is nearly all of them.
enum : uint8_t { PLAIN, NEWLINE, BLANK, MARK, END };
constexpr auto codeclass = [] {
    std::array<uint8_t, 256> t{};
    t['\0'] = END;
    t['\n'] = NEWLINE;
    t[' '] = BLANK;
    for (unsigned char c : {'(', ')', '\\', '%'}) t[c] = MARK;
    return t;
}();

// The code's bytes gather here and go to the file a block at a time.
constexpr size_t CODEBLOCK = 8192;
struct codebuf {
    char b[CODEBLOCK + 8];
    size_t n = 0;
};

void codebytes(codebuf& o, const char* s, size_t k) {
    if (o.n + k > CODEBLOCK) {
        pwritebytes(o.b, o.n, psstream);
        o.n = 0;
    }
    if (k > CODEBLOCK) {
        pwritebytes(s, k, psstream);
        return;
    }
    memcpy(o.b + o.n, s, k);
    o.n += k;
}

// Room for the two bytes of a line end or one byte.
void coderoom(codebuf& o) {
    if (o.n > CODEBLOCK) {
        pwritebytes(o.b, o.n, psstream);
        o.n = 0;
    }
}

// The code as pscode writes it, starting at column `col`, with its line
// end, into o.
void codebody(codebuf& o, const char* s, int col) {
    const char* const end = eol();
    const size_t endlen = end[1] ? 2 : 1;
    int depth = 0;
    bool comment = false, escape = false;
    for (;;) {
        // A run of bytes no rule looks at is copied at once: up to a line
        // end, a delimiter or the end, and, where a line may break there, a
        // blank at column 70 or beyond. Any byte of it ends an escape: after
        // a backslash only a line end leaves the escape open.
        size_t run = strcspn(s, "\n()\\%");
        if (depth == 0 && !comment && col + (long)run > 70) {
            const size_t from = col < 70 ? (size_t)(70 - col) : 0;
            if (const void* blank = memchr(s + from, ' ', run - from)) run = (size_t)((const char*)blank - s);
        }
        if (run > 0) {
            codebytes(o, s, run);
            s += run;
            col += (int)run;
            escape = false;
        }
        const char c = *s++;
        coderoom(o);
        switch (codeclass[(unsigned char)c]) {
            case END: codebytes(o, end, endlen); return;
            case NEWLINE:
                memcpy(o.b + o.n, end, endlen);
                o.n += endlen;
                col = 0;
                comment = false;
                break;
            case BLANK:  // at column 70 or beyond, outside strings and comments
                memcpy(o.b + o.n, end, endlen);
                o.n += endlen;
                col = 0;
                break;
            default:  // MARK
                o.b[o.n++] = c;
                ++col;
                if (comment) break;
                if (escape) {
                    escape = false;
                } else if (depth > 0 && c == '\\') {
                    escape = true;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')' && depth > 0) {
                    --depth;
                } else if (c == '%' && depth == 0) {
                    comment = true;
                }
        }
    }
}

}  // namespace

// The code goes out as it is, on the line begun, broken only at a blank
// outside any string and comment once a line has 70 characters; its own
// line ends stay. It ends with a line end.
void pscode(const char* s) {
    codebuf o;
    codebody(o, s, outcol);
    pwritebytes(o.b, o.n, psstream);
    outcol = 0;
}

namespace {

// "LEAD code" and a line "TAIL" after it, at the start of a line, as
// psstr(lead), pscode(code) and psstr(tail) followed by a line end write
// them: the lead holds no byte the line rules look at and is far shorter
// than a line, so it is copied as it is; the tail's line end, written by
// textchr, ends any comment the output was in.
void codeline(const char* lead, const char* code, const char* tail) {
    codebuf o;
    const size_t leadlen = strlen(lead);
    codebytes(o, lead, leadlen);
    codebody(o, code, (int)leadlen);
    codebytes(o, tail, strlen(tail));
    codebytes(o, eol(), lfends ? 1 : 2);
    pwritebytes(o.b, o.n, psstream);
    outcol = 0;
    incomment = false;
}

void startline() {
    if (outcol != 0) textchr('\n');
}

// Copies a file to the output as it is; a last line without a line end
// gets one, so that nothing runs into what follows.
void copyfile(pfile* f) {
    char buf[8192];
    size_t n;
    char last = '\n';
    while ((n = preadbytes(buf, sizeof buf, f)) > 0) {
        pwritebytes(buf, n, psstream);
        last = buf[n - 1];
    }
    if (last != '\n') pseol();
}

// "ps: plotfile name": the file's lines, less those that begin with "%".
void plotfile(const char* text, const char* name) {
    pfile* f = specfind(name);
    if (!f) {
        std::string first = std::string("Open failure on \\special file [") + name + "]";
        specreport(text, first.c_str());
        return;
    }
    startline();
    static char line[BBOXLINE + 1];
    size_t n;
    bool atstart = true, skip = false, lastnl = true;
    while ((n = readpiece(f, line, BBOXLINE)) > 0) {
        if (atstart) skip = line[0] == '%';
        atstart = line[n - 1] == '\n';
        if (!skip) {
            pwritebytes(line, n, psstream);
            lastnl = atstart;
        }
    }
    if (!lastnl) pseol();
    pfclose(f);
}

// header=name, or header={name} pre={code} post={code}: the value of a key,
// in braces or up to the next blank.
std::string value(const char*& p) {
    std::string v;
    if (*p == '{') {
        int depth = 0;
        for (; *p; ++p) {
            if (*p == '{' && depth++ == 0) continue;
            if (*p == '}' && --depth == 0) {
                ++p;
                break;
            }
            v += *p;
        }
    } else {
        while (*p && *p != ' ') v += *p++;
    }
    return v;
}

void sendfile(const char* text) {
    const char* p = text + 7;
    std::string name = value(p), pre, post;
    while (*p) {
        while (*p == ' ') ++p;
        if (starts(p, "pre=")) {
            p += 4;
            pre = value(p);
        } else if (starts(p, "post=")) {
            p += 5;
            post = value(p);
        } else {
            while (*p && *p != ' ') ++p;
        }
    }
    pfile* f = specfind(name.c_str(), TEXHEADER);
    if (!f) {
        std::string first = std::string("Open failure on \\special file [") + name + "]";
        specreport(text, first.c_str());
        return;
    }
    // Header files run at the level of userdict.
    startline();
    psstr("end\n");
    if (!pre.empty()) pscode(pre.c_str());
    copyfile(f);
    outcol = 0;
    if (!post.empty()) pscode(post.c_str());
    psstr("TeXdict begin\n");
    pfclose(f);
}

}  // namespace

bool longspecial(const char* start, size_t n) {
    // ps: psfile= PSfile= " ! header=, by their first byte
    auto is = [&](const char* kind, size_t len) { return n >= len && memcmp(start, kind, len) == 0; };
    if (n == 0) return false;
    switch (start[0]) {
        case '"':
        case '!': return true;
        case 'p': return is("ps:", 3) || is("psfile=", 7);
        case 'P': return is("PSfile=", 7);
        case 'h': return is("header=", 7);
        default: return false;
    }
}

namespace {

// The same of a whole text (its first NUL ends it).
bool longtext(const char* text) {
    switch (text[0]) {
        case '"':
        case '!': return true;
        case 'p': return starts(text, "ps:") || starts(text, "psfile=");
        case 'P': return starts(text, "PSfile=");
        case 'h': return starts(text, "header=");
        default: return false;
    }
}

}  // namespace

void pixelpoint(const char* op) {
    // Pixel space has its origin at TeX's reference point, which the
    // default page offsets put one inch in from the top and left edges.
    psnum((int32_t)hh - resolution);
    psnum((int32_t)vv - resolution);
    psstr(op);
}

// The line that ends what FR runs.
static const char* const ENDMARK = "%%EndFigureData-tvk";

void containedbegin() {
    std::string line = std::string("(") + ENDMARK + ") FR" + eol();
    pwritebytes(line.data(), line.size(), psstream);
}

void containedend() {
    std::string line = std::string(ENDMARK) + eol();
    pwritebytes(line.data(), line.size(), psstream);
}

void beginliteral() {
    flushtext();
    textmode = false;
    startline();
}

void stateunknown() {
    lastfont = 0;  // no font has number 0: the next download selects its font
    fontselected();
    lasty = -1;
    lastrulew = lastruleh = -1;  // where restore takes back what S, M and B remember
    pscolor.model = NOCOLOR;     // equal to no colour: the next colour special is written
}

void endliteral() {
    stateunknown();
    if (pfailed(psstream) && pdiskfull()) fatalmsg("special():  Output error -- disk storage probably full");
}

bool literal(const char* text) {
    if (text[0] == '!' || starts(text, "header=")) return true;  // sent before the first page
    if (text[0] == '"') {
        beginliteral();
        pixelpoint("FB");
        textchr('\n');
        containedbegin();
        pscode(text + 1);
        containedend();
        psstr("FE\n");
        endliteral();
        return true;
    }
    const char* body = prefixed(text, "ps:");
    if (!body) return false;
    beginliteral();
    const char* code;
    if (body[0] == ':') {
        // ps::code, ps::[begin]code, ps::[end]code, ps::[nobreak]code
        if (body[1] == '[' && (code = prefixed(body + 1, "[begin]"))) {
            pixelpoint("PM ");
            pscode(code);
        } else if (body[1] == '[' && (code = prefixed(body + 1, "[nobreak]"))) {
            psstr("PX\n");
            pwritebytes(code, strlen(code), psstream);
            pseol();
        } else {
            code = body[1] == '[' && prefixed(body + 1, "[end]") ? body + 6 : body + 1;
            codeline("PX ", code, "DX");
            endliteral();
            return true;
        }
    } else {
        const char* p = body;
        while (*p == ' ') ++p;
        pixelpoint("PM ");
        if (starts(p, "plotfile ")) {
            textchr('\n');
            plotfile(text, p + 9);
        } else {
            pscode(body);
        }
    }
    psstr("DX\n");
    endliteral();
    return true;
}

void noteheader(const char* text) {
    if (longtext(text)) anyliteral = true;
    if (text[0] == '!') {
        headers.emplace_back(text);
    } else if (starts(text, "header=")) {
        const char* p = text + 7;
        if (headernames.insert(value(p)).second) headers.emplace_back(text);
    }
}

void resetheaders() {
    headers.clear();
    headernames.clear();
    anyliteral = false;
}

void sendheaders() {
    textmode = false;
    double mag = runmag / (double)truemag() * nearratio(dvimag);
    if (anyliteral && (mag < 0.99999 || mag > 1.00001)) {
        char def[64];
        snprintf(def, sizeof def, "/DVImag %.6g def\n", mag);
        psstr(def);
    }
    for (const std::string& h : headers) {
        if (h[0] == '!') {
            psstr("SDict begin\n");
            pscode(h.c_str() + 1);
            psstr("end\n");
        } else {
            sendfile(h.c_str());
        }
    }
    if (anyliteral) sendhooks();
    headers.clear();
    anyliteral = false;
}

}  // namespace tavrek
