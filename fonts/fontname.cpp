// Magnification steps, font file names and the substitution file.
#include "fonts/fontname.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/platform.h"
#include "base/settings.h"
#include "dvi/dvifile.h"

namespace tavrek {

// Works out where a font's raster file may lie and which font can stand in for it. fontpath only
// builds names; fontsub opens the substitution file at the first need and rereads it from the top
// at each look-up, taking the first line that fits. The open file, its path and the marks of
// reported lines last between calls: newsubstreports clears the marks alone, resetsubst all of
// them.
int16_t gforder, pkorder, pxlorder;

// GF and PK directories are numbered in dots per inch, which r gives as mag / 5 rounded to the
// nearest: 1502 gives q = 301.0, a whole number, so r drops to 300, while 1503 gives 301.2 and r =
// 301. PXL directories carry mag itself. Nothing is put between dir and the number.
void fontpath(namelist names, const char* dir, const char* name, int32_t mag) {
    double q = (mag + 3) / 5.0;
    int r = (int)q;
    if (q == (double)r) --r;
    for (int i = 0; i < NAMESLOTS; ++i) names[i].clear();
    int slot = 0;
    std::string d(dir), n(name);
    // A format ranked outside 0 to 2 gets no name; formats of equal rank are all listed, GF before
    // PK before PXL.
    for (int place = 0; place <= 2; ++place) {
        if (gforder == place) names[slot++] = d + std::to_string(r) + "\\" + n + ".gf";
        if (pkorder == place) names[slot++] = d + std::to_string(r) + "\\" + n + ".pk";
        if (pxlorder == place) names[slot++] = d + std::to_string(mag) + "\\" + n + ".pxl";
    }
}

// The substitution file: opened at the first need, kept for the whole run.
static bool substavail = true;
static pfile* subfile = nullptr;
static std::string subpath;
static std::vector<bool> badreported;  // entry n: bad line n reported for this DVI file

void resetsubst() {
    if (subfile) pfclose(subfile);
    subfile = nullptr;
    substavail = true;
    subpath.clear();
    badreported.clear();
}

void newsubstreports() { badreported.clear(); }

static pfile* opensub(const std::string& path) {
    pfile* f = pfopen(path.c_str(), "r");
    tracedopen(f, path.c_str(), "r");
    if (f) subpath = path;
    return f;
}

// Pieces of the patterns " %s %d -> %s %d" and " %s -> %s".
static void skipws(const char*& p) {
    while (isspace((unsigned char)*p)) ++p;
}
static bool scanword(const char*& p, std::string& out) {
    skipws(p);
    const char* s = p;
    while (*p && !isspace((unsigned char)*p)) ++p;
    out.assign(s, p);
    return p > s;
}
// Without a digit p is put back before the sign and out is left as it was. The sum is unsigned, so
// too long a number wraps: 4294967297 reads as 1.
static bool scannum(const char*& p, int32_t& out) {
    skipws(p);
    const char* s = p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (!isdigit((unsigned char)*p)) {
        p = s;
        return false;
    }
    uint32_t v = 0;
    while (isdigit((unsigned char)*p)) v = v * 10 + (uint32_t)(*p++ - '0');
    out = (int32_t)(neg ? 0u - v : v);
    return true;
}
static bool scanarrow(const char*& p) {
    skipws(p);
    if (p[0] == '-' && p[1] == '>') {
        p += 2;
        return true;
    }
    return false;
}

// A replacement name longer than its slot is refused like a bad line.
static bool storesub(char* subname, const std::string& word, int lineno) {
    // A word of exactly NAMECAP characters passes, so subname needs room for one byte more, the
    // terminator strcpy adds.
    if (word.size() > NAMECAP) {
        snprintf(msgbuf, sizeof msgbuf,
                 "fontsub():  Substitute name longer than %d characters at line %d in file [%s]: [%s]", NAMECAP, lineno,
                 subpath.c_str(), word.c_str());
        warnmsg(msgbuf);
        return false;
    }
    strcpy(subname, word.c_str());
    return true;
}

int fontsub(char* subname, int32_t& submag, const char* name, int32_t mag) {
    subname[0] = '\0';
    submag = 0;
    if (!substavail) return 0;
    if (!subfile) {
        subfile = opensub(subfilename);
        if (!subfile) subfile = opensub(std::string(subbase) + subext);
        if (!subfile) subfile = opensub(std::string(TEXINPUTS) + subbase + subext);
        if (!subfile) {
            // The failure is remembered, so that later look-ups do not try the three names again
            // until resetsubst.
            substavail = false;
            return 0;
        }
    }
    pseek(subfile, 0, SEEK_SET);
    char line[257];
    int lineno = 0;
    while (pgets(line, sizeof line, subfile)) {
        ++lineno;
        // Dots count as blanks and % starts a comment, so "cmr10.1500 -> cmr12.1800" reads as two
        // names with their numbers.
        char* c = line;
        for (; *c && *c != '%' && *c != '\r' && *c != '\n'; ++c)
            if (*c == '.') *c = ' ';
        *c = '\0';

        std::string w1, w2;
        int32_t m1 = 0, m2 = 0;
        const char* p = line;
        int items = 0;
        if (scanword(p, w1)) {
            ++items;
            if (scannum(p, m1)) {
                ++items;
                if (scanarrow(p) && scanword(p, w2)) {
                    ++items;
                    if (scannum(p, m2)) ++items;
                }
            }
        }
        if (items == 4) {
            if (m1 == mag && strcmpnc(w1.c_str(), name) == 0) {
                // A refused name leaves subname empty, and the search goes on with the later
                // lines.
                if (!storesub(subname, w2, lineno)) continue;
                submag = m2;
                return 1;
            }
            continue;
        }
        // The longer pattern has moved p, so the shorter one starts over. "cmr10 -> cmr12" comes
        // here with one item, having no number after the name; "cmr10 1500 -> cmr12" fits neither
        // pattern and is reported.
        p = line;
        items = 0;
        if (scanword(p, w1)) {
            ++items;
            if (scanarrow(p) && scanword(p, w2)) ++items;
        }
        if (items == 2) {
            if (strcmpnc(w1.c_str(), name) == 0) {
                if (!storesub(subname, w2, lineno)) continue;
                return 1;
            }
            continue;
        }
        p = line;
        skipws(p);
        if ((size_t)lineno >= badreported.size()) badreported.resize((size_t)lineno + 1);
        if (*p && !badreported[lineno]) {
            badreported[lineno] = true;
            snprintf(msgbuf, sizeof msgbuf, "fontsub():  Bad font substitution at line %d in file [%s]: [%s]", lineno,
                     subpath.c_str(), line);
            warnmsg(msgbuf);
        }
    }
    return 0;
}

}  // namespace tavrek
