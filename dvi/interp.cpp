// Page interpreter.
//
//   bop c0[4] .. c9[4] p[4]   ten counters, then the previous bop's offset
//   ... commands ...
//   eop
#include "dvi/interp.h"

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

// xxx1..xxx4: k bytes of \special text; the first SPECIALMAX are kept, or
// the first LITERALMAX of PostScript code (the drivers' headers and
// drawings run to thousands of bytes).
void dospecial(uint32_t k) {
    static char text[LITERALMAX + 1];
    uint32_t head = k < 16 ? k : 16;
    long start = ptell(dvistream);
    readbytes(dvistream, (uint8_t*)text, (int)head);
    pseek(dvistream, start, SEEK_SET);
    const int limit = longspecial(text, head) ? LITERALMAX : SPECIALMAX;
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

}  // namespace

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
        if (cmd <= SET_CHAR_127) {
            needfont(cmd);
            setstr((uint8_t)cmd);
        } else if (cmd <= SET4) {
            uint32_t c = readuint(dvistream, (int)(cmd - SET1 + 1));
            needfont(c);
            setchar((uint8_t)c, true);
        } else if (cmd == SET_RULE || cmd == PUT_RULE) {
            int32_t a = readsint(dvistream, 4);
            int32_t b = readsint(dvistream, 4);
            drawrule(a, b, cmd == SET_RULE);
        } else if (cmd <= PUT4) {
            uint32_t c = readuint(dvistream, (int)(cmd - PUT1 + 1));
            needfont(c);
            setchar((uint8_t)c, false);
        } else if (cmd == NOP) {
        } else if (cmd == BOP) {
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
        } else if (cmd == EOP) {
            endpage();
            return;
        } else if (cmd == PUSH) {
            if (sp >= depth) fatalmsg("prtpage():  stack overflow");
            dvistack[sp++] = {h, hh, v, vv, w, x, y, z};
        } else if (cmd == POP) {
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
        } else if (cmd <= RIGHT4) {
            movehoriz(readsint(dvistream, (int)(cmd - RIGHT1 + 1)));
        } else if (cmd == W0) {
            movehoriz(w);
        } else if (cmd <= W4) {
            w = readsint(dvistream, (int)(cmd - W1 + 1));
            movehoriz(w);
        } else if (cmd == X0) {
            movehoriz(x);
        } else if (cmd <= X4) {
            x = readsint(dvistream, (int)(cmd - X1 + 1));
            movehoriz(x);
        } else if (cmd <= DOWN4) {
            movevert(readsint(dvistream, (int)(cmd - DOWN1 + 1)));
        } else if (cmd == Y0) {
            movevert(y);
        } else if (cmd <= Y4) {
            y = readsint(dvistream, (int)(cmd - Y1 + 1));
            movevert(y);
        } else if (cmd == Z0) {
            movevert(z);
        } else if (cmd <= Z4) {
            z = readsint(dvistream, (int)(cmd - Z1 + 1));
            movevert(z);
        } else if (cmd <= FNT_NUM_63) {
            setfntnm((int32_t)(cmd - FNT_NUM_0));
        } else if (cmd <= FNT4) {
            setfntnm((int32_t)readuint(dvistream, (int)(cmd - FNT1 + 1)));
        } else if (cmd <= XXX4) {
            dospecial(readuint(dvistream, (int)(cmd - XXX1 + 1)));
        } else if (cmd <= FNT_DEF4) {
            skipfontdef(readuint(dvistream, (int)(cmd - FNT_DEF1 + 1)));
        } else if (cmd == PRE) {
            fatalmsg("prtpage():  PRE occurs within file");
        } else if (cmd == POST) {
            pstrailer();
            dviterm();
            finishrun();
        } else if (cmd == POST_POST) {
            fatalmsg("prtpage():  POST_POST with no preceding POST");
        } else {
            snprintf(msgbuf, sizeof msgbuf, "prtpage():  %d is an undefined command", (int)cmd);
            fatalmsg(msgbuf);
        }
    }
}

}  // namespace tavrek
