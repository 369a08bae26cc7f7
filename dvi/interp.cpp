// Page interpreter.
//
//   bop c0[4] .. c9[4] p[4]   ten counters, then the previous bop's offset
//   ... commands ...
//   eop
#include "dvi/interp.h"

#include <array>
#include <cstdio>
#include <vector>

#include "driver/diag.h"
#include "driver/run.h"
#include "driver/settings.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "postscript/framing.h"
#include "postscript/setchar.h"
#include "special/color.h"
#include "special/literal.h"
#include "special/special.h"

namespace tavrek {

namespace {

struct stackentry {
    int32_t h;
    int16_t hh;
    int32_t v;
    int16_t vv;
    int32_t w, x, y, z;
};

// Characters need a font; TeX always selects one first, a damaged or
// hand-made file may not.
void needfont(uint32_t code) {
    if (curfont) return;
    snprintf(msgbuf, sizeof msgbuf, "prtpage():  character %u set before any font was selected on the page",
             (unsigned)code);
    fatalmsg(msgbuf);
}

// xxx1..xxx4: k bytes of \special text, of which speciallimit's are kept.
void dospecial(uint32_t k) {
    static char text[LITERALMAX + 1];
    uint32_t head = k < 16 ? k : 16;
    long start = ptell(dvistream);
    readbytes(dvistream, (uint8_t*)text, (int)head);
    pseek(dvistream, start, SEEK_SET);
    const int limit = speciallimit(text, head);
    if (k > (uint32_t)limit) {
        snprintf(msgbuf, sizeof msgbuf,
                 "prtpage():  \\special{} string of %lu characters longer than DVI driver limit of %d -- truncated.",
                 (unsigned long)k, limit);
        warnmsg(msgbuf);
    }
    // A length that runs past the end of the file would otherwise read (and
    // drop) up to 4 GB of end-of-file bytes.
    long here = ptell(dvistream);
    long size = pfilesize(dvistream);
    if (size >= 0 && here >= 0 && (uint64_t)k > (uint64_t)(size - (here < size ? here : size))) {
        snprintf(msgbuf, sizeof msgbuf,
                 "prtpage():  \\special{} string of %lu characters runs past the end of the DVI file",
                 (unsigned long)k);
        fatalmsg(msgbuf);
    }
    uint32_t keep = k < (uint32_t)limit ? k : (uint32_t)limit;
    readbytes(dvistream, (uint8_t*)text, (int)keep);
    text[keep] = '\0';
    if (k > keep) pseek(dvistream, (long)(k - keep), SEEK_CUR);
    special(text);
}

// What each command byte is, so that the interpreter goes to its case in
// one step.
enum cmdkinds : uint8_t {
    K_UNDEFINED,
    K_CHAR,
    K_SET,
    K_RULE,
    K_PUT,
    K_NOP,
    K_BOP,
    K_EOP,
    K_PUSH,
    K_POP,
    K_RIGHT,
    K_W0,
    K_W,
    K_X0,
    K_X,
    K_DOWN,
    K_Y0,
    K_Y,
    K_Z0,
    K_Z,
    K_FNTNUM,
    K_FNT,
    K_XXX,
    K_FNTDEF,
    K_PRE,
    K_POST,
    K_POSTPOST,
};
constexpr auto cmdkind = [] {
    std::array<uint8_t, 256> t{};
    auto range = [&](unsigned first, unsigned last, uint8_t kind) {
        for (unsigned c = first; c <= last; ++c) t[c] = kind;
    };
    range(SET_CHAR_0, SET_CHAR_127, K_CHAR);
    range(SET1, SET4, K_SET);
    range(PUT1, PUT4, K_PUT);
    t[SET_RULE] = t[PUT_RULE] = K_RULE;
    t[NOP] = K_NOP;
    t[BOP] = K_BOP;
    t[EOP] = K_EOP;
    t[PUSH] = K_PUSH;
    t[POP] = K_POP;
    range(RIGHT1, RIGHT4, K_RIGHT);
    t[W0] = K_W0;
    range(W1, W4, K_W);
    t[X0] = K_X0;
    range(X1, X4, K_X);
    range(DOWN1, DOWN4, K_DOWN);
    t[Y0] = K_Y0;
    range(Y1, Y4, K_Y);
    t[Z0] = K_Z0;
    range(Z1, Z4, K_Z);
    range(FNT_NUM_0, FNT_NUM_63, K_FNTNUM);
    range(FNT1, FNT4, K_FNT);
    range(XXX1, XXX4, K_XXX);
    range(FNT_DEF1, FNT_DEF4, K_FNTDEF);
    t[PRE] = K_PRE;
    t[POST] = K_POST;
    t[POST_POST] = K_POSTPOST;
    return t;
}();

// A signed operand of n bytes (1 to 4), the motions' and rules' kind, taken
// straight from the window when it holds four bytes, or else by readsint.
inline int32_t soperand(int n) {
    const unsigned char* at;
    if (pwindowed(dvistream, &at) < 4) return readsint(dvistream, n);
    int32_t v;
    switch (n) {
        case 1: v = (int8_t)at[0]; break;
        case 2: v = (int16_t)(uint16_t)(at[0] << 8 | at[1]); break;
        case 3: v = (int32_t)((uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8) >> 8; break;
        default: v = (int32_t)((uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3]); break;
    }
    pskip(dvistream, n);
    return v;
}

}  // namespace

int speciallimit(const char* start, size_t n) { return longspecial(start, n) ? LITERALMAX : SPECIALMAX; }

void skipfontdef(uint32_t) {
    readuint(dvistream, 4);
    readuint(dvistream, 4);
    readuint(dvistream, 4);
    uint32_t a = readuint(dvistream, 1);
    uint32_t l = readuint(dvistream, 1);
    // The lengths are single bytes; a byte read past the end reads as all
    // bits set, and the seek then simply lands beyond the end.
    pseek(dvistream, (long)((a & 0xFF) + (l & 0xFF)), SEEK_CUR);
}

void prtpage(int32_t offset) {
    static std::vector<stackentry> dvistack;
    const int depth = stackdepth > STACKSIZE ? stackdepth : STACKSIZE;
    if (dvistack.size() < (size_t)depth) dvistack.resize((size_t)depth);
    int sp = 0;
    int32_t w = 0, x = 0, y = 0, z = 0;
    bool bopseen = false;

    pseek(dvistream, offset, SEEK_SET);
    for (;;) {
        uint32_t cmd = (uint32_t)pgetc(dvistream) & 0xFF;  // readuint(dvistream, 1), without the call
        // The bytes of a command's operand: 1 for the first command of a
        // group of four (SET1, RIGHT1, ...), up to 4 for the last.
        auto operand = [cmd](uint32_t first) { return (int)(cmd - first + 1); };
        switch (cmdkind[cmd]) {
            case K_CHAR:
                needfont(cmd);
                setstr((uint8_t)cmd);
                break;
            case K_SET:
            case K_PUT: {
                // set1..set4 advance past the character, put1..put4 do not.
                bool set = cmd <= SET4;
                uint32_t c = readuint(dvistream, operand(set ? SET1 : PUT1));
                needfont(c);
                setchar((uint8_t)c, set);
                break;
            }
            case K_RULE: {
                int32_t a = soperand(4);
                int32_t b = soperand(4);
                drawrule(a, b, cmd == SET_RULE);
                break;
            }
            case K_NOP: break;
            case K_BOP:
                if (bopseen) return;  // a page without EOP ends at the next BOP
                bopseen = true;
                for (int i = 0; i < 10; ++i) texcounters[i] = readsint(dvistream, 4);
                beginpage();
                colorstart(dvipage);
                if (!quiet) conprintf("{%s}", pagecounters());
                readuint(dvistream, 4);
                h = v = w = x = y = z = 0;
                hh = xoffpix;
                vv = yoffpix;
                sp = 0;
                curfont = nullptr;
                break;
            case K_EOP: endpage(); return;
            case K_PUSH:
                if (sp >= depth) fatalmsg("prtpage():  stack overflow");
                dvistack[sp++] = {h, hh, v, vv, w, x, y, z};
                break;
            case K_POP: {
                if (sp <= 0) fatalmsg("prtpage():  stack underflow");
                const stackentry& e = dvistack[--sp];
                h = e.h;
                hh = e.hh;
                v = e.v;
                vv = e.vv;
                w = e.w;
                x = e.x;
                y = e.y;
                z = e.z;
                break;
            }
            case K_RIGHT: movehoriz(soperand(operand(RIGHT1))); break;
            case K_W0: movehoriz(w); break;
            case K_W: movehoriz(w = soperand(operand(W1))); break;
            case K_X0: movehoriz(x); break;
            case K_X: movehoriz(x = soperand(operand(X1))); break;
            case K_DOWN: movevert(soperand(operand(DOWN1))); break;
            case K_Y0: movevert(y); break;
            case K_Y: movevert(y = soperand(operand(Y1))); break;
            case K_Z0: movevert(z); break;
            case K_Z: movevert(z = soperand(operand(Z1))); break;
            case K_FNTNUM: setfntnm((int32_t)(cmd - FNT_NUM_0)); break;
            case K_FNT: setfntnm((int32_t)readuint(dvistream, operand(FNT1))); break;
            case K_XXX: dospecial(readuint(dvistream, operand(XXX1))); break;
            case K_FNTDEF: skipfontdef(readuint(dvistream, operand(FNT_DEF1))); break;
            case K_PRE: fatalmsg("prtpage():  PRE occurs within file");
            case K_POST:
                // The page runs into the postamble: its end is missing, and
                // so is whatever TeX meant to come after it.
                snprintf(msgbuf, sizeof msgbuf,
                         "prtpage():  POST inside a page: the DVI file [%s] is damaged and is not printed",
                         shown(dviname).c_str());
                fileerror(msgbuf);
            case K_POSTPOST: fatalmsg("prtpage():  POST_POST with no preceding POST");
            default:
                // A page that reaches the end of the file: a file TeX is
                // still writing, or one that is no DVI file.
                if (pfilesize(dvistream) >= 0 && ptell(dvistream) >= pfilesize(dvistream))
                    fatalmsg(
                        "prtpage():  The DVI file ends early, within a page (TeX still running, or not a DVI file)");
                snprintf(msgbuf, sizeof msgbuf, "prtpage():  %d is an undefined command", (int)cmd);
                fatalmsg(msgbuf);
        }
    }
}

}  // namespace tavrek
