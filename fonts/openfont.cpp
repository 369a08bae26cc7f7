// Finding and opening font files within the limit of open files.
#include "fonts/openfont.h"

#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "base/settings.h"
#include "fonts/fileres.h"
#include "fonts/fontname.h"
#include "fonts/fontrec.h"
#include "fonts/glyphkeep.h"
#include "fonts/texfonts.h"
#include "fonts/vfread.h"

namespace tavrek {

openfile openfonts[MAXOPEN];
int nopenfonts = 0;
pfile* fontstream = nullptr;
font_entry* streamowner = nullptr;

void resetopenfonts() {
    resetkept();
    nopenfonts = 0;
    fontstream = nullptr;
    streamowner = nullptr;
}

void closeopenfonts() {
    for (int i = 0; i < nopenfonts; ++i)
        if (openfonts[i].stream) {
            releasebuf(openfonts[i].stream);
            pfclose(openfonts[i].stream);
            openfonts[i] = {nullptr, 0};
        }
    for (font_entry* f = fontchain; f; f = f->next) f->fontfile = nullptr;
    resetopenfonts();
}

void releasebuf(pfile* f) {
    if (wholefontbuf && f && f->mem) {
        pflush(f);
        preleasewhole(f);
    }
}

// The first of the names that opens and holds a font made for magnification
// number `mag`; a file made for another resolution is closed and passed
// over like a missing one.
static bool trynames(namelist names, int32_t mag) {
    for (int i = 0; i < NAMESLOTS && !names[i].empty(); ++i) {
        fontstream = pfopen(names[i].c_str(), "rb");
        tracedopen(fontstream, names[i].c_str(), "rb");
        if (fontstream && !rightresolution(fontstream, names[i], mag)) {
            pfclose(fontstream);
            fontstream = nullptr;
        }
        if (fontstream) {
            curfont->filename = names[i];
            return true;
        }
    }
    return false;
}

// With -a the whole file is read into memory, so that the readers take its
// bytes from there. Files of any size are buffered whole: a 16-bit length
// would cut larger files short and hand the readers a truncated font.
static void bufferwhole(pfile* f) {
    long len = pfilesize(f);
    bool ok = len >= 0 && pbufferwhole(f, len);
    if (debugcode & 64) {
        conprintf("\nopenfont(): Font file %d [%s] ", pfileno(f), shown(curfont->filename).c_str());
        if (ok)
            conprintf("buffer length 0x%lx\told buffer at 0x%lx\tnew buffer at 0x%lx\n", (unsigned long)len,
                      (unsigned long)(uintptr_t)f->iobuf, (unsigned long)(uintptr_t)f->mem);
        else
            conprintf("cannot callocate buffer for entire file\n");
    }
}

// A slot of the open-file table for a file about to be opened: the next
// free one, or, when all are taken, the least used one, whose file is
// closed and forgotten by the font that had it.
static int freeslot() {
    if (nopenfonts < MAXOPEN) {
        openfonts[nopenfonts] = {nullptr, 0};
        return nopenfonts++;
    }
    int slot = 0;
    for (int i = 1; i < MAXOPEN; ++i)
        if (openfonts[i].usecount < openfonts[slot].usecount) slot = i;
    pfile* old = openfonts[slot].stream;
    for (font_entry* f = fontchain; f; f = f->next)
        if (f->fontfile == old) {
            f->fontfile = nullptr;
            break;
        }
    releasebuf(old);
    pfclose(old);
    openfonts[slot] = {nullptr, 0};
    return slot;
}

void foundnote(const char* message) {
    curfont->foundnote = message;
    warnmsg(message);
}

// The font's file opened again under the name it was found under, with
// no search and no failed try: the file was checked when it was found.
// The warning the search gave is given again, as a search would give it.
// False when the file no longer opens; then it is searched for afresh.
static bool reopen() {
    fontstream = pfopen(curfont->foundpath.c_str(), "rb");
    tracedopen(fontstream, curfont->filename.c_str(), "rb");
    if (!fontstream) {
        curfont->foundpath.clear();
        return false;
    }
    if (!curfont->foundnote.empty()) warnmsg(curfont->foundnote.c_str());
    return true;
}

// The substitute the substitution file names for `name` at magnification
// m, opened if it is there, with a warning that says so.
static void substitute(namelist names, const char* dir, const char* name, int wanted, int m) {
    char subname[NAMECAP + 1];
    int32_t submag;
    if (!fontsub(subname, submag, name, m)) return;
    int32_t asked = (int16_t)(submag ? submag : m);
    fontpath(names, dir, subname, asked);
    if (trynames(names, asked)) {
        snprintf(msgbuf, sizeof msgbuf, "Substituting font file [%s [mag %d]] by [%s [mag %d]]", shown(name).c_str(),
                 wanted, shown(curfont->filename).c_str(), m);
        foundnote(msgbuf);
    }
}

// Looks for the font at the magnification steps, from step g outward (the
// smaller neighbour first), each step with its substitute, until a file
// opens. A step other than the one wanted is a fallback, and said to be
// one. A font with no file at its own step (and no exact size being looked
// for) is virtual when it has a VF file; then `virt` is set and the search
// ends.
static void searchsteps(namelist names, const char* dir, const char* name, int g, int wanted, bool exact, bool& virt) {
    for (int k = 0; k < MAGSTEPS && !fontstream && !virt; ++k) {
        for (int side = 0; side < (k == 0 ? 1 : 2) && !fontstream; ++side) {
            int j = side == 0 ? g - k : g + k;
            if (j < 0 || j >= MAGSTEPS) continue;
            int m = magnumber(j);
            fontpath(names, dir, name, m);
            if (trynames(names, m)) {
                if (k > 0 || exact) {
                    snprintf(msgbuf, sizeof msgbuf,
                             "Font file [%s [mag %d]] could not be opened.\n---using nearest neighbor [%s [mag %d]] "
                             "instead.",
                             shown(name).c_str(), wanted, shown(curfont->filename).c_str(), m);
                    foundnote(msgbuf);
                }
                return;
            }
            if (k == 0 && !exact && !curfont->rasterfn && (virt = findvf(dir, name))) return;
            substitute(names, dir, name, wanted, m);
        }
    }
}

// Finds and opens the current font's bitmap file into fontstream (null
// when none opens); returns the magnification it was wanted at, for the
// warnings. A size beyond the steps is looked for at exactly that size
// first, and then at the steps. A font being loaded with no bitmap file at
// its own size is virtual when it has a VF file (fonts/vfread.h); the other
// sizes and the substitutes are for fonts that are neither.
static int findfile(const char* name, bool& virt) {
    fontstream = nullptr;
    virt = false;
    curfont->foundnote.clear();
    nearmag(curfont->reqmag);
    int g = magindex;
    int wanted = magnumber(g);
    if (installfonts() && !curfont->arealen) {
        int mag = curfont->exactmag ? curfont->exactmag : wanted;
        texfont(name, mag, curfont->exactmag ? mag : wanted, virt);
        return curfont->exactmag ? mag : wanted;
    }
    nosearchnote();
    const char* dir = curfont->arealen ? "" : TEXFONTS;
    namelist names;
    bool exact = false;
    if (int mag = curfont->exactmag) {
        fontpath(names, dir, name, mag);
        if (trynames(names, mag)) return wanted;
        exact = true;
        wanted = mag;
        virt = !curfont->rasterfn && findvf(dir, name);
    }
    searchsteps(names, dir, name, g, wanted, exact, virt);
    return wanted;
}

void openfont(const char* name) {
    if (streamowner && streamowner == curfont) return;

    int slot = -1;
    if (curfont->fontfile)
        for (int i = 0; i < nopenfonts; ++i)
            if (openfonts[i].stream == curfont->fontfile) {
                fontstream = curfont->fontfile;
                slot = i;
                break;
            }

    if (slot < 0) {
        slot = freeslot();
        bool virt = false;
        int wanted = 0;
        if (curfont->foundpath.empty() || !reopen()) {
            wanted = findfile(name, virt);
            if (fontstream) curfont->foundpath = fontstream->opened;
        }
        if (!fontstream) {
            for (int i = slot; i + 1 < nopenfonts; ++i) openfonts[i] = openfonts[i + 1];
            --nopenfonts;
            slot = -1;
            if (!virt) {
                snprintf(msgbuf, sizeof msgbuf,
                         "Font file [%s [mag %d]] could not be opened; %d font files are open\nProceeding with zero "
                         "size characters for this font",
                         shown(name).c_str(), wanted, nopenfonts);
                warnmsg(msgbuf);
            }
        } else {
            openfonts[slot] = {fontstream, 0};
            if (wholefontbuf) bufferwhole(fontstream);
        }
    }

    streamowner = curfont;
    curfont->fontfile = fontstream;
    if (slot >= 0) ++openfonts[slot].usecount;
}

}  // namespace tavrek
