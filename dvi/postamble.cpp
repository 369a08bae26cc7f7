// Postamble, font definitions and the back chain of pages.
//
//   post p[4] num[4] den[4] mag[4] l[4] u[4] s[2] t[2]
//   <font definitions> post_post q[4] i[1] 223 223 223 223 ...
#include "dvi/postamble.h"

#include <algorithm>
#include <cstdio>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "dvi/magsteps.h"
#include "dvi/opcodes.h"

namespace tavrek {

uint32_t dvinum;
int32_t dviden;
int32_t dvimag;
double dvitopix;
uint16_t stackdepth;
std::vector<int32_t> pagetable;
int32_t npages;
int32_t dvipage;
int32_t lastbop;

// A file that does not end as a DVI file does: most often one that TeX is
// still writing, or no DVI file at all.
static const char* BADEND = "findpost():  Bad end of DVI file: it ends early (TeX still running, or not a DVI file)";

void findpost() {
    pseek(dvistream, 0, SEEK_END);
    long len = ptell(dvistream);
    long f = len - 5;
    for (;; --f) {
        if (f < 0) fatalmsg(BADEND);
        pseek(dvistream, f, SEEK_SET);
        int c = pgetc(dvistream);
        if (c == DVI_FILL) continue;
        if (c == DVI_ID) break;
        fatalmsg(BADEND);
    }
    if (f < 4) fatalmsg(BADEND);
    pseek(dvistream, f - 4, SEEK_SET);
    int32_t q = readsint(dvistream, 4);
    // A pointer before the start of the file cannot be reached: the POST
    // check of readpost then reports it.
    if (q < 0 || pseek(dvistream, q, SEEK_SET) != 0) pseek(dvistream, 0, SEEK_END);
}

static long fontdefs;  // where the postamble's font definitions begin (readpages)

static int32_t postheader();

void readpost(fontdefiner define) {
    int32_t p = postheader();
    getfntdf(define);
    getpgtab(p);
}

void readpages() {
    lastbop = postheader();
    fontdefs = ptell(dvistream);
}

void readfonts(fontdefiner define) {
    pseek(dvistream, fontdefs, SEEK_SET);
    getfntdf(define);
}

// post p[4] num[4] den[4] mag[4] l[4] u[4] s[2] t[2]: the fields, and the
// offset p of the last page.
static int32_t postheader() {
    findpost();
    if (readuint(dvistream, 1) != POST) fatalmsg("readpost():  POST missing at head of postamble");
    int32_t p = readsint(dvistream, 4);
    dvinum = readuint(dvistream, 4);
    dviden = readsint(dvistream, 4);
    dvimag = readsint(dvistream, 4);
    // A den of 0 (or a num of 0) would give no usable conversion at all.
    if (dviden == 0 || dvinum == 0) {
        snprintf(msgbuf, sizeof msgbuf, "readpost():  Bad DVI unit num/den = %lu/%ld in postamble",
                 (unsigned long)dvinum, (long)dviden);
        fatalmsg(msgbuf);
    }
    dvitopix = ((double)dvinum / (double)dviden) * ((double)runmag / (double)truemag()) * nearratio(dvimag) *
               ((double)resolution / 254000.0);
    readuint(dvistream, 4);
    readuint(dvistream, 4);
    // The page's stack is made as deep as the file states (prtpage), so no
    // stated depth is too large.
    stackdepth = (uint16_t)readuint(dvistream, 2);
    uint32_t t = readuint(dvistream, 2);
    if (!quiet) {
        conprintf("[%d pages]\r\n", (int)t);
        conprintf("[%d magnification]\r\n", (int)runmag);
    }
    return p;
}

void getfntdf(fontdefiner define) {
    for (;;) {
        uint32_t cmd = readuint(dvistream, 1);
        if (cmd >= FNT_DEF1 && cmd <= FNT_DEF4)
            define((int32_t)readuint(dvistream, (int)(cmd - FNT_DEF1 + 1)));
        else if (cmd == POST_POST)
            return;
        else
            fatalmsg("getfntdf():  POST_POST missing after fontdefs");
    }
}

// The chain is followed from the last page to the first; the table is then
// turned round so that entry 0 is the first page of the file.
void getpgtab(int32_t p) {
    pagetable.clear();
    int32_t q = p;
    int64_t below = INT64_MAX;  // every page lies before the one found after it
    while (q != -1) {
        pagetable.push_back(q);
        // A pointer that does not lead backwards would make the chain a loop:
        // the same page over and over instead of the file's pages.
        if (q < 0 || q >= below || pseek(dvistream, q, SEEK_SET) != 0 || readuint(dvistream, 1) != BOP)
            fatalmsg("getpgtab():  Invalid BOP (beginning-of-page) back chain");
        below = q;
        pseek(dvistream, 40, SEEK_CUR);
        q = readsint(dvistream, 4);
    }
    std::reverse(pagetable.begin(), pagetable.end());
    npages = (int32_t)pagetable.size();
}

}  // namespace tavrek
