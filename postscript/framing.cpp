// Document framing.
#include "postscript/framing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "postscript/download.h"
#include "postscript/media.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"

namespace tavrek {

int32_t outpages;
std::vector<int64_t> pageoffset;
std::vector<int32_t> pagecount0;

static const char* PROLOG = "tavrek.ps";
// The installed prolog's folder relative to the installed program's folder.
#ifndef TAVREK_PROLOG_FROM_BIN
#define TAVREK_PROLOG_FROM_BIN "../share/tavrek/"
#endif
static const char* PROLOGFROMBIN = TAVREK_PROLOG_FROM_BIN;

const char* username(char* buf) {
    static char name[1];
    name[0] = '\0';
    if (buf) strcpy(buf, name);
    return name;
}

void psprolog(int argc, char** argv) {
    if (!textbuf) {
        textbuf = (char*)calloc(TEXTBUFSIZE + 1, 1);
        if (!textbuf) fatalmsg("Cannot allocate memory for textbuf[]");
    }
    textptr = 0;
    textmode = false;

    // The paper is the document's own, as its specials ask for it, and
    // letter when they ask for none.
    int32_t mediaw, mediah;
    mediasize(mediaw, mediah);
    char media[128];
    lfends = dscoutput;
    if (dscoutput) {
        psstr("%!PS-Adobe-3.0\n");
        snprintf(media, sizeof media, "%%%%BoundingBox: 0 0 %d %d\n", (int)mediaw, (int)mediah);
        psstr(media);
        snprintf(media, sizeof media, "%%%%DocumentMedia: %s %d %d 0 () ()\n", medianame(mediaw, mediah), (int)mediaw,
                 (int)mediah);
        psstr(media);
        if (landscape) psstr("%%Orientation: Landscape\n");
    } else {
        psstr("%!\n");
        snprintf(media, sizeof media, "%%%%Dimensions: 0 0 %d %d\n", (int)mediaw, (int)mediah);
        psstr(media);
    }
    // The command line is outside text: a line end in it (in a file name,
    // say) must not end the comment and put the rest on a line of its own,
    // where the printer would run it. Its control characters are shown.
    psstr("%%Title: ");
    psstr(pshown(argv[0], false).c_str());
    for (int i = 1; i < argc; ++i) {
        textchr(' ');
        psstr(pshown(argv[i], false).c_str());
    }
    textchr('\n');
    psstr("%%CreationDate: ");
    psstr(pdatetext().c_str());
    textchr('\n');
    psstr("%%Creator: ");
    const char* user = username(nullptr);
    psstr(user ? user : "");
    psstr(" and [TeX82 DVI Translator Version ");
    psstr(VERSION);
    psstr(" for ");
    psstr(DEVICE);
    textchr('\n');
    psstr("%%Pages: (atend)\n");
    if (dscoutput) psstr("%%PageOrder: Ascend\n");
    if (reloadperpage) {
        psstr("%%BugHistory: Incorporates save/restore and font");
        psstr(" reloading for each page as PS Version 23.0");
        psstr(" \"VM error\" bug workaround\n");
    }
    psstr("%%BugHistory: Incorporates Orvel Tamsin's 31-Oct-85");
    psstr(" DARPA LASER-LOVERS PS Version 23.0 X-on/X-off");
    psstr(" bug workaround\n");
    psstr("%%EndComments\n");
    if (dscoutput) psstr("%%BeginProlog\n");
    if (!dscoutput) psstr("%%EndProlog\n");
    fontchanged = true;
    cppsfile();
    // The setup, which dvifile closes after the fonts, the headers and the
    // glyphs: everything the pages need and none of them makes.
    if (dscoutput) {
        textmode = false;
        psstr("%%EndProlog\n");
        psstr("%%BeginSetup\n");
    }
    psstr("TeXdict begin\n");
    psstr("BOJ\n");
    psstr("/TB {save} bdf\n");
    psstr("/TE {restore} bdf\n");
    psstr("/BB {save /F0 NF 1 /F0 SF} bdf\n");
    psstr("/BE {restore} bdf\n");
    if (resolution != BASEDPI) psresolution();
    psfontseq = 0;
    pageoffset.assign(1, 0);
    pagecount0.assign(1, 0);
    psfontnames.clear();
}

// The prolog is written for 300 dots per inch: at another resolution the
// output defines again the page space's scale, the resolution the drivers'
// code reads, and the matrices between page and pixel space (origin one
// inch in, on an 11-inch page).
void psresolution() {
    int r = (int)resolution;
    snprintf(msgbuf, sizeof msgbuf,
             "/BOP {gsave PageMove 72 %d div dup scale} bdf\n/Resolution %d def\n/VResolution %d def\n"
             "/PMat [1 0 0 -1 %d %d] def\n/DMat [1 0 0 -1 -%d %d] def\n",
             r, r, r, r, 10 * r, r, 10 * r);
    psstr(msgbuf);
}

// Copies the prolog with its comments removed and its white space folded, in
// lines of at most 80 characters.
void cppsfile() {
    textmode = false;
    bool private_ = true;
    // An empty prolog defines nothing the output needs, and one that cannot
    // be read to its end would leave the output half defined: either is
    // passed over like a missing one. The prolog is small; it is read whole
    // before a byte of it is copied.
    auto openprolog = [](const char* name) {
        pfile* p = pfopen(name, "r");
        tracedopen(p, name, "r");
        if (p && (pfilesize(p) <= 0 || !pbufferwhole(p, pfilesize(p)))) {
            pfclose(p);
            p = nullptr;
        }
        return p;
    };
    pfile* f = openprolog(PROLOG);
    std::string second = std::string(TEXINPUTS) + PROLOG;
    std::string places = "[" + shown(PROLOG) + "], [" + shown(second) + "]";
    if (!f) {
        private_ = false;
        f = openprolog(second.c_str());
    }
    // Last, the prolog of the program's own installation, found from where
    // the program is; the message names the TEXINPUTS path first, the place
    // the user sets, and then every place looked in.
    std::string progdir = pprogdir();
    if (!progdir.empty()) {
        std::string installed = progdir + PROLOGFROMBIN + PROLOG;
        places += ", [" + shown(installed) + "]";
        if (!f) f = openprolog(installed.c_str());
    }
    if (!f) {
        snprintf(msgbuf, sizeof msgbuf, "cppsfile():  Cannot open PostScript definition file [%s] (looked for %s)",
                 shown(second).c_str(), places.c_str());
        fatalmsg(msgbuf);
    }
    if (private_ && !quiet) conprintf("[Using private PostScript definition file [%s]]\r\n", PROLOG);

    char line[81];
    int len = 0;
    auto finish = [&]() {
        while (len > 0 && line[len - 1] == ' ') --len;
        if (len > 0) {
            line[len] = '\0';
            psstr(line);
            textchr('\n');
        }
        len = 0;
    };
    for (;;) {
        int c = pgetc(f);
        if (c == EOF) {
            finish();
            break;
        }
        if (c == '%') {
            do c = pgetc(f);
            while (c != '\n' && c != EOF);
            finish();
        } else if (c == ' ' || c == '\t' || c == '\f') {
            if (len > 0) line[len++] = ' ';
            do c = pgetc(f);
            while (c == ' ' || c == '\t' || c == '\f');
            pungetc(c, f);
            if (len == 80) finish();
        } else if (c == '\r') {
        } else if (c == '\n') {
            finish();
        } else {
            line[len++] = (char)c;
            if (len == 80) finish();
        }
    }
    pfclose(f);
}

void beginpage() {
    int32_t n = outpages;
    int32_t c = texcounters[0];
    if (n >= 1) {
        if (pageoffset.size() <= (size_t)n) {
            pageoffset.resize((size_t)n + 1);
            pagecount0.resize((size_t)n + 1);
        }
        pageoffset[n] = ptell(psstream);  // the bytes written so far: no flush, no system call
        pagecount0[n] = c;
    }
    textmode = false;
    psstr("%%Page: ");
    psnum(c);
    psnum(n);
    textchr('\n');
    if (reloadperpage) psstr("/SaveImage save def() pop\n");
    psstr("BOP\n");
    lastruleh = lastrulew = lasty = -1;
    // A page that stands alone selects its font itself.
    if (dscoutput) fontchanged = true;
}

void endpage() {
    flushtext();
    textmode = false;
    psnum(copies);
    psstr("EOP\n");
    if (reloadperpage) {
        // Everything downloaded during the page is gone after the restore.
        psstr("SaveImage restore() pop\n");
        fontchanged = true;
        for (font_entry* f = fontchain; f; f = f->next)
            for (char_entry& e : f->chars) e.loaded = 0;
    }
    // A form feed would stand before the next page's %%Page line, where the
    // page tools no longer find it.
    if (!dscoutput)
        for (int i = 0; i < copies; ++i) pputc('\f', psstream);
    // The output is handed to the file in large blocks, not a page at a
    // time; the first page alone is handed over at its end, so that an
    // output that cannot be written at all (a full device) stops the run
    // with its first page. A write that failed anywhere (a disk full for a
    // moment, an I/O error) has left a hole in the output: the run stops at
    // the end of the page it happened in rather than going on to report
    // success.
    if (outpages == 1) pflush(psstream);
    if (pfailed(psstream)) outputfailed("endpage():  ");
}

void pstrailer() {
    textmode = false;
    // The pages the tools see are the ones written: the page table's
    // offsets would not hold once the tools move them, and the file ends
    // with the conventions' last line.
    if (dscoutput) {
        psstr("%%Trailer\n");
        psstr("EOJ\n");
        psstr("%%Pages: ");
        psnum(outpages);
        textchr('\n');
        psstr("%%EOF\n");
        return;
    }
    psstr("EOJ\n");
    psstr("%%Trailer\n");
    // The pages written, also when -o or --pages chose some of them.
    psstr("%%Pages: ");
    psnum(outpages);
    textchr('\n');
    psstr("%%PageTable: ");
    for (int32_t n = 1; n <= outpages && (size_t)n < pageoffset.size(); ++n) {
        psnum(pagecount0[n]);
        psnum(n);
        psnum(pageoffset[n]);
    }
    textchr('\n');
    textchr('\004');
}

}  // namespace tavrek
