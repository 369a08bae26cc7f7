// Virtual characters.
//
// A packet starts with its font's first local font selected and with
// w = x = y = z = 0; its pushes and pops are its own, and whatever it
// leaves on its stack is dropped. Its characters are set exactly as a
// page's are: consecutive characters of a font of glyphs as one run
// (setrun), others one by one (setcode), so a local font that is virtual
// again comes back here; the reader refuses fonts that would nest without
// end, and the depth is checked here too, where the packets are run.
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

void advancepast(const char_entry& e) {
    h = (int32_t)((uint32_t)h + (uint32_t)e.tfmwidth);
    advancehh(e.pixwidth);
}

void runpacket(const vf_entry& p, int32_t from, int32_t n) {
    stackentry stack[VFSTACK];
    dvimachine m;
    startmachine(m, stack, VFSTACK);
    curfont = p.fonts.empty() ? nullptr : p.fonts[0];
    fontselected();
    // Consecutive characters the packet sets in a font of glyphs go to the
    // output as one run, placed by the run's rules as on a page.
    uint8_t run[MAXRUN];
    int k = 0;
    for (int32_t i = from; i < from + n; ++i) {
        const vfcommand& c = p.cmds[(size_t)i];
        if (c.kind == K_SET && curfont && !curfont->virt) {
            if (k == MAXRUN) setrun(run, k), k = 0;
            run[k++] = (uint8_t)c.a;
            continue;
        }
        if (k > 0) setrun(run, k), k = 0;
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
    if (k > 0) setrun(run, k);
}

// The font of glyphs and the character (real) that the packet of code
// sets, when the packet is that alone: one set of a character of a local
// font that is not virtual, at the packet's start, as wide as the virtual
// character; null for any other packet.
font_entry* plainpacket(const vf_entry& p, font_entry& self, uint8_t code, uint8_t& real) {
    const int32_t n = p.count[code];
    if (n < 1 || n > 2 || p.fonts.empty()) return nullptr;
    const vfcommand* c = &p.cmds[(size_t)p.first[code]];
    font_entry* f = p.fonts[0];
    if (n == 2) {
        if (c->kind != K_FNT || (size_t)c->a >= p.fonts.size()) return nullptr;
        f = p.fonts[(size_t)c->a];
        ++c;
    }
    if (c->kind != K_SET || !f || f->virt) return nullptr;
    real = (uint8_t)c->a;
    return f->chars[real].tfmwidth == self.chars[code].tfmwidth ? f : nullptr;
}

}  // namespace

void setvirtual(uint8_t code) {
    font_entry* self = curfont;
    const vf_entry& p = *self->virt;
    if (p.refused) ++self->blanks;  // counted like a font without a file
    if (p.count[code] < 0 || depth >= MAXVFDEPTH) return;
    int32_t saveh = h, savev = v;
    int32_t savehh = hh, savevv = vv;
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
    if (advance) advancepast(curfont->chars[code]);
}

void setcodes(const uint8_t* codes, int n) {
    font_entry* self = curfont;
    if (!self->virt) {
        setrun(codes, n);
        return;
    }
    // The characters whose packets are one character of a font of glyphs
    // each, of the width of the virtual one, go to the output as one run
    // of that font, as the same text set directly would. The position then
    // moves by the virtual characters' widths, as their packets would move
    // it.
    const vf_entry& p = *self->virt;
    uint8_t run[MAXRUN];
    int k = 0, first = 0;
    font_entry* runfont = nullptr;
    auto flush = [&] {
        if (k == 0) return;
        const int32_t h0 = h;
        const int32_t hh0 = hh;
        curfont = runfont;
        fontselected();
        setrun(run, k);
        curfont = self;
        fontselected();
        h = h0;
        hh = hh0;
        for (int j = first; j < first + k; ++j) advancepast(self->chars[codes[j]]);
        k = 0;
    };
    for (int i = 0; i < n; ++i) {
        uint8_t real;
        font_entry* f = depth < MAXVFDEPTH ? plainpacket(p, *self, codes[i], real) : nullptr;
        if (!f) {
            flush();
            setcode(codes[i], true);
            continue;
        }
        if (k > 0 && f != runfont) flush();
        if (k == 0) first = i;
        runfont = f;
        run[k++] = real;
    }
    flush();
}

}  // namespace tavrek
