// Figures of the "PSfile=" and "psfile=" \special commands.
//
// The file (the PostScript section of a DOS EPS file) goes to the output
// whole and unchanged, between FB and FE of the prolog; FR runs it from the
// output as a file of its own, its bytes counted, so that an error in it
// ends the figure, not the document, and nothing it holds ends it early.
#include "special/figure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "postscript/textout.h"
#include "special/figfile.h"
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

    figfacts* known = nullptr;
    pfile* f = specfind(name.c_str(), TEXFIGURE, &known);
    if (!f) {
        std::string first = std::string("Open failure on \\special file [") + name + "]";
        specreport(text, first.c_str());
        return true;
    }
    figspan sec;
    if (!figsection(f, sec, known)) {
        pfclose(f);
        std::string first = std::string("Bad DOS EPS header in \\special file [") + name + "]";
        specreport(text, first.c_str());
        return true;
    }
    // Scaling to a size and clipping to the box need the box; the file's
    // own comment gives it when the keywords do not.
    bool needbox = pl.rwi > 0 || pl.rhi > 0 || pl.clip;
    if (needbox && !pl.hasbox()) {
        double b[4];
        if (!figbox(f, sec, b, known) || b[2] <= b[0] || b[3] <= b[1]) {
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
    if (!figrun(f, sec, name.c_str(), wholefigure, known)) {
        std::string first = std::string("Too large \\special file [") + name + "]";
        specreport(text, first.c_str());
    }
    pfclose(f);
    psstr("FE\n");
    endliteral();
    return true;
}

}  // namespace tavrek
