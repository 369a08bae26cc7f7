// PXL font reader.
//
//   1001[4]  { rasters: rows of whole 32-bit words }
//   directory: 128 x { width[2] height[2] xoff[2] yoff[2] raster[4] tfm[4] }
//   checksum[4] mag[4] designsize[4] directory[4] 1001[4]
//
// Raster and directory pointers count 32-bit words from the start of the file.
#include "fonts/pxlread.h"

#include <cstdio>

#include "base/diag.h"
#include "dvi/dvifile.h"
#include "dvi/postamble.h"
#include "fonts/openfont.h"

namespace tavrek {

static int pxlwarn(const char* message) {
    warnmsg(message);
    return -1;
}

int readpxl() {
    if (pseek(fontstream, -20, SEEK_END) != 0) return pxlwarn("readpxl():  FSEEK() failed--PXL font file may be empty");
    fontchecksum("readpxl", readuint(fontstream, 4));
    curfont->actmag = (int32_t)readuint(fontstream, 4);
    readuint(fontstream, 4);
    uint32_t dir = readuint(fontstream, 4);
    long size = pfilesize(fontstream);
    // The directory must lie within the file, before the trailer.
    if ((int64_t)dir * 4 + 128 * 16 > (int64_t)size - 20 || pseek(fontstream, (long)dir * 4, SEEK_SET) != 0)
        return pxlwarn("readpxl():  FSEEK() did not find PXL font file character directory");
    for (int code = 0; code < 128; ++code) {
        char_entry& e = newchar(code);
        e.rasterw = (int16_t)readuint(fontstream, 2);
        e.rasterh = (int16_t)readuint(fontstream, 2);
        e.xoff = (int16_t)readsint(fontstream, 2);
        e.yoff = (int16_t)readsint(fontstream, 2);
        uint32_t ptr = readuint(fontstream, 4);
        e.rasterpos = (int32_t)(ptr * 4u);
        e.tfmwidth = trunc32((double)readuint(fontstream, 4) * (double)curfont->scaledsize / 1048576.0);
        e.pixwidth = (int16_t)trunc32((double)e.tfmwidth * dvitopix + 0.5);
        if (e.rasterw <= 0 || e.rasterh <= 0) continue;
        // A raster that does not fit the row buffer or the file is refused
        // now, so that the character stays empty instead of printing garbage.
        int64_t bytes = (int64_t)((e.rasterw + 31) / 32) * 4 * e.rasterh;
        bool inside = ptr < 0x20000000u && (int64_t)ptr * 4 + bytes <= (int64_t)size;
        if (!fitsrowbuf("readpxl", code, e.rasterw, e.rasterh) || !inside) {
            if (!inside) {
                snprintf(msgbuf, sizeof msgbuf, "readpxl():  Raster of character %d lies outside PXL font file [%s]",
                         code, shown(curfont->filename).c_str());
                warnmsg(msgbuf);
            }
            e.rasterw = e.rasterh = 0;
        }
    }
    return 0;
}

int charpxl(int code, rowroutine rowfn) {
    if (code < 0 || code > 255) return pxlwarn("charpxl():  Character value out of range for PXL font file");
    const char_entry& e = curfont->chars[code];
    if (e.rasterw <= 0 || e.rasterh <= 0) return 0;
    if (e.rasterpos < 0) return pxlwarn("charpxl():  Requested character not found in PXL font file");
    if (!fitsrowbuf("charpxl", code, e.rasterw, e.rasterh)) return -1;
    if (pseek(fontstream, e.rasterpos, SEEK_SET) != 0)
        return pxlwarn("charpxl():  FSEEK() failure for PXL font file character raster");
    if (!rowfn) return 0;
    rowwords = (int16_t)((e.rasterw + 31) / 32);
    for (int16_t r = 0; r < e.rasterh; ++r) {
        for (int i = 0; i < rowwords; ++i) rowbuf[i] = readuint(fontstream, 4);
        rowfn((int16_t)code, r);
    }
    return 0;
}

}  // namespace tavrek
