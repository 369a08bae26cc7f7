// Page interpreter.
//
//   bop c0[4] .. c9[4] p[4]   ten counters, then the previous bop's offset
//   ... commands ...
//   eop
#include "interp/interp.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/diag.h"
#include "base/settings.h"
#include "dvi/command.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "interp/machine.h"
#include "interp/vfchar.h"
#include "postscript/framing.h"
#include "postscript/setchar.h"
#include "postscript/textline.h"
#include "special/color.h"
#include "special/literal.h"
#include "special/special.h"

namespace tavrek {

namespace {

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
    const uint32_t limit = peeklimit(dvistream, k, text, speciallimit);
    if (k > limit) {
        snprintf(msgbuf, sizeof msgbuf,
                 "prtpage():  \\special{} string of %lu characters longer than DVI driver limit of %d -- truncated.",
                 (unsigned long)k, (int)limit);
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
    readspecial(dvistream, k, limit, text);
    special(text);
}

// The length of the run of set_char bytes that begins at at[0], within its
// first `most` bytes: up to the first byte with its high bit set, found 8
// bytes at a time.
[[gnu::always_inline]] inline int runlength(const unsigned char* at, int most) {
    int n = 1;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 8 <= most; n += 8) {
            uint64_t w;
            memcpy(&w, at + n, 8);
            if (const uint64_t high = w & 0x8080808080808080u) return n + (std::countr_zero(high) >> 3);
        }
    }
    while (n < most && at[n] < 128) ++n;
    return n;
}

// A run of characters: the set_char command `code` just read and those
// that follow it, up to MAXRUN in all; the command after the run is left to
// be read next, so a longer run goes on as a run of its own. Where the read
// window holds the whole run, the run is handed on in place, in the window
// (nothing the output does with a run of glyphs reads the DVI file); else,
// and for a virtual font, whose packets may do anything, it is gathered
// into a table of its own.
inline void setrunfrom(uint8_t code) {
    const unsigned char* at;
    const long avail = pwindowedfromlast(dvistream, &at);
    const int most = avail < MAXRUN ? (int)avail : MAXRUN;
    int n = avail > 0 ? runlength(at, most) : 1;
    if ((n < most || n == MAXRUN) && !curfont->virt) {
        pskip(dvistream, n - 1);
        setrun(at, n);
        return;
    }
    uint8_t run[MAXRUN];
    run[0] = code;
    n = 1;
    while (n < MAXRUN) {
        const int c = pgetc(dvistream);
        if (c < 0 || c > 127) {
            pungetc(c, dvistream);
            break;
        }
        run[n++] = (uint8_t)c;
    }
    setcodes(run, n);
}

// The signed operand of a motion command, of the table's bytes.
inline int32_t motion(uint32_t cmd) { return readoperand(dvistream, optable[cmd].bytes, true); }

// The longest command the window loop takes: a rule, 1 + 4 + 4 bytes.
constexpr long WINDOWCMD = 9;

// The case of each command byte in the window loop's switch: SET_CHAR_0 for
// every character, FNT_NUM_0 for every font number, the byte itself for the
// other commands the loop takes, and 255 (an undefined command) for those
// it leaves to the reader of the stream. One load and one jump a command:
// the switch has a case for each of these values and no other, and the
// table reaches to 255, so that the jump needs no test of its range.
constexpr auto windowcase = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        const uint8_t kind = optable[c].kind;
        if (kind == K_CHAR)
            t[c] = SET_CHAR_0;
        else if (kind == K_FNTNUM)
            t[c] = FNT_NUM_0;
        else
            t[c] = movekind(kind) || c == FNT1 ? (uint8_t)c : 255;
    }
    return t;
}();
static_assert([] {
    for (unsigned c = 0; c < 256; ++c)
        if (windowcase[c] != c && windowcase[c] != SET_CHAR_0 && windowcase[c] != FNT_NUM_0 && windowcase[c] != 255)
            return false;
    return true;
}());

// The page's commands straight from the DVI file's read window, with a
// pointer of its own, as long as the window surely holds the next whole
// command: the runs of characters that end within it, the motions and the
// stack, rules and font selections, which is nearly all of a page. It
// returns with the read position at the first command it leaves to
// prtpage's reader of the stream: one that reads the stream itself (bop,
// eop, xxx, fnt_def, set and put, an undefined command), one the window
// does not hold whole, a run of characters that reaches the window's end
// or comes before any font. It runs where dvitopix is a near factor
// (dvi/motion.h), which is wherever a page can be printed; elsewhere every
// command goes to the reader of the stream.
//
// The read position is set before every call out. Nothing the output does
// with glyphs and rules reads the DVI file or changes the font, so the
// window and the font stay as they are across those calls; after a font
// selection the font is taken afresh, and after a virtual font's packets,
// which may do anything, the window too.
[[gnu::always_inline]] inline void windowcommands(dvimachine& m) {
    // dvitopix and dvistream are read where they are used rather than kept:
    // neither changes within a page, and what is kept across the calls out
    // costs more.
    if (!nearfactor(dvitopix)) return;
    const unsigned char* p;
    const unsigned char* last;  // the last place a whole command surely fits
    auto take = [&] {
        const long avail = pwindowed(dvistream, &p);
        if (avail < WINDOWCMD) return false;
        last = p + (avail - WINDOWCMD);
        return true;
    };
    auto hand = [&](const unsigned char* at) { pskip(dvistream, at - dvistream->rp); };
    // Whether the current font's characters are glyphs, and the limit of
    // small motions, found again after each call that may change the font.
    // They stand in memory (as the machine does), which the motions read as
    // cheaply as registers, rather than be saved around every run.
    static bool glyphs;
    static nearlimits limits;
    auto fontnow = [&] {
        glyphs = curfont && !curfont->virt;
        limits = motionlimits();
    };
    // The line of text open across runs of characters and the motions,
    // pushes, pops and font selections between them (postscript/textline.h);
    // any other command ends it first, as does the end of the loop.
    textline line;
    line.open = false;
    auto endline = [&] {
        if (line.open) lineend(line);
    };
    // A run of characters at p: false when the loop ends there.
    auto charrun = [&]() __attribute__((always_inline))->bool {
        if (!glyphs && !curfont) {
            endline();
            hand(p);
            return false;
        }
        // Most runs are short: the 8 bytes after the first, which
        // the window holds, end them.
        int n;
        uint64_t w;
        memcpy(&w, p + 1, 8);
        const uint64_t high = w & 0x8080808080808080u;
        if (std::endian::native == std::endian::little && high) {
            n = 1 + (std::countr_zero(high) >> 3);
        } else {
            const long avail = last + WINDOWCMD - p;
            const int most = avail < MAXRUN ? (int)avail : MAXRUN;
            n = runlength(p, most);
            if (n == most && n < MAXRUN) {
                endline();
                hand(p);
                return false;
            }
        }
        if (glyphs) {
            // On an open line the run costs only its own characters; one
            // that the line cannot take goes through setrun.
            if (!line.open) linebegin(line);
            if (line.open) {
                if (lineput(line, p, n)) {
                    p += n;
                    return true;
                }
                lineend(line);
            }
            hand(p + n);
            setrun(p, n);
            p += n;
        } else {
            hand(p + n);
            uint8_t run[MAXRUN];
            memcpy(run, p, (size_t)n);
            setcodes(run, n);
            fontnow();
            if (!take()) return false;
        }
        return true;
    };
    fontnow();
    if (!take()) return;
    while (p <= last) {
        const unsigned c = *p;
        if (c <= SET_CHAR_127) {
            if (!charrun()) return;
            continue;
        }
        switch (windowcase[c]) {
            case FNT_NUM_0:
                hand(++p);
                setfntnm((int32_t)(c - FNT_NUM_0));
                if (line.open) linefont(line);
                fontselected();
                fontnow();
                break;
            case FNT1:
                hand(p += 2);
                setfntnm((int32_t)p[-1]);
                if (line.open) linefont(line);
                fontselected();
                fontnow();
                break;
            case NOP: ++p; break;
            case PUSH:
                // A push keeps the line, but not the fatal overflow.
                if (m.sp >= m.depth) endline();
                perform(m, K_PUSH, 0);
                ++p;
                break;
            case POP:
                line.vmoved = true;
                perform(m, K_POP, 0);
                ++p;
                break;
            case RIGHT1: performnear(m, K_RIGHT, signedat(p, 1), dvitopix, limits), p += 2; break;
            case RIGHT1 + 1: performnear(m, K_RIGHT, signedat(p, 2), dvitopix, limits), p += 3; break;
            case RIGHT1 + 2: performnear(m, K_RIGHT, signedat(p, 3), dvitopix, limits), p += 4; break;
            case RIGHT4: performnear(m, K_RIGHT, signedat(p, 4), dvitopix, limits), p += 5; break;
            case W0: performnear(m, K_W0, 0, dvitopix, limits), p += 1; break;
            case W1: performnear(m, K_W, signedat(p, 1), dvitopix, limits), p += 2; break;
            case W1 + 1: performnear(m, K_W, signedat(p, 2), dvitopix, limits), p += 3; break;
            case W1 + 2: performnear(m, K_W, signedat(p, 3), dvitopix, limits), p += 4; break;
            case W4: performnear(m, K_W, signedat(p, 4), dvitopix, limits), p += 5; break;
            case X0: performnear(m, K_X0, 0, dvitopix, limits), p += 1; break;
            case X1: performnear(m, K_X, signedat(p, 1), dvitopix, limits), p += 2; break;
            case X1 + 1: performnear(m, K_X, signedat(p, 2), dvitopix, limits), p += 3; break;
            case X1 + 2: performnear(m, K_X, signedat(p, 3), dvitopix, limits), p += 4; break;
            case X4: performnear(m, K_X, signedat(p, 4), dvitopix, limits), p += 5; break;
            case DOWN1: line.vmoved = true, performnear(m, K_DOWN, signedat(p, 1), dvitopix, limits), p += 2; break;
            case DOWN1 + 1: line.vmoved = true, performnear(m, K_DOWN, signedat(p, 2), dvitopix, limits), p += 3; break;
            case DOWN1 + 2: line.vmoved = true, performnear(m, K_DOWN, signedat(p, 3), dvitopix, limits), p += 4; break;
            case DOWN4: line.vmoved = true, performnear(m, K_DOWN, signedat(p, 4), dvitopix, limits), p += 5; break;
            case Y0: line.vmoved = true, performnear(m, K_Y0, 0, dvitopix, limits), p += 1; break;
            case Y1: line.vmoved = true, performnear(m, K_Y, signedat(p, 1), dvitopix, limits), p += 2; break;
            case Y1 + 1: line.vmoved = true, performnear(m, K_Y, signedat(p, 2), dvitopix, limits), p += 3; break;
            case Y1 + 2: line.vmoved = true, performnear(m, K_Y, signedat(p, 3), dvitopix, limits), p += 4; break;
            case Y4: line.vmoved = true, performnear(m, K_Y, signedat(p, 4), dvitopix, limits), p += 5; break;
            case Z0: line.vmoved = true, performnear(m, K_Z0, 0, dvitopix, limits), p += 1; break;
            case Z1: line.vmoved = true, performnear(m, K_Z, signedat(p, 1), dvitopix, limits), p += 2; break;
            case Z1 + 1: line.vmoved = true, performnear(m, K_Z, signedat(p, 2), dvitopix, limits), p += 3; break;
            case Z1 + 2: line.vmoved = true, performnear(m, K_Z, signedat(p, 3), dvitopix, limits), p += 4; break;
            case Z4: line.vmoved = true, performnear(m, K_Z, signedat(p, 4), dvitopix, limits), p += 5; break;
            case SET_RULE:
            case PUT_RULE: {
                endline();
                const int32_t a = signedat(p, 4), b = (int32_t)big32(p + 5);
                hand(p += 9);
                drawrule(a, b, c == SET_RULE);
                break;
            }
            case SET_CHAR_0:
            case 255:
                endline();
                hand(p);
                return;
            default: __builtin_unreachable();  // windowcase has no other value
        }
    }
    endline();
    hand(p);
}

}  // namespace

int speciallimit(const char* start, size_t n) { return longspecial(start, n) ? LITERALMAX : SPECIALMAX; }

void prtpage(int32_t offset) {
    static std::vector<stackentry> dvistack;
    const int depth = stackdepth > STACKSIZE ? stackdepth : STACKSIZE;
    if (dvistack.size() < (size_t)depth) dvistack.resize((size_t)depth);
    // The page's machine stands in memory, as its stack does: kept in
    // registers, its spacing registers were saved and restored around every
    // call of the page loop and packed one by one into each push.
    static dvimachine m;
    startmachine(m, dvistack.data(), depth);
    bool bopseen = false;

    pseek(dvistream, offset, SEEK_SET);
    for (;;) {
        windowcommands(m);
        uint32_t cmd = (uint32_t)pgetc(dvistream) & 0xFF;  // readuint(dvistream, 1), without the call
        const uint8_t kind = optable[cmd].kind;
        switch (kind) {
            case K_CHAR:
                needfont(cmd);
                setrunfrom((uint8_t)cmd);
                break;
            case K_SET:
            case K_PUT: {
                // set1..set4 advance past the character, put1..put4 do not.
                uint32_t c = (uint32_t)readoperand(dvistream, optable[cmd].bytes, false);
                needfont(c);
                setcode((uint8_t)c, kind == K_SET);
                break;
            }
            case K_RULE: {
                int32_t a = readoperand(dvistream, optable[SET_RULE].bytes, true);
                int32_t b = readoperand(dvistream, optable[SET_RULE].rest, true);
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
                h = v = 0;
                hh = xoffpix;
                vv = yoffpix;
                startmachine(m, dvistack.data(), depth);
                curfont = nullptr;
                break;
            case K_EOP: endpage(); return;
            // The machine's commands, each with its kind written out, so that
            // perform comes down to its one case here.
            case K_PUSH: perform(m, K_PUSH, 0); break;
            case K_POP: perform(m, K_POP, 0); break;
            case K_RIGHT: perform(m, K_RIGHT, motion(cmd)); break;
            case K_W0: perform(m, K_W0, 0); break;
            case K_W: perform(m, K_W, motion(cmd)); break;
            case K_X0: perform(m, K_X0, 0); break;
            case K_X: perform(m, K_X, motion(cmd)); break;
            case K_DOWN: perform(m, K_DOWN, motion(cmd)); break;
            case K_Y0: perform(m, K_Y0, 0); break;
            case K_Y: perform(m, K_Y, motion(cmd)); break;
            case K_Z0: perform(m, K_Z0, 0); break;
            case K_Z: perform(m, K_Z, motion(cmd)); break;
            case K_FNTNUM:
                setfntnm((int32_t)(cmd - FNT_NUM_0));
                fontselected();
                break;
            case K_FNT:
                setfntnm(readoperand(dvistream, optable[cmd].bytes, false));
                fontselected();
                break;
            case K_XXX: dospecial((uint32_t)firstoperand(dvistream, cmd)); break;
            case K_FNTDEF:
                firstoperand(dvistream, cmd);
                skipfontdef(dvistream);
                break;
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
