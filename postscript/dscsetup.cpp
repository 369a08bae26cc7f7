// The glyphs of the setup section.
//
// The scan reads each page's commands as the page interpreter does, but
// keeps only the font selections and the codes of the characters set:
//   set_char_0..127, set1..set4 c[1..4], put1..put4 c[1..4]   a character
//   fnt_num_0..63, fnt1..fnt4 k[1..4]                         a font
//   xxx1..xxx4 k[1..4] x[k], fnt_def1..4 ...                  passed over
// Every other command has a fixed number of operand bytes; eop, and any
// command that cannot stand on a page, ends the page's scan.
#include "postscript/dscsetup.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <unordered_map>

#include "driver/settings.h"
#include "dvi/dvifile.h"
#include "dvi/interp.h"
#include "dvi/opcodes.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "fonts/vfread.h"
#include "postscript/download.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"

namespace tavrek {

namespace {

std::unordered_map<const font_entry*, std::bitset<256>> used;

// A character of font f: a virtual font's character is the characters of
// its packet, in the packet's fonts, as setvirtual sets them.
void usechar(font_entry* f, uint8_t code, int depth) {
    if (!f) return;
    if (!f->virt) {
        used[f].set(code);
        return;
    }
    const vf_entry& p = *f->virt;
    if (p.count[code] < 0 || depth >= MAXVFDEPTH) return;
    font_entry* cur = p.fonts.empty() ? nullptr : p.fonts[0];
    for (int32_t i = p.first[code]; i < p.first[code] + p.count[code]; ++i) {
        const vfcommand& c = p.cmds[(size_t)i];
        if (c.op == SET1 || c.op == PUT1)
            usechar(cur, (uint8_t)c.a, depth + 1);
        else if (c.op == FNT1 && (size_t)c.a < p.fonts.size())
            cur = p.fonts[(size_t)c.a];
    }
}

// Operand bytes of the commands passed over with their length alone.
int skipbytes(uint32_t cmd) {
    if (cmd == SET_RULE || cmd == PUT_RULE) return 8;
    if (cmd >= RIGHT1 && cmd <= RIGHT4) return (int)(cmd - RIGHT1 + 1);
    if (cmd >= W1 && cmd <= W4) return (int)(cmd - W1 + 1);
    if (cmd >= X1 && cmd <= X4) return (int)(cmd - X1 + 1);
    if (cmd >= DOWN1 && cmd <= DOWN4) return (int)(cmd - DOWN1 + 1);
    if (cmd >= Y1 && cmd <= Y4) return (int)(cmd - Y1 + 1);
    if (cmd >= Z1 && cmd <= Z4) return (int)(cmd - Z1 + 1);
    if (cmd == NOP || cmd == PUSH || cmd == POP || cmd == W0 || cmd == X0 || cmd == Y0 || cmd == Z0) return 0;
    return -1;
}

void scanpage(int32_t offset) {
    pseek(dvistream, offset, SEEK_SET);
    if (readuint(dvistream, 1) != BOP) return;
    pseek(dvistream, 44, SEEK_CUR);
    font_entry* cur = nullptr;
    for (;;) {
        uint32_t cmd = readuint(dvistream, 1) & 0xFF;
        if (cmd <= SET_CHAR_127) {
            usechar(cur, (uint8_t)cmd, 0);
        } else if (cmd >= SET1 && cmd <= SET4) {
            usechar(cur, (uint8_t)readuint(dvistream, (int)(cmd - SET1 + 1)), 0);
        } else if (cmd >= PUT1 && cmd <= PUT4) {
            usechar(cur, (uint8_t)readuint(dvistream, (int)(cmd - PUT1 + 1)), 0);
        } else if (cmd >= FNT_NUM_0 && cmd <= FNT_NUM_63) {
            cur = fontbynum.find((int32_t)(cmd - FNT_NUM_0));
        } else if (cmd >= FNT1 && cmd <= FNT4) {
            cur = fontbynum.find((int32_t)readuint(dvistream, (int)(cmd - FNT1 + 1)));
        } else if (cmd >= XXX1 && cmd <= XXX4) {
            uint32_t k = readuint(dvistream, (int)(cmd - XXX1 + 1));
            // A length past the end lands there, and the next byte ends the scan.
            if (pseek(dvistream, (long)k, SEEK_CUR) != 0) return;
        } else if (cmd >= FNT_DEF1 && cmd <= FNT_DEF4) {
            skipfontdef(readuint(dvistream, (int)(cmd - FNT_DEF1 + 1)));
        } else {
            // A byte past the end of the file reads as 255, which ends the scan.
            int n = skipbytes(cmd);
            if (n < 0) return;
            if (n > 0) pseek(dvistream, n, SEEK_CUR);
        }
    }
}

}  // namespace

void setupglyphs(const std::vector<int32_t>& order) {
    used.clear();
    for (int32_t p : order) scanpage(pagetable[(size_t)(p - 1)]);
    // The fonts in the order of their definitions: fontchain holds the
    // newest first.
    std::vector<font_entry*> fonts;
    for (font_entry* f = fontchain; f; f = f->next) fonts.push_back(f);
    std::reverse(fonts.begin(), fonts.end());
    for (font_entry* f : fonts) {
        auto at = used.find(f);
        if (at == used.end() || !f->rasterfn) continue;
        bool selected = false;
        for (int c = 0; c < 256; ++c) {
            if (!at->second.test((size_t)c)) continue;
            char_entry& e = f->chars[c];
            // Characters beyond the size limit go out as bitmaps of their own
            // wherever they are set, and are never kept in a font.
            if (e.rasterw <= 0 || e.rasterh <= 0 || e.loaded || e.rasterw > charsizelimit || e.rasterh > charsizelimit)
                continue;
            curfont = f;
            if (!selected) {
                textmode = false;
                psstr(("F" + std::to_string(f->psfontnum)).c_str());
                textchr(' ');
                selected = true;
            }
            loadchar((uint8_t)c);
        }
        if (selected) textchr('\n');
    }
    used.clear();
    curfont = nullptr;
    fontchanged = true;
}

}  // namespace tavrek
