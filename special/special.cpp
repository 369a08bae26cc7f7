// Inclusion of PostScript files.
//
// The file's name comes from the DVI file; it is only ever opened for
// reading, never handed to a shell or interpreted in any other way.
#include "special/special.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"
#include "special/color.h"
#include "special/figfile.h"
#include "special/figure.h"
#include "special/filekeep.h"
#include "special/literal.h"
#include "special/paper.h"

namespace tavrek {

namespace {

bool startswith(const char* s, size_t len, const char* prefix) {
    size_t k = strlen(prefix);
    return len >= k && memcmp(s, prefix, k) == 0;
}

}  // namespace

// Reads one line, or the first `cap` bytes of a longer one, into buf (NULs
// and all); returns its length, 0 at the end of the file.
size_t readpiece(pfile* f, char* buf, size_t cap) {
    size_t n = 0;
    int c;
    while (n < cap && (c = pgetc(f)) != EOF) {
        buf[n++] = (char)c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n;
}

// The output file itself cannot be included: copying it into itself would
// lengthen it as fast as it is read, until the disk is full.
bool isoutput(pfile* f) { return psstream && psame(f, psstream); }

void specreport(const char* text, const char* first) {
    conprintf("\r\n%s\r\n", shown(first).c_str());
    conprintf("\\special{%s} request ignored\r\n", shown(text).c_str());
    conprintf("Current TeX page counters: [%s]\r\n", pagecounters());
}

std::unordered_set<std::string> plainnames;

// Only plain files are included: a device or a pipe named by a DVI file
// could block the run or never end (such as /dev/zero), and opening some
// devices does something by itself. So a name is asked about before it is
// first opened, and never opened when it names anything but a regular file
// (as written, or in its form with '/' when nothing is there as written).
// A name found to be a plain file is opened straight away when a later page
// names it again, as a logo on every page does; the open still refuses
// anything but a regular file.
//
// A file read before and unchanged since is read from its copy in memory
// (special/filekeep.h), which is a plain file's by then.
pfile* specopen(const char* name, figfacts** facts) {
    figfacts* known = nullptr;
    const bool plain = plainnames.count(name) != 0;
    pfile* f = plain ? keptfile(name, &known) : nullptr;
    if (!f && (plain || !pnotregular(name))) {
        f = pfopen(name, "r");
        if (f) plainnames.emplace(name);
        if (f && !isoutput(f)) known = keepfile(name, f);
    }
    tracedopen(f, name, "r");
    if (f && isoutput(f)) {
        pfclose(f);
        f = nullptr;
        known = nullptr;
    }
    if (facts) *facts = known;
    return f;
}

std::unordered_map<std::string, std::string> searchednames;

pfile* specfind(const char* name, texkind kind, figfacts** facts) {
    bool relative = name[0] != '/' && name[0] != '\\' && !(name[0] && name[1] == ':');
    if (relative && !dvidir.empty()) {
        std::string beside = dvidir + name;
        if (pfile* f = specopen(beside.c_str(), facts)) return f;
    }
    if (pfile* f = specopen(name, facts)) return f;
    std::string key = std::to_string((int)kind) + ":" + name;
    auto known = searchednames.find(key);
    if (known != searchednames.end() && plainnames.count(known->second)) return specopen(known->second.c_str(), facts);
    std::string found = texfind(name, kind);
    if (found.empty()) return nullptr;
    pfile* f = specopen(found.c_str(), facts);
    if (f) searchednames[key] = found;
    return f;
}

namespace {

// Which of the placing requests the text is ("overlay ", "include ",
// "insert "), and the file name that follows; false for any other text.
bool placing(const char* text, bool& overlay, const char*& name) {
    static const struct {
        const char* word;
        bool overlay;
    } requests[] = {{"overlay ", true}, {"include ", false}, {"insert ", false}};
    for (const auto& r : requests) {
        if (const char* rest = prefixed(text, r.word)) {
            overlay = r.overlay;
            name = rest;
            return true;
        }
    }
    return false;
}

// The family a \special belongs to, by its first byte: each family's words
// begin with bytes of their own, so one look finds the one reader that can
// take the text, and only that reader reads it. False when that reader does
// not take it either (a text of no family, or one its reader refuses).
//   p  papersize= (paper), ps: (literal code), psfile= (figure)
//   l  landscape (paper)       c b  color, background (colour)
//   "  ! h  literal code, header code, header=   P  PSfile= (figure)
bool family(const char* text) {
    switch (text[0]) {
        case 'p':
            if (text[1] != 's') return paperspecial(text);
            return text[2] == ':' ? literal(text) : figure(text);
        case 'l': return paperspecial(text);
        case 'c':
        case 'b': return colorspecial(text);
        case '"':
        case '!':
        case 'h': return literal(text);
        case 'P': return figure(text);
        default: return false;
    }
}

// The console report of a text that is no request this program knows.
void notunderstood(const char* text) {
    conprintf("\r\n[TeX \\special{%s} command not understood]\r\n", shown(text).c_str());
    conputs("Expected one of:\r\n");
    conputs("\t\\special{overlay filename} [relative to page origin in lower-left corner]\r\n");
    conputs("or\r\n");
    conputs("\t\\special{insert filename} [relative to current position]\r\n");
    conputs("or\r\n");
    conputs("\t\\special{include filename} [relative to current position]\r\n");
    conprintf("\\special{%s} request ignored\r\n", shown(text).c_str());
    conprintf("Current TeX page counters: [%s]\r\n", pagecounters());
}

// Whether the section has a line that begins with "%begin(plot)".
bool hasplot(pfile* f, const figspan& s) {
    static char line[BBOXLINE + 1];
    long left = s.length;
    pseek(f, s.from, SEEK_SET);
    size_t n;
    bool atstart = true, found = false;
    while (!found && (n = sectionpiece(f, line, BBOXLINE, left)) > 0) {
        found = atstart && startswith(line, n, "%begin(plot)");
        atstart = line[n - 1] == '\n';
    }
    return found;
}

// The body of an included file, unchanged, past the line rules: its marked
// section, or, in a file without one, all after its header comments (the
// lines that open it with "%"). It ends with a line end.
void includebody(pfile* f, const figspan& s, figsink& k) {
    static char line[BBOXLINE + 1];
    const bool marked = hasplot(f, s);
    long left = s.length;
    pseek(f, s.from, SEEK_SET);
    size_t n;
    bool atstart = true, inbody = !marked, header = true, lastnl = true;
    while ((n = sectionpiece(f, line, BBOXLINE, left)) > 0) {
        const bool linestart = atstart;
        atstart = line[n - 1] == '\n';
        if (!marked) {
            if (linestart && line[0] != '%') header = false;
            if (!header) sinkwrite(k, line, n), lastnl = atstart;
            continue;
        }
        bool marker = linestart && (inbody ? startswith(line, n, "%end(plot)") : startswith(line, n, "%begin(plot)"));
        if (marker) {
            if (inbody) break;
            inbody = true;
            // the rest of an over-long marker line is not part of the body
            while (!atstart && (n = sectionpiece(f, line, BBOXLINE, left)) > 0) atstart = line[n - 1] == '\n';
            continue;
        }
        if (inbody) sinkwrite(k, line, n), lastnl = atstart;
    }
    // A body that ends without a line end must not run into what follows.
    if (!lastnl) sinkwrite(k, eol(), strlen(eol()));
}

// "R 72 div R 72 div scale\n" of the run's resolution R, made again only
// when the resolution is another than it was made for.
const char* scaleline() {
    static int32_t madefor = -1;
    static char line[64];
    if (madefor != (int32_t)resolution) {
        snprintf(line, sizeof line, "%d 72 div %d 72 div scale\n", (int)resolution, (int)resolution);
        madefor = (int32_t)resolution;
    }
    return line;
}

// A number of the placement: an integer as the output has always written
// it, any other value as a real.
void placenumber(double v) {
    if (v == std::floor(v) && std::fabs(v) < 2147483648.0) {
        psnum((int32_t)v);
        return;
    }
    char buf[32];
    snprintf(buf, sizeof buf, "%.9g ", v);
    psstr(buf);
}

}  // namespace

void special(const char* text) {
    if (family(text)) return;  // of paper, the pre-scan has done all there is to do
    bool overlay;
    const char* name;
    if (!placing(text, overlay, name)) {
        notunderstood(text);
        return;
    }

    figfacts* known = nullptr;
    pfile* f = specopen(name, &known);
    if (!f) {
        std::string found = texfind(name, TEXFIGURE);
        if (!found.empty()) f = specopen(found.c_str(), &known);
    }
    if (!f) {
        std::string first = std::string("Open failure on \\special file [") + name + "]";
        specreport(text, first.c_str());
        return;
    }
    figspan sec;
    if (!figsection(f, sec, known)) {
        pfclose(f);
        std::string first = std::string("Bad DOS EPS header in \\special file [") + name + "]";
        specreport(text, first.c_str());
        return;
    }
    // An overlay covers the whole letter-size page; the others are placed by
    // the file's own box.
    double box[4] = {0, 0, 612, 792};
    if (!overlay && !figbox(f, sec, box, known)) {
        pfclose(f);
        specreport(text, "Could not find PostScript %%BoundingBox command needed to position plot on page");
        return;
    }

    // The line as conprintf("\r\n\t[\\special{%s}] \r\n", shown(text)) makes
    // it, without the formatting.
    conputs("\r\n\t[\\special{");
    conputs(shown(text).c_str());
    conputs("}] \r\n");
    textmode = false;
    psstr("save\n");
    psstr(scaleline());
    if (!overlay) {
        int32_t X = hh, Y = pagerows() - vv;
        setpsxy(X, Y);
        placenumber((double)(72L * X / resolution) - box[0]);
        placenumber((double)(72L * Y / resolution) - box[1]);
        psstr("translate\n");
    }
    // The body runs protected, as figures do, and its comments are
    // bracketed so that they are not taken for the document's own.
    psstr("FP\n");
    if (outcol != 0) textchr('\n');
    if (!figrun(f, sec, name, includebody, known)) {
        std::string first = std::string("Too large \\special file [") + name + "]";
        specreport(text, first.c_str());
    }
    psstr("FS\n");
    psstr("restore\n");
    pfclose(f);
    if (!quiet) conputs(" [OK]\r\n");
    if (pfailed(psstream) && pdiskfull()) fatalmsg("special():  Output error -- disk storage probably full");
}

}  // namespace tavrek
