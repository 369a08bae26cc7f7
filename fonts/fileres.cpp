// The font file's own resolution against the one it was looked for at.
#include "fonts/fileres.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "base/bytes.h"
#include "base/diag.h"
#include "fonts/gfread.h"
#include "fonts/pkread.h"
#include "fonts/pxlread.h"

namespace tavrek {

// Paths already warned about, kept across calls so that a font tried again is passed over silently
// until resetresolutionnotes empties the set.
static std::set<std::string> reported;

void resetresolutionnotes() { reported.clear(); }

// hppp (pixels per point, times 2^16) as a magnification number, as the
// readers take it.
static int32_t pppmag(uint32_t hppp) { return trunc32((double)hppp * 361.35 / 65536.0 + 0.5); }

// Works backwards from the end of the file to the postamble; 0 means that no resolution was found.
static int32_t gfmag(pfile* f) {
    if (pseek(f, -4, SEEK_END) != 0) return 0;
    uint32_t b = readuint(f, 1);
    while (b == 223) {  // the fill bytes after the postamble
        // Reading moved one byte on, so two back reaches the byte before; at the file's start the
        // seek fails and ends the loop.
        if (pseek(f, -2, SEEK_CUR) != 0) return 0;
        b = readuint(f, 1);
    }
    // From just after the ID, six back is the post_post byte, whose four-byte pointer q leads to
    // the post command.
    if (b != GF_ID || pseek(f, -6, SEEK_CUR) != 0 || readuint(f, 1) != 249) return 0;
    int32_t q = readsint(f, 4);
    if (q < 0 || pseek(f, q, SEEK_SET) != 0 || readuint(f, 1) != 248) return 0;
    readuint(f, 4);  // pointer to the last character
    readuint(f, 4);  // design size
    readuint(f, 4);  // checksum
    return pppmag(readuint(f, 4));
}

int32_t filemag(pfile* f) {
    int32_t mag = 0;
    long size = pfilesize(f);
    if (pseek(f, 0, SEEK_SET) != 0 || size < 24) return 0;
    int b0 = pgetc(f), b1 = pgetc(f);
    if (b0 == PK_PRE && b1 == (int)PK_ID) {
        int k = pgetc(f);
        // The comment of k bytes starts at offset 3, and design size and checksum take 8 more; the
        // size test ensures that all four bytes of hppp exist.
        if (k >= 0 && pseek(f, 3 + k + 8, SEEK_SET) == 0 && size >= 3 + k + 12) mag = pppmag(readuint(f, 4));
    } else if (b0 == (int)GF_PRE && b1 == (int)GF_ID) {
        mag = gfmag(f);
    } else if (pseek(f, 0, SEEK_SET) == 0 && readuint(f, 4) == PXL_ID && pseek(f, -16, SEEK_END) == 0) {
        mag = (int32_t)readuint(f, 4);
    }
    // Rewound so the font's reader can start at its first byte.
    pseek(f, 0, SEEK_SET);
    return mag;
}

bool rightresolution(pfile* f, const std::string& path, int32_t wanted) {
    int32_t mag = filemag(f);
    // An unknown resolution is no ground for refusal.
    if (mag <= 0 || wanted <= 0) return true;
    // Two percent, but at least 5: a wanted 1500 (300 dpi) accepts 1470 to 1530.
    int32_t slack = wanted / 50 > 5 ? wanted / 50 : 5;
    if (std::abs(mag - wanted) <= slack) return true;
    if (reported.insert(path).second) {
        snprintf(msgbuf, sizeof msgbuf,
                 "openfont():  Font file [%s] is made for %.1f dpi (mag %d), not the %.1f dpi (mag %d) looked for: "
                 "passed over",
                 shown(path).c_str(), mag / 5.0, (int)mag, wanted / 5.0, (int)wanted);
        warnmsg(msgbuf);
    }
    return false;
}

}  // namespace tavrek
