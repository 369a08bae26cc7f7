// Literal PostScript of \special commands.
//
// The code is the document's own and goes to the output as it is, its long
// lines broken only at blanks outside its strings and comments (the output's
// own string rules would break the escapes of its strings); "ps::[nobreak]"
// code is written as one line.
#include "special/literal.h"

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

bool starts(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

}  // namespace

// The code goes out as it is, on the line begun, broken only at a blank
// outside any string and comment once a line has 70 characters; its own
// line ends stay. It ends with a line end.
void pscode(const char* s) {
    std::string out;
    int col = outcol, depth = 0;
    bool comment = false, escape = false;
    for (; *s; ++s) {
        char c = *s;
        if (c == '\n') {
            out += eol();
            col = 0;
            comment = false;
            continue;
        }
        if (c == ' ' && col >= 70 && depth == 0 && !comment) {
            out += eol();
            col = 0;
            continue;
        }
        out += c;
        ++col;
        if (comment) continue;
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
    out += eol();
    pwritebytes(out.data(), out.size(), psstream);
    outcol = 0;
}

namespace {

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
    static const char* const kinds[] = {"ps:", "\"", "!", "header=", "PSfile=", "psfile="};
    for (const char* k : kinds) {
        size_t len = strlen(k);
        if (n >= len && memcmp(start, k, len) == 0) return true;
    }
    return false;
}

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
    if (starts(text, "!") || starts(text, "header=")) return true;  // sent before the first page
    if (starts(text, "\"")) {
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
    if (!starts(text, "ps:")) return false;
    beginliteral();
    const char* body = text + 3;
    if (starts(body, ":[begin]")) {
        pixelpoint("PM ");
        pscode(body + 8);
    } else if (starts(body, ":[end]")) {
        psstr("PX ");
        pscode(body + 6);
    } else if (starts(body, ":[nobreak]")) {
        psstr("PX\n");
        const char* raw = body + 10;
        pwritebytes(raw, strlen(raw), psstream);
        pseol();
    } else if (starts(body, ":")) {
        psstr("PX ");
        pscode(body + 1);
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
    if (longspecial(text, strlen(text))) anyliteral = true;
    if (starts(text, "header=")) {
        const char* p = text + 7;
        if (!headernames.insert(value(p)).second) return;
    }
    if (starts(text, "!") || starts(text, "header=")) headers.emplace_back(text);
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
