// Switch parsing. Every switch is handled before the first DVI file is read;
// a malformed one prints the usage text and ends the run.
#include "driver/options.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "base/platform.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "driver/longopts.h"
#include "driver/run.h"
#include "dvi/dvifile.h"
#include "fonts/fontname.h"

namespace tavrek {

void showusage(FILE* stream) {
    fprintf(stream, "[TeX82 DVI Translator Version %s]\r\n", VERSION);
    fprintf(stream, "[%s]\r\n", DEVICE);
    fprintf(stream,
            "Usage: %s {-a} {-b} {-c#} {-d#} {-eENVNAME=value} {-ffontsubfile} {-l} {-m#} {-o#:#:#} {-o#:#} "
            "{-o#} {-p} {-r} {-v} {-x#{units}} {-y#{units}} {-z} dvifile(s)\r\n",
            pshown(progname.c_str(), true).c_str());
    fputs("For documentation on this program, try the operating command(s):\r\n", stream);
    fputs(pshown(DVIHELP, true).c_str(), stream);
    fputs("\r\n\r\n", stream);
}

[[noreturn]] static void badswitch(const char* message) {
    showusage(pconsole);
    fatalmsg(message);
}

// A decimal integer as atoi reads it: optional blanks and sign, then digits;
// only the low 16 bits are kept, so no value can overflow.
static int16_t readint16(const char* s) {
    while (isspace((unsigned char)*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint32_t v = 0;
    while (isdigit((unsigned char)*s)) v = v * 10 + (uint32_t)(*s++ - '0');
    if (neg) v = 0u - v;
    return (int16_t)(uint16_t)v;
}

// Whether the argument of a number switch is one whole number: optional
// blanks and sign, at least one digit, and nothing after them. Anything
// else (-c2x, -l5 read as a number, an empty -c) would be taken as some
// other value without a word.
static bool wholeint(const char* s) {
    while (isspace((unsigned char)*s)) ++s;
    if (*s == '+' || *s == '-') ++s;
    if (!isdigit((unsigned char)*s)) return false;
    while (isdigit((unsigned char)*s)) ++s;
    return *s == '\0';
}

// A switch whose argument does not parse whole is refused with the usage
// text, naming what the switch takes.
[[noreturn]] static void badargument(const char* text, const char* takes) {
    snprintf(msgbuf, sizeof msgbuf, "option():  %s is not a legal switch (-%c takes %s)", text, text[1], takes);
    badswitch(msgbuf);
}

// One "%d" of a scanf pattern for a page number: blanks, sign, at least one
// digit. Only the low 32 bits are kept, so no value can overflow; a page
// number of any document fits.
static bool scanint(const char*& s, int32_t& out) {
    const char* p = s;
    while (isspace((unsigned char)*p)) ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (!isdigit((unsigned char)*p)) return false;
    uint32_t v = 0;
    while (isdigit((unsigned char)*p)) v = v * 10 + (uint32_t)(*p++ - '0');
    out = (int32_t)(neg ? 0u - v : v);
    s = p;
    return true;
}

static void magswitch(const char* text, const char* arg) {
    // A whole integer is a count of magsteps or a magnification number in
    // 16 bits; any other number (with a decimal point or an exponent) is
    // read in floating point; anything else is refused.
    double x;
    if (wholeint(arg)) {
        x = (int16_t)(2 * readint16(arg));
    } else {
        char* end = nullptr;
        double d = strtod(arg, &end);
        if (end == arg || *end != '\0') badargument(text, "a number");
        x = 2.0 * d;
    }
    double s = sqrt(1.2);
    if (x != 0 && x >= -30 && x <= 30) {
        if (x > 0)
            runmag = (int32_t)((double)truemag() * pow(s, x) + 0.5);
        else
            runmag = (int32_t)((double)truemag() / pow(s, -x) + 0.5);
    } else {
        runmag = trunc32(x / 2 + 0.5);
    }
    int32_t legal = (int32_t)(1000.0 * nearmag(runmag) + 0.5);
    if (legal == runmag) return;
    snprintf(msgbuf, sizeof msgbuf, "option():  Requested magnification %d not available.", (int)runmag);
    warnmsg(msgbuf);
    runmag = legal;
    int c = magindex < 1 ? 1 : magindex > 97 ? 97 : magindex;
    snprintf(msgbuf, sizeof msgbuf, "  Magnification reset to nearest legal value %d in family ..%d..%d..%d..",
             (int)legal, magnumber(c - 1), magnumber(c), magnumber(c + 1));
    warnmsg(msgbuf);
}

static void rangeswitch(const char* text) {
    const char* arg = text + 2;
    int32_t v[3] = {0, 0, 0};
    int n = 0;
    const char* p = arg;
    if (scanint(p, v[0])) {
        n = 1;
        if (*p == ':') {
            const char* q = p + 1;
            if (scanint(q, v[1])) {
                n = 2;
                p = q;
                if (*p == ':') {
                    q = p + 1;
                    if (scanint(q, v[2])) n = 3;
                }
            }
        }
    }
    pagerange r;
    // Text after the numbers (-o3-5, -o3:5zz) is no part of any range: the
    // switch is refused whole rather than read as part of what it says.
    bool junk = false;
    if (n == 1) {
        for (const char* c = arg; *c; ++c)
            if (!isdigit((unsigned char)*c) && *c != '+' && *c != '-') {
                snprintf(msgbuf, sizeof msgbuf, "option():  %s is not a legal page number switch", c);
                badswitch(msgbuf);
            }
        junk = *p != '\0';
        r = {v[0], v[0], 1};
    } else if (n == 2) {
        junk = *p != '\0';
        r = {v[0], v[1], 1};
    } else if (n == 3) {
        const char* q = p + 1;
        scanint(q, v[2]);
        junk = *q != '\0';
        // The most negative step has no positive counterpart: it is the largest.
        int32_t step = v[2] == INT32_MIN ? INT32_MAX : v[2] < 0 ? -v[2] : v[2];
        r = {v[0], v[1], step == 0 ? 1 : step};
    } else {
        snprintf(msgbuf, sizeof msgbuf, "option():  %s is not a legal page number switch", text);
        badswitch(msgbuf);
    }
    if (junk) {
        snprintf(msgbuf, sizeof msgbuf, "option():  %s is not a legal page number switch", text);
        badswitch(msgbuf);
    }
    if (npageranges >= MAXRANGES) {
        snprintf(msgbuf, sizeof msgbuf, "option():  %s is one page range too many (at most %d -o switches)", text,
                 MAXRANGES);
        badswitch(msgbuf);
    }
    pageranges[npageranges++] = r;
}

static void envswitch(const char* text) {
    const char* eq = strrchr(text, '=');
    if (!eq) {
        snprintf(msgbuf, sizeof msgbuf, "option():  Bad switch [%s]--expected -eENVNAME=value", text);
        badswitch(msgbuf);
    }
    std::string name(text + 2, eq);
    const char* value = eq + 1;
    if (strcmpnc(name.c_str(), "TAVREKDPI") == 0) {
        setresolution(value, "-eTAVREKDPI");
        return;
    }
    struct {
        const char* name;
        char* dest;
        int cap;
    } targets[] = {{"DVIHELP", DVIHELP, DVIHELPCAP},
                   {"FONTLIST", FONTLIST, FONTLISTCAP},
                   {"TEXFONTS", TEXFONTS, TEXFONTSCAP},
                   {"TEXINPUTS", TEXINPUTS, TEXINPUTSCAP}};
    for (auto& t : targets)
        if (strcmpnc(name.c_str(), t.name) == 0) {
            if (strlen(value) > (size_t)t.cap) {
                snprintf(msgbuf, sizeof msgbuf,
                         "option():  Bad switch [%.*s]--value longer than the system's path limit of %d characters",
                         (int)(eq - text), text, t.cap);
                badswitch(msgbuf);
            }
            strcpy(t.dest, value);
            if (t.dest == TEXFONTS) fontfolder = true;
            return;
        }
    snprintf(msgbuf, sizeof msgbuf,
             "option():  Bad switch [%.*s]--expected one of: DVIHELP FONTLIST TEXFONTS TEXINPUTS", (int)(eq - text),
             text);
    badswitch(msgbuf);
}

void option(const char* text) {
    if (text[0] != '-') return;
    // "--" and a word: a long option.
    if (text[1] == '-' && text[2] != '\0') {
        longoption(text);
        return;
    }
    const char* arg = text[1] ? text + 2 : text + 1;
    int letter = tolower((unsigned char)text[1]);
    // The flag switches take no argument: -l5 or -pp3-5 is refused, not
    // taken for -l or -p.
    if (strchr("ablpqv", letter) && letter != 0 && *arg != '\0') badargument(text, "no argument");
    if (strchr("cds", letter) && letter != 0 && !wholeint(arg)) badargument(text, "a whole number");
    switch (letter) {
        case 'a': wholefontbuf = true; break;
        case 'b': forwardorder = true; break;
        case 'c': {
            uint16_t n = (uint16_t)readint16(arg);
            copies = n == 0 ? 1 : n > 256 ? 256 : n;
            break;
        }
        case 'd': debugcode |= (uint16_t)(readint16(arg) & 0xFF); break;
        case 'e': envswitch(text); break;
        case 'f':
            if (strlen(arg) > PATHCAP) {
                snprintf(msgbuf, sizeof msgbuf,
                         "option():  -f value of %zu characters is longer than the system's path limit of %d",
                         strlen(arg), PATHCAP);
                badswitch(msgbuf);
            }
            strcpy(subfilename, arg);
            break;
        case 'l': logenabled = false; break;
        case 'm': magswitch(text, arg); break;
        case 'o': rangeswitch(text); break;
        case 'p': break;
        case 'q': quiet = true; break;
        case 's': charsizelimit = readint16(arg); break;
        case 'v': reloadperpage = true; break;
        case 'x': xoffset = inch(arg); break;
        case 'y': yoffset = inch(arg); break;
        default: snprintf(msgbuf, sizeof msgbuf, "option():  %s is not a legal switch", text); badswitch(msgbuf);
    }
}

double inch(const char* text) {
    const char* p = text;
    double sign = 1.0;
    if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1.0 : 1.0;
    double value = 0.0;
    while (isdigit((unsigned char)*p)) value = value * 10.0 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        double scale = 10.0;
        while (isdigit((unsigned char)*p)) {
            value += (*p++ - '0') / scale;
            scale *= 10.0;
        }
    }
    // Each unit converts by a division or a multiplication, as its definition
    // reads, so that 2.54cm and 72.27pt give exactly 1.0.
    static const struct {
        const char* unit;
        bool divide;
        double factor;
    } units[] = {{"in", false, 1.0},
                 {"cm", true, 2.54},
                 {"pt", true, 72.27},
                 {"bp", true, 72.0},
                 {"cc", false, 0.1776685169020093},
                 {"dd", false, 0.014805709741834108},
                 {"mm", true, 25.4},
                 {"pc", false, 0.16604400166044003},
                 {"sp", true, 4736286.72}};
    for (auto& u : units)
        if (strcmpnc(p, u.unit) == 0) return sign * (u.divide ? value / u.factor : value * u.factor);
    snprintf(msgbuf, sizeof msgbuf,
             "inch():  Unrecognized dimension string [%s];\nexpected one of bp, cc, cm, dd, in, mm, pc, pt or sp\n",
             text);
    fatalmsg(msgbuf);
}

}  // namespace tavrek
