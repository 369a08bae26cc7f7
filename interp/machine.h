// The register machine of DVI commands, one for a page and one for each
// virtual-font packet being run: the registers w, x, y, z and the stack of
// pushed positions. The position itself is motion.h's h, v, hh and vv, which
// the motions move by its rules.
//
// A push beyond the stack's depth and a pop of an empty stack are fatal,
// in a packet as on a page. A packet's pushes and pops are checked when its
// font is read (a packet that would do either is left out, with a warning),
// so there the checks only stand guard.
#pragma once
#include <cstdint>

#include "base/diag.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"
#include "fonts/fontrec.h"

namespace tavrek {

// The small-motion rule's limit for the motions of dvi/motion.h: the
// current font's space, or NOFONT.
inline int64_t motionspace() { return curfont ? (int64_t)curfont->fontspace : NOFONT; }

struct stackentry {
    int32_t h;
    int32_t hh;
    int32_t v;
    int32_t vv;
    int32_t w, x, y, z;
};

struct dvimachine {
    int32_t w, x, y, z;  // the spacing registers, in DVI units
    stackentry* stack;   // depth entries, of which sp are in use
    int depth;
    int sp;
};

// A machine with its registers 0 and an empty stack of `depth` entries at
// `stack`, as at a page's bop or a packet's start.
inline void startmachine(dvimachine& m, stackentry* stack, int depth) {
    m.w = m.x = m.y = m.z = 0;
    m.stack = stack;
    m.depth = depth;
    m.sp = 0;
}

// Performs a command of the machine's kinds (push, pop and the motions,
// K_PUSH to K_Z) with its first operand a, in DVI units. Always inline:
// the page interpreter calls it with each kind as a constant.
[[gnu::always_inline]] inline void perform(dvimachine& m, uint8_t kind, int32_t a) {
    switch (kind) {
        case K_PUSH:
            if (m.sp >= m.depth) fatalmsg("prtpage():  stack overflow");
            m.stack[m.sp++] = {h, hh, v, vv, m.w, m.x, m.y, m.z};
            break;
        case K_POP: {
            if (m.sp <= 0) fatalmsg("prtpage():  stack underflow");
            const stackentry& e = m.stack[--m.sp];
            h = e.h;
            hh = e.hh;
            v = e.v;
            vv = e.vv;
            m.w = e.w;
            m.x = e.x;
            m.y = e.y;
            m.z = e.z;
            break;
        }
        case K_RIGHT: movehoriz(a, motionspace()); break;
        case K_W0: movehoriz(m.w, motionspace()); break;
        case K_W: movehoriz(m.w = a, motionspace()); break;
        case K_X0: movehoriz(m.x, motionspace()); break;
        case K_X: movehoriz(m.x = a, motionspace()); break;
        case K_DOWN: movevert(a, motionspace()); break;
        case K_Y0: movevert(m.y, motionspace()); break;
        case K_Y: movevert(m.y = a, motionspace()); break;
        case K_Z0: movevert(m.z, motionspace()); break;
        case K_Z: movevert(m.z = a, motionspace()); break;
        default: break;
    }
}

// The current font's limits of small motions across and down, as the near
// motions of dvi/motion.h compare with them (nearlimit).
struct nearlimits {
    int32_t across, down;
};
inline nearlimits motionlimits() { return {nearlimit(motionspace(), false), nearlimit(motionspace(), true)}; }
// perform where dvitopix is f, a near factor (dvi/motion.h), with the
// limits l of motionlimits: the motions with fewer steps and the same
// positions.
[[gnu::always_inline]] inline void performnear(dvimachine& m, uint8_t kind, int32_t a, double f, nearlimits l) {
    switch (kind) {
        case K_RIGHT: movehoriznear(a, l.across, f); break;
        case K_W0: movehoriznear(m.w, l.across, f); break;
        case K_W: movehoriznear(m.w = a, l.across, f); break;
        case K_X0: movehoriznear(m.x, l.across, f); break;
        case K_X: movehoriznear(m.x = a, l.across, f); break;
        case K_DOWN: movevertnear(a, l.down, f); break;
        case K_Y0: movevertnear(m.y, l.down, f); break;
        case K_Y: movevertnear(m.y = a, l.down, f); break;
        case K_Z0: movevertnear(m.z, l.down, f); break;
        case K_Z: movevertnear(m.z = a, l.down, f); break;
        default: perform(m, kind, a); break;
    }
}

}  // namespace tavrek
