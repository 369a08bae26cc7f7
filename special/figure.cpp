// Figures of the "PSfile=" and "psfile=" \special commands.
//
// The file goes to the output whole and unchanged, between FB and FE of the
// prolog; FR runs it from the output as a file of its own up to the end
// marker below, so that an error in it ends the figure, not the document.
#include "special/figure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "postscript/textout.h"
#include "special/literal.h"
#include "special/special.h"

namespace tavrek {

namespace {

struct placement {
    double hoffset = 0, voffset = 0, hscale = 100, vscale = 100, angle = 0;
    double hsize = 0, vsize = 0;   // 0: not given
    double box[4] = {0, 0, 0, 0};  // llx lly urx ury
    bool boxgiven[4] = {false, false, false, false};
    double rwi = 0, rhi = 0;  // 0: not given
    bool clip = false;
    bool hasbox() const {
        return boxgiven[0] && boxgiven[1] && boxgiven[2] && boxgiven[3] && box[2] > box[0] && box[3] > box[1];
    }
};

// key=value words after the name; unknown keys are passed over.
void readkeys(const char* p, placement& pl) {
    static const struct {
        const char* key;
        double placement::*field;
    } numbers[] = {{"hoffset", &placement::hoffset}, {"voffset", &placement::voffset}, {"hscale", &placement::hscale},
                   {"vscale", &placement::vscale},   {"angle", &placement::angle},     {"hsize", &placement::hsize},
                   {"vsize", &placement::vsize},     {"rwi", &placement::rwi},         {"rhi", &placement::rhi}};
    static const char* const boxkeys[] = {"llx", "lly", "urx", "ury"};
    while (*p) {
        while (*p == ' ') ++p;
        const char* word = p;
        while (*p && *p != ' ' && *p != '=') ++p;
        std::string key(word, (size_t)(p - word));
        double v = 0;
        if (*p == '=') {
            char* end;
            v = strtod(p + 1, &end);
            if (!std::isfinite(v)) v = 0;
            p = end;
            while (*p && *p != ' ') ++p;
        }
        if (key == "clip") pl.clip = true;
        for (const auto& n : numbers)
            if (key == n.key) pl.*n.field = v;
        for (int i = 0; i < 4; ++i)
            if (key == boxkeys[i]) pl.box[i] = v, pl.boxgiven[i] = true;
    }
}

void number(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    psstr(buf);
    textchr(' ');
}

// The bytes of the PostScript part: a DOS EPS file holds it at an offset,
// with a preview beside it; any other file is all PostScript.
void copyfigure(pfile* f) {
    uint8_t head[12];
    long from = 0, length = -1;
    pseek(f, 0, SEEK_SET);
    if (preadbytes(head, sizeof head, f) == sizeof head && head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 &&
        head[3] == 0xC6) {
        from = (long)(head[4] | head[5] << 8 | head[6] << 16 | (uint32_t)head[7] << 24);
        length = (long)(head[8] | head[9] << 8 | head[10] << 16 | (uint32_t)head[11] << 24);
    }
    pseek(f, from, SEEK_SET);
    char buf[8192];
    char last = '\n';
    size_t n;
    while (length != 0 &&
           (n = preadbytes(buf, length > 0 && (size_t)length < sizeof buf ? (size_t)length : sizeof buf, f)) > 0) {
        pwritebytes(buf, n, psstream);
        last = buf[n - 1];
        if (length > 0) length -= (long)n;
    }
    if (last != '\n') pseol();
}

}  // namespace

bool figure(const char* text) {
    const char* p;
    if (strncmp(text, "PSfile=", 7) == 0 || strncmp(text, "psfile=", 7) == 0)
        p = text + 7;
    else
        return false;
    std::string name;
    if (*p == '"') {
        const char* close = strchr(p + 1, '"');
        if (!close) close = p + strlen(p);
        name.assign(p + 1, (size_t)(close - p - 1));
        p = *close ? close + 1 : close;
    } else {
        while (*p && *p != ' ') name += *p++;
    }
    placement pl;
    readkeys(p, pl);

    pfile* f = specfind(name.c_str());
    if (!f) {
        std::string first = std::string("Open failure on \\special file [") + name + "]";
        specreport(text, first.c_str());
        return true;
    }
    // Scaling to a size and clipping to the box need the box; the file's
    // own comment gives it when the keywords do not.
    bool needbox = pl.rwi > 0 || pl.rhi > 0 || pl.clip;
    if (needbox && !pl.hasbox()) {
        int16_t b[4];
        if (!findbox(f, b) || b[2] <= b[0] || b[3] <= b[1]) {
            pfclose(f);
            specreport(text, "Could not find PostScript %%BoundingBox command needed to position plot on page");
            return true;
        }
        for (int i = 0; i < 4; ++i) pl.box[i] = b[i], pl.boxgiven[i] = true;
    }

    beginliteral();
    pixelpoint("FB");
    textchr('\n');
    if (pl.hoffset != 0 || pl.voffset != 0) number(pl.hoffset), number(pl.voffset), psstr("translate\n");
    if (pl.hscale != 100 || pl.vscale != 100) number(pl.hscale / 100), number(pl.vscale / 100), psstr("scale\n");
    if (pl.angle != 0) number(pl.angle), psstr("rotate\n");
    if (pl.hasbox()) {
        double w = pl.box[2] - pl.box[0], ht = pl.box[3] - pl.box[1];
        double sx = pl.rwi > 0 ? pl.rwi / 10 / w : 0, sy = pl.rhi > 0 ? pl.rhi / 10 / ht : 0;
        if (sx == 0) sx = sy;
        if (sy == 0) sy = sx;
        if (sx != 0 && (sx != 1 || sy != 1)) number(sx), number(sy), psstr("scale\n");
        if (pl.box[0] != 0 || pl.box[1] != 0) number(-pl.box[0]), number(-pl.box[1]), psstr("translate\n");
        if (pl.clip)
            for (int i = 0; i < 4; ++i) number(pl.box[i]);
        if (pl.clip) psstr("FC\n");
    }
    if (!pl.clip && (pl.hsize > 0 || pl.vsize > 0)) {
        number(0), number(0), number(pl.hsize > 0 ? pl.hsize : 612), number(pl.vsize > 0 ? pl.vsize : 792);
        psstr("FC\n");
    }
    if (outcol != 0) textchr('\n');
    std::string shown = name;
    for (char& c : shown)
        if ((unsigned char)c < ' ') c = '?';
    containedbegin();
    std::string open = "%%BeginDocument: " + shown + eol();
    pwritebytes(open.data(), open.size(), psstream);
    copyfigure(f);
    pputs("%%EndDocument", psstream);
    pseol();
    containedend();
    pfclose(f);
    psstr("FE\n");
    endliteral();
    return true;
}

}  // namespace tavrek
