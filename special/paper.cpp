// Paper size and landscape.
//
//   papersize=W,H    W and H TeX dimensions (in, cm, mm, pt, bp, pc, dd,
//                    cc, sp, each optionally after "true")
//   landscape
#include "special/paper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/resolution.h"
#include "base/settings.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"

namespace tavrek {

void resetpaper() {
    paperw = paperh = 0;
    pagebottom = pagerows();
    landscape = false;
}

bool texdimen(const char* s, const char** end, double& bp) {
    // TeX points in each unit.
    static const struct {
        const char* name;
        double pt;
    } units[] = {{"pt", 1.0},          {"in", 72.27}, {"bp", 72.27 / 72.0},    {"cm", 72.27 / 2.54},
                 {"mm", 72.27 / 25.4}, {"pc", 12.0},  {"dd", 1238.0 / 1157.0}, {"cc", 12.0 * 1238.0 / 1157.0},
                 {"sp", 1.0 / 65536.0}};
    const char* p = s;
    while (*p == ' ') ++p;
    bool neg = false;
    while (*p == '+' || *p == '-' || *p == ' ') neg ^= *p++ == '-';
    double val = 0, scale = 1;
    bool digits = false, frac = false;
    for (; isdigit((unsigned char)*p) || ((*p == '.' || *p == ',') && !frac); ++p) {
        if (*p == '.' || *p == ',') {
            frac = true;
        } else {
            digits = true;
            if (frac) scale /= 10;
            val = frac ? val + (*p - '0') * scale : val * 10 + (*p - '0');
        }
    }
    if (!digits) return false;
    while (*p == ' ') ++p;
    if (strncmp(p, "true", 4) == 0) p += 4;
    while (*p == ' ') ++p;
    for (const auto& u : units) {
        if (strncmp(p, u.name, 2) == 0) {
            bp = (neg ? -val : val) * u.pt * 72.0 / 72.27;
            if (end) *end = p + 2;
            return true;
        }
    }
    return false;
}

namespace {

// "papersize=W,H": true with the size in points when the text is one.
bool papersize(const char* text, double& w, double& h) {
    if (strncmp(text, "papersize=", 10) != 0) return false;
    const char* p;
    if (!texdimen(text + 10, &p, w)) return false;
    while (*p == ' ') ++p;
    if (*p++ != ',') return false;
    if (!texdimen(p, &p, h)) return false;
    while (*p == ' ') ++p;
    return *p == '\0' && w > 0 && h > 0 && w < 1e5 && h < 1e5;
}

}  // namespace

void paperscan(const char* text) {
    if (text[0] != 'l' && (text[0] != 'p' || text[1] != 'a')) return;  // neither papersize= nor landscape
    double w, h;
    if (papersize(text, w, h)) {
        paperw = w;
        paperh = h;
        // Material below 11 inches is on a taller page (A4's footers).
        double rows = std::round(h * (double)resolution / 72.0);
        pagebottom = rows > pagerows() ? (int32_t)std::min(rows, (double)maxpos) : pagerows();
    } else if (strcmp(text, "landscape") == 0) {
        landscape = true;
    }
}

bool paperspecial(const char* text) {
    double w, h;
    return papersize(text, w, h) || strcmp(text, "landscape") == 0;
}

void papersetup() {
    if (paperw <= 0 && !landscape) return;
    textmode = false;
    // In the output of --dsc the request is part of its whole setup section.
    if (!dscoutput) psstr("%%BeginSetup\n");
    if (paperw > 0) {
        // The device's page sizes are whole points: A4 (595.28 by 841.89)
        // is asked for as 595 by 842.
        // A turned page is asked for as the device holds it.
        psnum((int32_t)std::lround(landscape ? paperh : paperw));
        psnum((int32_t)std::lround(landscape ? paperw : paperh));
        psstr("PA\n");
    }
    if (landscape) psstr("LS\n");
    if (!dscoutput) psstr("%%EndSetup\n");
}

}  // namespace tavrek
