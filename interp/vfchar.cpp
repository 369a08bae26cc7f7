// Virtual characters.
//
// A packet starts with its font's first local font selected and with
// w = x = y = z = 0; its pushes and pops are its own, and whatever it
// leaves on its stack is dropped. Its characters are set exactly as a
// page's are (setchar), so a local font that is virtual again comes back
// here; the reader refuses fonts that would nest without end, and the depth
// is checked here too, where the packets are run.
#include "interp/vfchar.h"

#include <string>

#include "base/diag.h"
#include "base/settings.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"
#include "fonts/fontrec.h"
#include "fonts/vfread.h"
#include "interp/interp.h"
#include "interp/machine.h"
#include "postscript/setchar.h"
#include "special/special.h"

namespace tavrek {

namespace {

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
    stackentry stack[VFSTACK];
    dvimachine m;
    startmachine(m, stack, VFSTACK);
    curfont = p.fonts.empty() ? nullptr : p.fonts[0];
    fontselected();
    for (int32_t i = from; i < from + n; ++i) {
        const vfcommand& c = p.cmds[(size_t)i];
        switch (c.kind) {
            case K_SET:
            case K_PUT:
                if (curfont) setcode((uint8_t)c.a, c.kind == K_SET);
                break;
            case K_RULE: drawrule(c.a, c.b, c.op == SET_RULE); break;
            case K_FNT:
                if ((size_t)c.a < p.fonts.size()) curfont = p.fonts[(size_t)c.a];
                fontselected();
                break;
            case K_XXX: packetspecial(p, c); break;
            default: perform(m, c.kind, c.a); break;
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
    fontselected();
}

void setcode(uint8_t code, bool advance) {
    if (!curfont->virt) {
        setchar(code, advance);
        return;
    }
    if (debugcode & 128) tracesetchar(code);
    setvirtual(code);
    if (advance) {
        const char_entry& e = curfont->chars[code];
        h = (int32_t)((uint32_t)h + (uint32_t)e.tfmwidth);
        advancehh(e.pixwidth);
    }
}

void setcodes(const uint8_t* codes, int n) {
    if (!curfont->virt) {
        setrun(codes, n);
        return;
    }
    for (int i = 0; i < n; ++i) setcode(codes[i], true);
}

}  // namespace tavrek
