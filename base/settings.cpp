// Defaults and environment: the first thing a run does, before any switch.
#include "base/settings.h"

#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "base/platform.h"
#include "base/resolution.h"

namespace tavrek {

// Holds the run's settings and fills them in layers: setdefaults builds the mask tables, stores
// the built-in values, then lets environment variables replace some of them. The long options'
// settings stand apart and are cleared by resetlongopts. The string routines ignore ASCII case
// only.
bool wholefontbuf, forwardorder, logenabled, quiet, reloadperpage;
uint16_t copies, debugcode;
int32_t runmag;
pagerange pageranges[MAXRANGES];
int16_t npageranges;
int16_t charsizelimit;
double xoffset, yoffset;
char subfilename[PATHCAP + 1];
char DVIHELP[DVIHELPCAP + 1], TEXINPUTS[TEXINPUTSCAP + 1], TEXFONTS[TEXFONTSCAP + 1], FONTLIST[FONTLISTCAP + 1];
bool fontfolder;
const char* subbase = "texfonts";
const char* subext = ".sub";
uint32_t pixelbit[32], power2[32], lowbits[33];

// A value of exactly `cap` characters is accepted, since the settings' arrays have one more byte
// for the terminator.
void setstring(char* dest, int cap, const char* value, const char* what) {
    size_t n = strlen(value);
    if (n > (size_t)cap) {
        snprintf(msgbuf, sizeof msgbuf,
                 "setdefaults():  %s value of %zu characters is longer than the system's path limit of %d", what, n,
                 cap);
        fatalmsg(msgbuf);
    }
    memcpy(dest, value, n + 1);
}

void setdefaults() {
    pixelbit[31] = 1;
    // Pixel 0 is the leftmost, highest bit: pixelbit[0] is 0x80000000.
    for (int k = 30; k >= 0; --k) pixelbit[k] = pixelbit[k + 1] << 1;
    power2[0] = 1;
    for (int k = 1; k < 32; ++k) power2[k] = power2[k - 1] << 1;
    lowbits[0] = 0;
    // Built from the previous entry, so lowbits[32] becomes all ones without a shift by 32, which
    // is undefined; lowbits[3] is 4 | 3 = 7.
    for (int k = 1; k <= 32; ++k) lowbits[k] = power2[k - 1] | lowbits[k - 1];

    debugcode = 0;
    resolution = BASEDPI;
    maxdrift = 2;
    maxpos = 32767;
    // truemag() depends on the resolution, so that is set first: 5 x 300 gives 1500.
    runmag = truemag();
    charsizelimit = 150;
    reloadperpage = false;
    npageranges = 0;
    copies = 1;
    xoffset = yoffset = 1.0;
    subfilename[0] = '\0';
    wholefontbuf = false;
    logenabled = true;
    quiet = false;
    forwardorder = false;

    strcpy(DVIHELP, "type d:\\tex\\dvi.hlp");
    strcpy(TEXINPUTS, "d:\\tex\\inputs\\");
    strcpy(TEXFONTS, "d:\\tex\\fonts\\");
    strcpy(FONTLIST, "PK-GF-PXL");
    fontfolder = false;

    if (const char* e = penv("DVIHELP")) setstring(DVIHELP, DVIHELPCAP, e, "DVIHELP");
    if (const char* e = penv("TEXINPUTS")) setstring(TEXINPUTS, TEXINPUTSCAP, e, "TEXINPUTS");
    if (const char* e = penv("TEXFONTS")) {
        setstring(TEXFONTS, TEXFONTSCAP, e, "TEXFONTS");
        fontfolder = true;
    }
    if (const char* e = penv("FONTLIST")) setstring(FONTLIST, FONTLISTCAP, e, "FONTLIST");
    // Comes after runmag has its default, because setresolution rescales it along with the
    // resolution.
    if (const char* e = penv("TAVREKDPI")) setresolution(e, "TAVREKDPI");
}

void folderprefix(char* setting, int cap) {
    size_t n = strlen(setting);
    // An empty setting stays empty, since a slash alone would name the root. The slash needs a
    // free character: at length cap - 1 it still fits, at cap it does not.
    if (n == 0 || n >= (size_t)cap || setting[n - 1] == '/' || setting[n - 1] == '\\') return;
    if (!pisfolder(setting)) return;
    setting[n] = '/';
    setting[n + 1] = '\0';
}

static inline int fold(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int16_t strcmpnc(const char* a, const char* b) {
    while (*a && fold((unsigned char)*a) == fold((unsigned char)*b)) {
        ++a;
        ++b;
    }
    // Bytes compare as signed, so 0xE9 counts as -23 and sorts before every ASCII letter.
    return (int16_t)((int8_t)fold((unsigned char)*a) - (int8_t)fold((unsigned char)*b));
}

int strfindnc(const char* s, const char* p) {
    int ls = (int)strlen(s), lp = (int)strlen(p);
    // The lengths are ints so that a pattern longer than the text gives a negative bound and -1;
    // an empty pattern matches at 0.
    for (int i = 0; i <= ls - lp; ++i) {
        int k = 0;
        while (k < lp && fold((unsigned char)s[i + k]) == fold((unsigned char)p[k])) ++k;
        if (k == lp) return i;
    }
    return -1;
}

std::string outputname;
std::vector<countrange> countlist;
bool dscoutput;
bool fontlisting;

void resetlongopts() {
    outputname.clear();
    countlist.clear();
    dscoutput = false;
    fontlisting = false;
}

// Ranges may overlap or come in any order; one whose first exceeds its last matches nothing.
bool countwanted(int32_t count0) {
    if (countlist.empty()) return true;
    for (const countrange& r : countlist)
        if (r.first <= count0 && count0 <= r.last) return true;
    return false;
}

}  // namespace tavrek
