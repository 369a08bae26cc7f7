// The font listing (--fonts): the fonts are read as a run reads them, and
// each record is then described.
#include "driver/listfonts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "driver/run.h"
#include "dvi/dvifile.h"
#include "dvi/magsteps.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "fonts/texfonts.h"
#include "fonts/vfread.h"

namespace tavrek {

namespace {

// Step i of the magnification table as TeX writes it: the table's three
// families are 1/3, 2/3 and 1 times true size, each in steps of magstep
// 0.5 (a factor of the square root of 1.2).
std::string stepsize(int i) {
    static const struct {
        double family;
        const char* after;
    } families[] = {{1.5, ""}, {1.0, "*2/3"}, {0.5, "/3"}};
    double s = sqrt(1.2);
    for (const auto& f : families) {
        int n = (int)lround(log(magtable[i] / f.family) / log(s));
        if (fabs(f.family * pow(s, n) - magtable[i]) > 1e-9 * magtable[i]) continue;
        if (n == 0 && f.after[0] == '\0') return "1";
        char half[16];
        if (n % 2 == 0)
            snprintf(half, sizeof half, "%d", n / 2);
        else
            snprintf(half, sizeof half, "%.1f", n / 2.0);
        return std::string("magstep(") + half + ")" + f.after;
    }
    return "?";
}

// An exact size against true size: six decimals, trailing zeros dropped.
std::string exactratio(int32_t mag) {
    char text[32];
    snprintf(text, sizeof text, "%.6f", (double)mag / (double)truemag());
    std::string r = text;
    while (!r.empty() && r.back() == '0') r.pop_back();
    if (!r.empty() && r.back() == '.') r.pop_back();
    return r;
}

// A field of the listing: bytes outside printable ASCII (a tab, a line
// end) become "?", so that every record stays one line of fields.
std::string field(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if ((unsigned char)c < 0x21 || (unsigned char)c > 0x7e) c = '?';
    return out;
}

void fontline(const font_entry* f, const std::string& from) {
    nearmag(f->reqmag);
    int g = magindex;
    int32_t mag = f->exactmag ? f->exactmag : magnumber(g);
    std::string size = f->exactmag ? exactratio(mag) : stepsize(g);
    const char* kind = f->virt ? "virtual" : f->rasterfn ? "bitmap" : "missing";
    std::string path = f->virt || f->rasterfn ? field(f->filename) : "-";
    printf("font\t%s\t%d\t%d\t%s\t%d\t%s\t%s\t%s\r\n", field(f->fontname).c_str(), magdpi(mag), (int)mag, size.c_str(),
           (int)f->arealen, from.c_str(), kind, path.c_str());
}

}  // namespace

void listfonts(const char* name) {
    rankformats();
    memset(texcounters, 0, sizeof texcounters);
    startfonts();
    openinput(name);
    readpre();
    readpages();
    readfonts(readfont);

    // fontchain holds the newest record first; a virtual font's local
    // fonts were made while it was read, right after it.
    std::vector<const font_entry*> records;
    std::unordered_map<const font_entry*, const font_entry*> owner;
    int defined = 0;
    for (const font_entry* f = fontchain; f; f = f->next) {
        records.insert(records.begin(), f);
        if (f->virt)
            for (const font_entry* local : f->virt->fonts) owner[local] = f;
    }
    for (const font_entry* f : records)
        if (!owner.count(f)) ++defined;
    // The listing follows what the console has said of the fonts, also
    // where both go to one file.
    conflush();
    printf("dvi\t%s\t%d\t%d\r\n", field(dviname).c_str(), (int)dvimag, defined);
    for (const font_entry* f : records) {
        auto at = owner.find(f);
        fontline(f, at == owner.end() ? "-" : field(at->second->fontname));
    }
    if (fflush(stdout) != 0 || ferror(stdout))
        fatalmsg("listfonts():  Output error -- the standard output cannot be written");
    pfclose(dvistream);
    dvistream = nullptr;
    endfonts();
}

}  // namespace tavrek
