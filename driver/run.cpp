// Run control: the sequence every DVI file goes through, and the end of a run.
#include "driver/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/diag.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "dvi/dvifile.h"
#include "dvi/interp.h"
#include "dvi/postamble.h"
#include "fonts/fontname.h"
#include "fonts/fontrec.h"
#include "fonts/openfont.h"
#include "fonts/texfonts.h"
#include "postscript/download.h"
#include "postscript/framing.h"
#include "postscript/textout.h"
#include "special/literal.h"
#include "special/paper.h"
#include "special/prescan.h"
#include "special/resource.h"
#include "special/special.h"

namespace tavrek {

std::string progname;
int16_t gforder, pkorder, pxlorder;
int32_t dvipage;
int32_t outpages;

int runmain(int argc, char** argv) {
    resetrun();
    try {
        progname = argc > 0 ? argv[0] : "tavrek";
        setdefaults();
        if (argc < 2) {
            showusage(pconsole);
            quitrun(1);
        }
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] == '-') option(argv[i]);
        if (!quiet) {
            conprintf("[TeX82 DVI Translator Version %s]\r\n", VERSION);
            conprintf("[%s]\r\n", DEVICE);
        }
        if (npageranges == 0) {
            pageranges[0] = {1, INT32_MAX, 1};
            npageranges = 1;
        }
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] != '-') dvinames.push_back(dvifilename(argv[i]));
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] != '-') dvifile(argc, argv, argv[i]);
        finishrun();
    } catch (const runend& e) {
        fflush(pconsole);
        return e.code;
    }
}

// The ranks keep the order in which FONTLIST names the formats; they start
// at the number of formats it leaves out.
void rankformats() {
    gforder = (int16_t)strfindnc(FONTLIST, "GF");
    pkorder = (int16_t)strfindnc(FONTLIST, "PK");
    pxlorder = (int16_t)strfindnc(FONTLIST, "PXL");
    int16_t list[3] = {gforder, pkorder, pxlorder};
    std::sort(list, list + 3);
    for (int16_t i = 0; i < 3; ++i) {
        if (list[i] < 0) continue;
        if (gforder == list[i])
            gforder = i;
        else if (pkorder == list[i])
            pkorder = i;
        else if (pxlorder == list[i])
            pxlorder = i;
    }
    if (gforder < 0 && pkorder < 0 && pxlorder < 0)
        fatalmsg("dvifile():  FONTLIST does not define at least one of GF, PK, or PXL fonts");
}

void dvifile(int argc, char** argv, const char* name) {
    rankformats();
    dviinit(name);
    psprolog(argc, argv);
    readpost();
    resetprescan();
    plainnames.clear();
    prescan();
    papersetup();
    sendheaders();
    sendresources();
    outpages = 0;
    int first = forwardorder ? 1 : npages;
    int last = forwardorder ? npages : 1;
    int step = forwardorder ? 1 : -1;
    for (int k = 0; k < npageranges; ++k) {
        pagerange& r = pageranges[k];
        if (r.first < 0) r.first = (int32_t)((int64_t)r.first + npages + 1);
        if (r.last < 0) r.last = (int32_t)((int64_t)r.last + npages + 1);
        if (r.first > r.last) std::swap(r.first, r.last);
    }
    if (npages > 0) {
        for (int p = first;; p += step) {
            for (int k = 0; k < npageranges; ++k) {
                const pagerange& r = pageranges[k];
                if (r.first <= p && p <= r.last && ((int64_t)p - r.first) % r.step == 0) {
                    if (!quiet) conprintf("[%d", p);
                    ++outpages;
                    dvipage = p - 1;
                    prtpage(pagetable[p - 1]);
                    if (!quiet) conputs("] ");
                    break;
                }
            }
            if (p == last) break;
        }
    }
    pstrailer();
    dviterm();
}

void finishrun() {
    // The records of a run's warnings must all reach the log.
    if (!errorflag && logstream && (pflush(logstream) != 0 || pfailed(logstream)))
        fatalmsg("finishrun():  Output error -- disk storage probably full");
    if (errorflag && logenabled && logstream) {
        // Only what was written is echoed: a log on a device (such as
        // /dev/full) would read on without end.
        pflush(logstream);
        long left = ptell(logstream);
        pseek(logstream, 0, SEEK_SET);
        char buf[4096];
        size_t n;
        while (left > 0 && (n = preadbytes(buf, left < (long)sizeof buf ? (size_t)left : sizeof buf, logstream)) > 0) {
            fwrite(buf, 1, n, pconsole);
            left -= (long)n;
        }
        pfclose(logstream);
        logstream = nullptr;
    }
    quitrun(errorflag);
}

void quitrun(int16_t code) {
    closeopenfonts();
    if (dvistream) {
        pfclose(dvistream);
        dvistream = nullptr;
    }
    if (psstream) {
        pfclose(psstream);
        psstream = nullptr;
    }
    if (logstream) {
        pfclose(logstream);
        logstream = nullptr;
    }
    throw runend{code};
}

void resetrun() {
    closeopenfonts();
    freefonts();
    if (dvistream) pfclose(dvistream);
    if (psstream) pfclose(psstream);
    if (logstream) pfclose(logstream);
    dvistream = psstream = logstream = nullptr;
    logname.clear();
    errorflag = 0;
    outpages = 0;
    dvipage = 0;
    gforder = pkorder = pxlorder = -1;
    memset(texcounters, 0, sizeof texcounters);
    resetsubst();
    resettexfonts();
    resettext();
    resetprescan();
    psfontnames.clear();
    dvinames.clear();
}

}  // namespace tavrek
