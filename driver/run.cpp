// Run control: the sequence every DVI file goes through, and the end of a run.
#include "driver/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/diag.h"
#include "base/settings.h"
#include "base/texmf.h"
#include "driver/listfonts.h"
#include "driver/longopts.h"
#include "driver/options.h"
#include "dvi/dvifile.h"
#include "dvi/pagewalk.h"
#include "dvi/postamble.h"
#include "fonts/fileres.h"
#include "fonts/fontname.h"
#include "fonts/fontrec.h"
#include "fonts/openfont.h"
#include "fonts/texfonts.h"
#include "interp/interp.h"
#include "interp/prescan.h"
#include "postscript/download.h"
#include "postscript/dscsetup.h"
#include "postscript/framing.h"
#include "postscript/textout.h"
#include "special/filekeep.h"
#include "special/literal.h"
#include "special/paper.h"
#include "special/resource.h"
#include "special/special.h"

namespace tavrek {

static void onenamedoutput(int argc, char** argv);

// The run over the DVI files; a DVI file given up by fileerror leaves the
// rest of the run to the next.
static void runfiles(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') {
            try {
                if (fontlisting)
                    listfonts(argv[i]);
                else
                    dvifile(argc, argv, argv[i]);
            } catch (const fileend&) {
                abandonfile();
                endfonts();
            }
        }
}

int runmain(int argc, char** argv) {
    resetrun();
    try {
        // Memory that cannot be had ends the run like any fatal error: the
        // message, the earlier output kept, exit code 1.
        try {
            progname = argc > 0 ? argv[0] : "tavrek";
            setdefaults();
            resetlongopts();
            if (argc < 2) {
                showusage(pconsole);
                quitrun(1);
            }
            for (int i = 1; i < argc; ++i)
                if (argv[i][0] == '-') option(argv[i]);
            onenamedoutput(argc, argv);
            folderprefix(TEXFONTS, TEXFONTSCAP);
            folderprefix(TEXINPUTS, TEXINPUTSCAP);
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
            runfiles(argc, argv);
            finishrun();
        } catch (const std::bad_alloc&) {
            fatalmsg("dvifile():  No allocable memory space left");
        } catch (const std::length_error&) {
            fatalmsg("dvifile():  No allocable memory space left");
        }
    } catch (const runend& e) {
        conflush();
        return e.code;
    } catch (const std::bad_alloc&) {
        // Not even the message could be made: the files are dropped all
        // the same.
        resetrun();
        fputs("\r\nNo allocable memory space left\r\n", pconsole);
        conflush();
        return 1;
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

// A document none of whose fonts was found, and that set characters, has
// printed them all blank, which the warnings of the single fonts do not
// make plain: at the end of the file it is said once, with where the fonts
// were looked for and how they are made.
static void nofontnote() {
    int fonts = 0;
    uint64_t blanks = 0;
    const font_entry* first = nullptr;
    for (const font_entry* f = fontchain; f; f = f->next) {
        if (f->rasterfn || f->virt) return;
        ++fonts;
        blanks += f->blanks;
        first = f;
    }
    if (!first || blanks == 0) return;
    if (!fontfolder && texmfhere()) {
        snprintf(msgbuf, sizeof msgbuf,
                 "dvifile():  None of the %d fonts of this document was found: every character prints blank.\n"
                 "They were looked for in the TeX installation and could not be made (the messages above say why).\n"
                 "Check that mktexpk works (mktexpk %s), or make them with tavrek-mkfonts and set TEXFONTS to that "
                 "folder.",
                 fonts, shown(first->fontname).c_str());
        warnmsg(msgbuf);
        return;
    }
    namelist names;
    nearmag(first->reqmag);
    fontpath(names, first->arealen ? "" : TEXFONTS, first->fontname, magnumber(magindex));
    snprintf(msgbuf, sizeof msgbuf,
             "dvifile():  None of the %d fonts of this document was found: every character prints blank.\n"
             "They were looked for with TEXFONTS [%s] (the first font as [%s]).\n"
             "Make them there with tavrek-mkfonts, or Metafont and gftopk, and set TEXFONTS to that folder.",
             fonts, shown(TEXFONTS).c_str(), shown(names[0]).c_str());
    warnmsg(msgbuf);
}

// One output name (--output) cannot hold the documents of several DVI
// files: the second would replace the first. The run is refused before
// any file is read. (A listing of the fonts writes no output.)
static void onenamedoutput(int argc, char** argv) {
    if (outputname.empty() || fontlisting) return;
    int files = 0;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') ++files;
    if (files <= 1) return;
    showusage(pconsole);
    snprintf(msgbuf, sizeof msgbuf, "option():  --output=%s names one output file, but %d DVI files are given",
             shown(outputname).c_str(), files);
    fatalmsg(msgbuf);
}

// The pages to print, as sequence numbers (1 = first page of the file) in
// the order they go out: those of a -o range (every page without one) and,
// with --pages, of a listed \count0; last to first unless -b, or --dsc,
// whose page order is the document's.
static std::vector<int32_t> selectpages() {
    std::vector<int32_t> order;
    if (npages <= 0) return order;
    bool forward = forwardorder || dscoutput;
    int first = forward ? 1 : npages;
    int last = forward ? npages : 1;
    int step = forward ? 1 : -1;
    // Page numbers counted from the end are resolved against each file's
    // own pages: -o-1 is the last page of every file.
    static pagerange ranges[MAXRANGES];
    for (int k = 0; k < npageranges; ++k) {
        pagerange& r = ranges[k];
        r = pageranges[k];
        if (r.first < 0) r.first = (int32_t)((int64_t)r.first + npages + 1);
        if (r.last < 0) r.last = (int32_t)((int64_t)r.last + npages + 1);
        if (r.first > r.last) std::swap(r.first, r.last);
    }
    for (int p = first;; p += step) {
        for (int k = 0; k < npageranges; ++k) {
            const pagerange& r = ranges[k];
            if (r.first <= p && p <= r.last && ((int64_t)p - r.first) % r.step == 0) {
                if (!countlist.empty() && !countwanted(bopcount0(p - 1))) break;
                order.push_back(p);
                break;
            }
        }
        if (p == last) break;
    }
    return order;
}

void startfonts() {
    curfont = nullptr;
    fontchain = nullptr;
    fontbynum.clear();
    resetopenfonts();
    newsubstreports();
}

std::string endfonts() {
    closeopenfonts();
    std::string blanks = blanknote();
    freefonts();
    return blanks;
}

void dvifile(int argc, char** argv, const char* name) {
    rankformats();
    startfonts();
    dviinit(name);
    // The pages and their specials are known before the header is written,
    // which states the document's paper; the fonts follow the prolog.
    readpages();
    resetprescan();
    plainnames.clear();
    resetkeptfiles();
    prescan();
    std::vector<int32_t> order = selectpages();
    psprolog(argc, argv);
    readfonts(readfont);
    definefonts();
    papersetup();
    sendheaders();
    sendresources();
    if (dscoutput) {
        setupglyphs(order);
        textmode = false;
        psstr("%%EndSetup\n");
    }
    if (!countlist.empty() && order.empty() && npages > 0) {
        snprintf(msgbuf, sizeof msgbuf,
                 "dvifile():  No page of [%s] has a TeX page number (\\count0) that --pages= lists",
                 shown(dviname).c_str());
        warnmsg(msgbuf);
    }
    outpages = 0;
    conpace();
    for (int32_t p : order) {
        if (!quiet) conprintf("[%d", p);
        ++outpages;
        dvipage = p - 1;
        prtpage(pagetable[(size_t)(p - 1)]);
        if (!quiet) conputs("] ");
        conpace();
    }
    nofontnote();
    pstrailer();
    // The fonts are closed and freed first; the closing line names the
    // characters they printed blank.
    dviterm(endfonts());
}

void finishrun() {
    // An output left unfinished by a fatal error is dropped: the file of its
    // name stays as it was (the fatal record has said so).
    if (psstream) {
        pfdrop(psstream);
        psstream = nullptr;
    }
    if (logstream) {
        if (errorflag && logenabled) echolog();
        // The log takes its name only when complete; one that cannot be
        // completed fails the run like the output.
        pfile* log = logstream;
        logstream = nullptr;
        std::string note = pflush(log) != 0 || pfailed(log) ? pkept(log) : "";
        if (note.empty() && pfreplace(log) != 0) note = pkept(log);
        pfdrop(log);
        if (!note.empty()) {
            lostlog = note;
            if (!errorflag) fatalmsg("finishrun():  Output error -- disk storage probably full");
            conprintf("%s\r\n", note.c_str());
        }
    }
    quitrun(errorflag);
}

// The log once more on the console, after a failed run: the warnings of
// every DVI file, without the error records the console has just shown.
// Only what was written is echoed: a log on a device (such as /dev/full)
// would read on without end.
void echolog() {
    pflush(logstream);
    long end = ptell(logstream);
    long at = 0;
    char buf[4096];
    size_t k = 0;
    auto copy = [&](long from, long to) {
        if (to <= from || pseek(logstream, from, SEEK_SET) != 0) return;
        long left = to - from;
        size_t n;
        while (left > 0 && (n = preadbytes(buf, left < (long)sizeof buf ? (size_t)left : sizeof buf, logstream)) > 0) {
            fwrite(buf, 1, n, pconsole);
            left -= (long)n;
        }
    };
    for (; k < errorrecords.size(); ++k) {
        copy(at, errorrecords[k].first);
        at = errorrecords[k].second;
    }
    copy(at, end);
    pseek(logstream, 0, SEEK_END);
}

void quitrun(int16_t code) {
    closeopenfonts();
    if (dvistream) {
        pfclose(dvistream);
        dvistream = nullptr;
    }
    if (psstream) {
        pfdrop(psstream);
        psstream = nullptr;
    }
    if (logstream) {
        pfdrop(logstream);
        logstream = nullptr;
    }
    throw runend{code};
}

// What was kept of the output of the DVI file at hand, for a fatal error's
// record.
static std::string outputnote() { return pkept(psstream); }

void resetrun() {
    diagrun = {isinput, outputnote, finishrun};
    closeopenfonts();
    freefonts();
    if (dvistream) pfclose(dvistream);
    if (psstream) pfclose(psstream);
    if (logstream) pfclose(logstream);
    dvistream = psstream = logstream = nullptr;
    logname.clear();
    resetdiag();
    errorflag = 0;
    outpages = 0;
    dvipage = 0;
    gforder = pkorder = pxlorder = -1;
    memset(texcounters, 0, sizeof texcounters);
    resetsubst();
    resetresolutionnotes();
    resettexfonts();
    resettext();
    resetprescan();
    psfontnames.clear();
    dvinames.clear();
}

}  // namespace tavrek
