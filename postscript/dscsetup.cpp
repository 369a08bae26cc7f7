// The glyphs of the setup section.
//
// The scan reads each page's commands as the page interpreter does, but
// keeps only the font selections and the codes of the characters set:
//   set_char_0..127, set1..set4 c[1..4], put1..put4 c[1..4]   a character
//   fnt_num_0..63, fnt1..fnt4 k[1..4]                         a font
//   xxx1..xxx4 k[1..4] x[k], fnt_def1..4 ...                  passed over
// Every other command has a fixed number of operand bytes (the opcode
// table's); eop, and any command that cannot stand on a page, ends the
// page's scan.
#include "postscript/dscsetup.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <unordered_map>

#include "base/settings.h"
#include "dvi/command.h"
#include "dvi/dvifile.h"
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
        if (c.kind == K_SET || c.kind == K_PUT)
            usechar(cur, (uint8_t)c.a, depth + 1);
        else if (c.kind == K_FNT && (size_t)c.a < p.fonts.size())
            cur = p.fonts[(size_t)c.a];
    }
}

void scanpage(int32_t offset) {
    pseek(dvistream, offset, SEEK_SET);
    if (readuint(dvistream, 1) != BOP) return;
    pseek(dvistream, optable[BOP].rest, SEEK_CUR);
    font_entry* cur = nullptr;
    for (;;) {
        // A byte past the end of the file reads as 255, which ends the scan.
        uint32_t cmd = readuint(dvistream, 1) & 0xFF;
        const opinfo& o = optable[cmd];
        switch (o.kind) {
            case K_CHAR:
            case K_SET:
            case K_PUT: usechar(cur, (uint8_t)firstoperand(dvistream, cmd), 0); break;
            case K_FNTNUM:
            case K_FNT: cur = fontbynum.find(firstoperand(dvistream, cmd)); break;
            case K_XXX: {
                uint32_t k = (uint32_t)firstoperand(dvistream, cmd);
                // A length past the end lands there, and the next byte ends the scan.
                if (pseek(dvistream, (long)k, SEEK_CUR) != 0) return;
                break;
            }
            case K_FNTDEF:
                firstoperand(dvistream, cmd);
                skipfontdef(dvistream);
                break;
            default:
                if (!movekind(o.kind)) return;
                if (o.bytes + o.rest > 0) pseek(dvistream, o.bytes + o.rest, SEEK_CUR);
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
