// Font records: made from the postamble's definitions, filled by the format
// readers, selected by number while pages are read.
#include "fonts/fontrec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "fonts/fontname.h"
#include "fonts/gfread.h"
#include "fonts/openfont.h"
#include "fonts/pkread.h"
#include "fonts/pxlread.h"
#include "fonts/vfread.h"

namespace tavrek {

// Turns the font definitions of a DVI file into font_entry records and has each one's glyph file
// read. readfont takes a definition from the DVI stream, newfont links the record in and makes it
// curfont, and reldfont works out the size wanted, has the file opened and picks the reader by its
// first bytes. The readers share curfont and fontstream instead of taking a record, so the order
// of these steps matters. setfntnm later switches curfont by number, and freefonts ends the life
// of all records.
font_entry* fontchain = nullptr;
font_entry* curfont = nullptr;
fonttable fontbynum;
uint32_t rowbuf[ROWWORDS];
int16_t rowwords;

int readfont(int32_t k) {
    uint32_t c = readuint(dvistream, 4);
    uint32_t s = readuint(dvistream, 4);
    uint32_t d = readuint(dvistream, 4);
    uint32_t a = readuint(dvistream, 1) & 0xFF;
    uint32_t l = readuint(dvistream, 1) & 0xFF;
    // Two one-byte lengths add up to 510 at most, which leaves room for the terminator.
    uint8_t name[512];
    readbytes(dvistream, name, (int)(a + l));
    name[a + l] = '\0';
    font_entry* f = newfont(k, c, s, d, (uint8_t)a, (const char*)name);
    // A number defined again selects the new record from here on; the old one stays in fontchain
    // until freefonts.
    fontbynum.set(k, f);
    return reldfont(f);
}

font_entry* newfont(int32_t k, uint32_t c, uint32_t s, uint32_t d, uint8_t arealen, const char* name) {
    font_entry* f = new (std::nothrow) font_entry{};
    if (!f) fatalmsg("readfont():  No allocable memory space left for font_entry");
    f->next = fontchain;
    fontchain = f;
    curfont = f;
    f->fontnum = k;
    f->checksum = c;
    f->scaledsize = s;
    f->designsize = d;
    f->arealen = arealen;
    snprintf(f->fontname, sizeof f->fontname, "%s", name);
    f->fontspace = s / 6;
    return f;
}

// f must be curfont, since the readers fill that one. A font without a file also gives 0: its
// chars stays empty, so its codes read as blank records.
int reldfont(font_entry* f) {
    // A design size of 0 gives no ratio; such a font is looked for at the
    // run's own magnification, as if unscaled.
    double r = (int32_t)f->designsize == 0
                   ? 1000.0
                   : (double)trunc32((double)f->scaledsize / (double)(int32_t)f->designsize * 1000.0 + 0.5);
    // r is the font's scaling in thousandths: a scaled size of 786432 over a design size of 655360
    // gives 1200. t is divided out and multiplied in again, so reqmag is runmag times both
    // nearratio factors, rounded: 1500 with factors 1.2 and 1 gives 1800.
    double m1 = nearratio(trunc32(r));
    double m2 = nearratio(dvimag);
    double t = (double)truemag();
    f->reqmag = trunc32((((double)(uint32_t)runmag / t) * m1 * m2) * t + 0.5);
    f->exactmag = exactsize(trunc32(r), dvimag, (int32_t)(uint32_t)runmag);

    // A reload starts without the old records; references to them end here.
    f->chars.held.clear();
    // When f already owns the open stream, the search is skipped and that stream is read.
    if (f != streamowner) openfont(f->fontname);
    if (vfstream) {
        if (readvf() == 0) return 0;
        snprintf(msgbuf, sizeof msgbuf, "reldfont():  Font file [%s] is not a valid VF file",
                 shown(f->filename).c_str());
        fatalmsg(msgbuf);
    }
    if (!fontstream) return 0;

    // Stays -1 when no format is recognised, so that an unknown file and a failed reader end in
    // the same message.
    int result = -1;
    pseek(fontstream, 0, SEEK_SET);
    int b0 = pgetc(fontstream), b1 = pgetc(fontstream);
    if (b0 == PK_PRE && b1 == PK_ID) {
        f->rasterfn = charpk;
        result = readpk();
    } else if (b0 == GF_PRE && b1 == GF_ID) {
        f->rasterfn = chargf;
        result = readgf();
    } else {
        // The PXL test takes four bytes from the start, two of which the PK and GF test has
        // already used up.
        pseek(fontstream, 0, SEEK_SET);
        if (readuint(fontstream, 4) == PXL_ID) {
            f->rasterfn = charpxl;
            result = readpxl();
        }
    }
    if (result != 0) {
        snprintf(msgbuf, sizeof msgbuf, "reldfont():  Font file [%s] is not a valid GF, PK, or PXL file",
                 shown(f->filename).c_str());
        fatalmsg(msgbuf);
    }
    return 0;
}

char_entry& blankchar() {
    // One record shared by all callers and blanked again at each call: what is written to it does
    // not last, so a reader fills records from newchar instead.
    static char_entry blank;
    blank = char_entry{};
    // Needed because char_entry{} leaves 0 here, which would pass for a file position.
    blank.rasterpos = -1;
    return blank;
}

char_entry& newchar(int code) {
    std::vector<char_entry>& held = curfont->chars.held;
    // Code 65 in an empty list makes 66 records. Growing may move them all, so a reference from an
    // earlier call must not be used after this one.
    if (held.size() <= (size_t)code) held.resize((size_t)code + 1, blankchar());
    return held[(size_t)code];
}

void setfntnm(int32_t k) {
    if (font_entry* found = fontbynum.find(k)) {
        curfont = found;
        return;
    }
    snprintf(msgbuf, sizeof msgbuf, "setfntnm():  font %ld undefined", (long)k);
    fatalmsg(msgbuf);
}

void freefonts() {
    while (fontchain) {
        font_entry* next = fontchain->next;
        freevf(fontchain);
        delete fontchain;
        fontchain = next;
    }
    // The table still points at the deleted records, so it is emptied along with the chain.
    fontbynum.clear();
    curfont = nullptr;
    freevf(nullptr);
}

std::string blanknote() {
    std::string list;
    uint64_t total = 0;
    std::vector<const font_entry*> oldestfirst;
    // fontchain runs from newest to oldest; inserting at the front turns it round.
    for (const font_entry* f = fontchain; f; f = f->next) oldestfirst.insert(oldestfirst.begin(), f);
    for (const font_entry* f : oldestfirst) {
        if (!f->blanks) continue;
        total += f->blanks;
        // Called for the magindex it sets, which the next line reads when the font has no
        // exactmag.
        nearmag(f->reqmag);
        int mag = f->exactmag ? f->exactmag : magnumber(magindex);  // as the font's warnings name it
        list += (list.empty() ? "" : ", ") + shown(f->fontname) + " at mag " + std::to_string(mag) + " (" +
                std::to_string(f->blanks) + ")";
    }
    if (!total) return "";
    return std::to_string(total) + (total == 1 ? " character" : " characters") + " printed blank: " + list;
}

void fontchecksum(const char* who, uint32_t cs) {
    if (curfont->checksum != 0 && cs != 0 && curfont->checksum != cs) {
        snprintf(msgbuf, sizeof msgbuf,
                 "%s():  font [%s] has checksum = 10#%010lu [16#%08lx] [8#%011lo] different from DVI checksum = "
                 "10#%010lu [16#%08lx] [8#%011lo].  TeX preloaded .fmt file is probably out-of-date with respect to "
                 "new fonts.",
                 who, shown(curfont->filename).c_str(), (unsigned long)cs, (unsigned long)cs, (unsigned long)cs,
                 (unsigned long)curfont->checksum, (unsigned long)curfont->checksum, (unsigned long)curfont->checksum);
        warnmsg(msgbuf);
    }
}

// The limit is 63 * 32 = 2016 pixels each way, and 2016 itself passes. Only the upper bound is
// tested: a zero or negative size gives true.
bool fitsrowbuf(const char* who, int code, int16_t width, int16_t height) {
    if (width > ROWWORDS * 32)
        snprintf(msgbuf, sizeof msgbuf,
                 "%s():  Character %d of font file [%s] is %d pixels wide, more than the %d a row can hold", who, code,
                 shown(curfont->filename).c_str(), (int)width, ROWWORDS * 32);
    else if (height > ROWWORDS * 32)
        snprintf(msgbuf, sizeof msgbuf, "%s():  Character %d of font file [%s] is %d pixels high, more than %d", who,
                 code, shown(curfont->filename).c_str(), (int)height, ROWWORDS * 32);
    else
        return true;
    warnmsg(msgbuf);
    return false;
}

}  // namespace tavrek
