// Virtual characters.
//
// A packet starts with its font's first local font selected and with
// w = x = y = z = 0; its pushes and pops are its own, and whatever it
// leaves on its stack is dropped. Its characters are set exactly as a
// page's are (setchar), so a local font that is virtual again comes back
// here; the reader refuses fonts that would nest without end, and the depth
// is checked here too, where the packets are run.
#include "dvi/vfchar.h"

#include <string>

#include "driver/diag.h"
#include "dvi/interp.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"
#include "fonts/fontrec.h"
#include "fonts/vfread.h"
#include "postscript/setchar.h"
#include "special/special.h"

namespace tavrek {

namespace {

struct vfregs {
    int32_t h, v, w, x, y, z;
    int16_t hh, vv;
};

int depth = 0;  // packets being run, one inside another

// A \special of a packet, held to the same limit as one on a page.
void packetspecial(const vf_entry& p, const vfcommand& c) {
    const char* start = p.texts.data() + c.a;
    const int32_t limit = speciallimit(start, (size_t)(c.b < 16 ? c.b : 16));
    if (c.b > limit) {
        snprintf(msgbuf, sizeof msgbuf,
                 "prtpage():  \\special{} string of %lu characters longer than DVI driver limit of %d -- truncated.",
                 (unsigned long)c.b, (int)limit);
        warnmsg(msgbuf);
    }
    std::string text = p.texts.substr((size_t)c.a, (size_t)(c.b > limit ? limit : c.b));
    special(text.c_str());
}

void runpacket(const vf_entry& p, int32_t from, int32_t n) {
    vfregs stack[VFSTACK];
    int sp = 0;
    int32_t w = 0, x = 0, y = 0, z = 0;
    curfont = p.fonts.empty() ? nullptr : p.fonts[0];
    fontchanged = true;
    for (int32_t i = from; i < from + n; ++i) {
        const vfcommand& c = p.cmds[(size_t)i];
        switch (c.op) {
            case SET1:
                if (curfont) setchar((uint8_t)c.a, true);
                break;
            case PUT1:
                if (curfont) setchar((uint8_t)c.a, false);
                break;
            case SET_RULE: drawrule(c.a, c.b, true); break;
            case PUT_RULE: drawrule(c.a, c.b, false); break;
            case PUSH:
                if (sp < VFSTACK) stack[sp++] = {h, v, w, x, y, z, hh, vv};
                break;
            case POP:
                if (sp > 0) {
                    const vfregs& e = stack[--sp];
                    h = e.h, v = e.v, w = e.w, x = e.x, y = e.y, z = e.z, hh = e.hh, vv = e.vv;
                }
                break;
            case RIGHT1: movehoriz(c.a); break;
            case W0: movehoriz(w); break;
            case W1: movehoriz(w = c.a); break;
            case X0: movehoriz(x); break;
            case X1: movehoriz(x = c.a); break;
            case DOWN1: movevert(c.a); break;
            case Y0: movevert(y); break;
            case Y1: movevert(y = c.a); break;
            case Z0: movevert(z); break;
            case Z1: movevert(z = c.a); break;
            case FNT1:
                if ((size_t)c.a < p.fonts.size()) curfont = p.fonts[(size_t)c.a];
                fontchanged = true;
                break;
            case XXX1: packetspecial(p, c); break;
        }
    }
}

}  // namespace

void setvirtual(uint8_t code) {
    font_entry* self = curfont;
    const vf_entry& p = *self->virt;
    if (p.refused) ++self->blanks;  // counted like a font without a file
    if (p.count[code] < 0 || depth >= MAXVFDEPTH) return;
    int32_t saveh = h, savev = v;
    int16_t savehh = hh, savevv = vv;
    // A fatal error inside the packet ends the run; the depth is put back
    // all the same, so that an in-process run after it starts at 0.
    struct nest {
        nest() { ++depth; }
        ~nest() { --depth; }
    } level;
    runpacket(p, p.first[code], p.count[code]);
    h = saveh, v = savev, hh = savehh, vv = savevv;
    curfont = self;
    fontchanged = true;
}

}  // namespace tavrek
