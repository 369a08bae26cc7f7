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
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"

namespace tavrek {

// Three families of steps of the square root of 1.2 around 100, 200 and 300
// dots per inch; no value occurs twice.
static struct magtablebuilder {
    magtablebuilder() {
        double s = sqrt(1.2);
        int k = 0;
        for (int n = -12; n <= 20; ++n) magtable[k++] = 0.5 * pow(s, n);
        for (int n = -16; n <= 16; ++n) magtable[k++] = 1.0 * pow(s, n);
        for (int n = -16; n <= 16; ++n) magtable[k++] = 1.5 * pow(s, n);
        std::sort(magtable, magtable + MAGSTEPS);
    }
} buildmagtable;

double magtable[MAGSTEPS];
double devtable[MAGSTEPS];
static int32_t devfor = 0;  // the resolution devtable was made for
int magindex;
int16_t gforder, pkorder, pxlorder;

// The steps of magnification numbers: the ratios scaled to the run's
// resolution (at 300 dpi the ratios themselves).
static const double* devsteps() {
    if (devfor != resolution) {
        double k = dpiscale();
        for (int i = 0; i < MAGSTEPS; ++i) devtable[i] = magtable[i] * k;
        devfor = resolution;
    }
    return devtable;
}

int magnumber(int i) { return (int)(1000.0 * devsteps()[i] + 0.5); }
static int rationumber(int i) { return (int)(1000.0 * magtable[i] + 0.5); }

// Magnification numbers compare as unsigned here, so a negative one lies
// above every entry; a value on a midpoint goes to the upper neighbour.
static double nearest(const double* table, int32_t m, int& index) {
    uint32_t um = (uint32_t)m;
    int choice = MAGSTEPS - 1;
    for (int i = 1; i < MAGSTEPS; ++i) {
        uint32_t e = (uint32_t)(int)(1000.0 * table[i] + 0.5);
        if (um < e) {
            uint32_t mid = (uint32_t)(1000.0 * (table[i - 1] + table[i]) / 2 + 0.5);
            choice = mid > um ? i - 1 : i;
            break;
        }
        if (um == e) {
            choice = i;
            break;
        }
    }
    index = choice;
    return table[choice];
}

double nearmag(int32_t m) { return nearest(devsteps(), m, magindex); }

double nearratio(int32_t m) {
    int ignored;
    return nearest(magtable, m, ignored);
}

// The largest number a font file's name takes (PXL folders are the number).
constexpr double NAMEDMAG = 32767;

int32_t exactsize(int32_t r, int32_t dvimag, int32_t runmag) {
    double lo = rationumber(0), hi = rationumber(MAGSTEPS - 1);
    double t = (double)truemag();
    double x = (double)runmag / t * (r / 1000.0) * (dvimag / 1000.0) * t;
    auto beyond = [&](double v, double k) { return v < lo * k || v > hi * k; };
    if (!beyond(r, 1.0) && !beyond(dvimag, 1.0) && !beyond(x, dpiscale())) return 0;
    if (!(x >= 1.0 && x <= NAMEDMAG)) return 0;
    return (int32_t)(x + 0.5);
}

void fontpath(namelist names, const char* dir, const char* name, int32_t mag) {
    double q = (mag + 3) / 5.0;
    int r = (int)q;
    if (q == (double)r) --r;
    for (int i = 0; i < NAMESLOTS; ++i) names[i].clear();
    int slot = 0;
    std::string d(dir), n(name);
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
            substavail = false;
            return 0;
        }
    }
    pseek(subfile, 0, SEEK_SET);
    char line[257];
    int lineno = 0;
    while (pgets(line, sizeof line, subfile)) {
        ++lineno;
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
                if (!storesub(subname, w2, lineno)) continue;
                submag = m2;
                return 1;
            }
            continue;
        }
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
