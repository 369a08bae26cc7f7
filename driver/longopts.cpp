// The long options and the help text.
//
//   --help  --version  --output=FILE  --output=-  --pages=LIST  --dsc
//   --resolution=N  --fonts
//   LIST:   ITEM{,ITEM}    ITEM: N | N-M | N- | -M ... as N, M, or with ":"
//           for "-": each N and M a \count0, negative for the pages TeX
//           numbers so (roman numerals in plain TeX)
#include "driver/longopts.h"

#include <cctype>
#include <cstring>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "driver/options.h"
#include "driver/run.h"

namespace tavrek {

// Turns each argument that begins with "--" into run settings, before any DVI file is read.
// longoption splits the argument at "=" and picks a branch by name; for a page list it hands over
// to pageslist, which reads its numbers with countnumber and appends ranges to countlist, where
// selectpages consults them later for each file. A refused argument leaves through badlong, and
// the two informational options leave through quitrun, which throws to runmain, so neither path
// returns to option.
void showhelp(FILE* stream) {
    static const char* const lines[] = {
        "Usage: tavrek [switches] dvifile...",
        "Translates TeX's DVI files into PostScript with bitmap fonts (PK, GF, PXL) for",
        "a printer of 300 dots per inch (or --resolution): NAME.dvi is written to",
        "NAME.tvk beside it, and the warnings and errors also to NAME.err there.",
        "",
        "  -a             read every font file whole into memory",
        "  -b             pages first to last (without it, last to first)",
        "  -c#            copies of every page, 1 to 256",
        "  -d#            traces, added up: 8 file opens, 16 failed opens, 32 characters",
        "                 off the page, 64 whole-file font buffers, 128 every character",
        "  -eNAME=value   a setting: DVIHELP, FONTLIST, TEXFONTS or TEXINPUTS",
        "  -fFILE         the font substitution file",
        "  -l             no log file",
        "  -m#            magnification: magsteps (-m1, -m0.5, -m-1) or a magnification",
        "                 number (-m1800; 1500 is true size)",
        "  -o#:#:#        pages by their place in the file: -o5 one page, -o3:7 a range,",
        "                 -o1:9:2 a range with a step; negative numbers count from the",
        "                 end (-o-1 the last page); the switch may be repeated",
        "  -p             accepted, without effect",
        "  -q             quiet: no banner, file names or progress",
        "  -s#            characters wider or taller than # pixels (150) are sent as",
        "                 bitmaps of their own each time",
        "  -v             glyphs downloaded again on every page",
        "  -x#UNIT        TeX's origin from the paper's left edge (1in); UNIT one of bp,",
        "                 cc, cm, dd, in, mm, pc, pt, sp",
        "  -y#UNIT        TeX's origin below the paper's top edge (1in)",
        "  --output=FILE  the output to FILE instead of NAME.tvk (one DVI file only);",
        "                 --output=- to the standard output; the log stays beside the",
        "                 DVI file and the messages on the standard error",
        "  --pages=LIST   only the pages of these TeX page numbers (\\count0), as",
        "                 3-5,9,12- (12 and after) or -3--1 (negative: roman in plain",
        "                 TeX); with -o, the pages both choose; may be repeated",
        "  --dsc          the output in the Document Structuring Conventions' form for",
        "                 page tools (psselect, psnup): every page independent, LF line",
        "                 ends, pages first to last",
        "  --resolution=N the printer's resolution, N dots per inch from 72 to 8000 (300;",
        "                 also TAVREKDPI): fonts from the folders for N, made in mode",
        "                 ljfour at 600, ljfzzz at 1200 (else TAVREKMODE)",
        "  --fonts        no output: the fonts each DVI file needs, one a line, with the",
        "                 resolution and size they are looked for at and the file found",
        "                 (tab-separated: see tavrek(1)); no font is made",
        "  --help         this text",
        "  --version      the version",
        "",
        "Settings come from the defaults, then the environment variables DVIHELP,",
        "FONTLIST, TEXFONTS and TEXINPUTS, then the switches. Exit status 0: converted",
        "(perhaps with warnings); 1: a bad switch or a fatal error. Without TEXFONTS",
        "the fonts are the TeX installation's, missing ones made once into its cache.",
        "See tavrek(1).",
    };
    for (const char* line : lines) fprintf(stream, "%s\r\n", line);
}

namespace {

// The reason in why is joined straight onto the argument, so each caller starts it with a blank. A
// very long argument is cut to the size of msgbuf.
[[noreturn]] void badlong(const char* text, const char* why) {
    showusage(pconsole);
    snprintf(msgbuf, sizeof msgbuf, "option():  %s is not a legal switch%s", text, why);
    fatalmsg(msgbuf);
}

// A \count0 of the list: an optional "-" and digits, within 32 bits.
bool countnumber(const char*& s, int32_t& out) {
    // Reading goes through a copy: s and out change only on success, so after a failure pageslist
    // still sees the unread text and its range keeps the open end.
    const char* p = s;
    bool neg = *p == '-';
    if (neg) ++p;
    if (!isdigit((unsigned char)*p)) return false;
    int64_t v = 0;
    while (isdigit((unsigned char)*p)) {
        v = v * 10 + (*p++ - '0');
        // Checked after each digit, so v never grows far enough to overflow 64 bits. One more than
        // INT32_MAX passes here because -2147483648 is valid; without the sign it is refused
        // below.
        if (v > (int64_t)INT32_MAX + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = (int32_t)v;
    s = p;
    return true;
}

// --pages=LIST. An item is one number, or two with "-" or ":" between them,
// either of which may be left out for "from the first" or "to the last".
// A lone "-" could only be read as every page, which nobody writes on
// purpose; it is refused like an empty item or a range that runs
// backwards, so that a mistyped list does not print pages nobody asked for.
void pageslist(const char* text, const char* list) {
    const char* p = list;
    for (;;) {
        // Both ends start open, and an end left out simply stays so: "12-" gives 12 to INT32_MAX.
        countrange r{INT32_MIN, INT32_MAX};
        // A leading "-" before a digit is taken as a sign, so "-5" is the single page -5, while
        // ":5" runs from the lowest number to 5. In "-3--1" the number -3 is read first, the next
        // "-" separates, and -1 is the upper end.
        bool first = countnumber(p, r.first), last = false;
        if (*p == '-' || *p == ':') {
            ++p;
            last = countnumber(p, r.last);
            if (!first && !last) badlong(text, " (--pages= takes numbers such as 3-5,9,12-)");
        } else if (first) {
            // Without this a single number would keep the open upper end and select all higher
            // pages too.
            r.last = r.first;
        } else {
            badlong(text, " (--pages= takes numbers such as 3-5,9,12-)");
        }
        if (r.first > r.last) badlong(text, " (a range of --pages= runs from the lower number to the higher)");
        countlist.push_back(r);
        if (*p == '\0') return;
        // Also catches an upper end beyond 32 bits, whose digits countnumber leaves unread. After
        // a comma another item must follow, so "3," comes round to an empty item and is refused.
        if (*p++ != ',') badlong(text, " (--pages= takes numbers such as 3-5,9,12-)");
    }
}

}  // namespace

void longoption(const char* text) {
    const char* eq = strchr(text, '=');
    // The first "=" divides, so a value may contain more of them. A null value means no "=" at
    // all, an empty one that nothing follows it; "--help=" therefore matches no branch.
    std::string name = eq ? std::string(text, eq) : std::string(text);
    const char* value = eq ? eq + 1 : nullptr;
    if (name == "--help" && !value) {
        conflush();
        showhelp(stdout);
        fflush(stdout);
        // Arguments after this one are never looked at, so a bad switch behind --help goes
        // unreported.
        quitrun(0);
    } else if (name == "--version" && !value) {
        conflush();
        fprintf(stdout, "tavrek %s\r\n", VERSION);
        fflush(stdout);
        quitrun(0);
    } else if (name == "--dsc" && !value) {
        // selectpages then runs first to last even without -b.
        dscoutput = true;
    } else if (name == "--fonts" && !value) {
        fontlisting = true;
    } else if (name == "--output" && value) {
        if (*value == '\0') badlong(text, " (--output= takes a file name, or - for the standard output)");
        if (strlen(value) > PATHCAP) badlong(text, " (the name is longer than the system's path limit)");
        // A repeated --output replaces the earlier name. Whether one name suits the number of DVI
        // files is checked by onenamedoutput once all switches are read.
        outputname = value;
    } else if (name == "--pages" && value) {
        pageslist(text, value);
    } else if (name == "--resolution" && value) {
        setresolution(value, "--resolution");
    } else {
        // Names must match exactly, in lower case and unabbreviated; a known name with a value
        // missing or unwanted also ends here.
        badlong(text, " (see --help)");
    }
}

}  // namespace tavrek
