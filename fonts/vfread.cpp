// Virtual font reader.
//
//   pre[1]=247 id[1]=202 k[1] comment[k] cs[4] ds[4]
//   { fnt_def1..4 k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l] }
//   { short_char0..241: pl[1] cc[1] tfm[3] dvi[pl]
//   | long_char[1]=242 pl[4] cc[4] tfm[4] dvi[pl] }
//   post[1]=248 { 248 }
//
// cs is the checksum of the font's TFM file and ds its design size (a
// fix_word in points). A local font's s is a fix_word of the virtual font's
// size, so at size z it is used at s * z / 2^20; its d is a fix_word in
// points, sixteen times its size in DVI units. tfm is the character's width
// and every dimension in dvi[pl] a fix_word of the same kind as s.
//
// A packet holds DVI commands without bop, eop, fnt_def, pre, post or
// post_post. It is run with the first local font selected and w = x = y = z
// = 0, and everything it changes is undone after it (see interp/vfchar.h).
#include "fonts/vfread.h"

#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "dvi/command.h"
#include "dvi/dvifile.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"
#include "fonts/fontrec.h"

namespace tavrek {

pfile* vfstream = nullptr;

namespace {

// The virtual fonts whose local fonts are being loaded, outermost first. A
// font met here again would be read inside itself without end; none of them
// is shared as another's local font until it is complete.
font_entry* loading[MAXVFDEPTH];
int nloading = 0;

// A local font definition, kept until the file is closed.
struct vfdef {
    int32_t k;
    uint32_t c, s, d;
    uint8_t a;
    std::string name;
};

int vfwarn(const char* what) {
    snprintf(msgbuf, sizeof msgbuf, "readvf():  %s in virtual font file [%s]", what, shown(curfont->filename).c_str());
    warnmsg(msgbuf);
    return -1;
}

void closevf() {
    if (vfstream) pfclose(vfstream);
    vfstream = nullptr;
}

// The bytes of the file from the reading position on.
long rest(long size) { return size - ptell(vfstream); }

// Decodes one packet, which ends at end, into p.cmds, scaling its
// dimensions (the commands' signed operands) by z. Font numbers stay
// numbers until the local fonts are known. False when the packet holds a
// command no packet may hold, pops more than it pushed, pushes deeper than
// VFSTACK or is cut short.
bool decode(vf_entry& p, long end, uint32_t z) {
    int depth = 0;
    while (ptell(vfstream) < end) {
        unsigned op = readuint(vfstream, 1) & 0xFF;
        const opinfo& o = optable[op];
        switch (o.kind) {
            case K_NOP: continue;
            case K_UNDEFINED:
            case K_BOP:
            case K_EOP:
            case K_FNTDEF:
            case K_PRE:
            case K_POST:
            case K_POSTPOST: return false;
            case K_PUSH:
                if (++depth > VFSTACK) return false;
                break;
            case K_POP:
                if (--depth < 0) return false;
                break;
            default: break;
        }
        const int rulewidth = o.kind == K_RULE ? 4 : 0;
        if (ptell(vfstream) + o.bytes + rulewidth > end) return false;
        vfcommand c{(uint8_t)op, o.kind, firstoperand(vfstream, op), 0};
        if (rulewidth) c.b = readoperand(vfstream, 4, true);
        if (o.sign) c.a = vfscale(c.a, z), c.b = vfscale(c.b, z);
        if (c.kind == K_CHAR) c.kind = K_SET;
        if (c.kind == K_FNTNUM) c.kind = K_FNT;
        if (c.kind == K_XXX) {
            uint32_t len = (uint32_t)c.a;
            if (len > (uint32_t)(end - ptell(vfstream))) return false;
            c.a = (int32_t)p.texts.size();
            c.b = (int32_t)len;
            for (uint32_t i = 0; i < len; ++i) p.texts += (char)readuint(vfstream, 1);
        }
        p.cmds.push_back(c);
    }
    return true;
}

// The file read through once: the local font definitions into defs, the
// packets and widths into curfont. -1 after a warning when the file is no
// VF file; a bad packet only leaves its character out.
int readfile(vf_entry& p, std::vector<vfdef>& defs) {
    long size = pfilesize(vfstream);
    uint32_t z = curfont->scaledsize;
    if (readuint(vfstream, 1) != PRE || readuint(vfstream, 1) != VF_ID || size < 0)
        return vfwarn("No PRE and ID byte at the start");
    uint32_t k = readuint(vfstream, 1) & 0xFF;
    if ((long)k + 8 > rest(size)) return vfwarn("Preamble cut short");
    pseek(vfstream, (long)k, SEEK_CUR);
    fontchecksum("readvf", readuint(vfstream, 4));
    readuint(vfstream, 4);

    for (;;) {
        if (rest(size) <= 0) return vfwarn("No POST at the end");
        unsigned op = readuint(vfstream, 1) & 0xFF;
        if (op == POST) return 0;
        if (op >= FNT_DEF1 && op <= FNT_DEF4) {
            int n = (int)(op - FNT_DEF1 + 1);
            if (rest(size) < n + 14) return vfwarn("Font definition cut short");
            vfdef d;
            d.k = (int32_t)readuint(vfstream, n);
            d.c = readuint(vfstream, 4);
            d.s = readuint(vfstream, 4);
            d.d = readuint(vfstream, 4);
            uint32_t a = readuint(vfstream, 1) & 0xFF, l = readuint(vfstream, 1) & 0xFF;
            if ((long)(a + l) > rest(size)) return vfwarn("Font definition cut short");
            d.a = (uint8_t)a;
            for (uint32_t i = 0; i < a + l; ++i) d.name += (char)readuint(vfstream, 1);
            defs.push_back(d);
            continue;
        }
        if (op > LONG_CHAR) return vfwarn("Command that is no character packet");
        uint32_t pl, cc, tfm;
        if (op == LONG_CHAR) {
            if (rest(size) < 12) return vfwarn("Character packet cut short");
            pl = readuint(vfstream, 4);
            cc = readuint(vfstream, 4);
            tfm = readuint(vfstream, 4);
        } else {
            if (rest(size) < 4) return vfwarn("Character packet cut short");
            pl = op;
            cc = readuint(vfstream, 1) & 0xFF;
            tfm = readuint(vfstream, 3);
        }
        if (pl > (uint32_t)rest(size)) return vfwarn("Character packet cut short");
        long end = ptell(vfstream) + (long)pl;
        if (cc < 256) {
            char_entry& e = newchar((int)cc);
            e.tfmwidth = vfscale((int32_t)tfm, z);
            e.pixwidth = pixround(e.tfmwidth);
            size_t at = p.cmds.size();
            if (decode(p, end, z)) {
                p.first[cc] = (int32_t)at;
                p.count[cc] = (int32_t)(p.cmds.size() - at);
            } else {
                p.cmds.resize(at);
                p.count[cc] = -1;
                snprintf(msgbuf, sizeof msgbuf, "readvf():  Character %u of virtual font file [%s] has a bad packet",
                         (unsigned)cc, shown(curfont->filename).c_str());
                warnmsg(msgbuf);
            }
        }
        pseek(vfstream, end, SEEK_SET);
    }
}

// A font record for a local font: a complete one of the same name and size
// when there is one (so that its glyphs are sent once), else a new one,
// loaded like a DVI file's font.
font_entry* localfont(const vfdef& d, uint32_t z) {
    uint32_t s = (uint32_t)vfscale((int32_t)d.s, z), ds = d.d >> 4;
    for (font_entry* f = fontchain; f; f = f->next) {
        bool busy = false;
        for (int i = 0; i < nloading; ++i) busy = busy || loading[i] == f;
        if (!busy && f->scaledsize == s && f->designsize == ds && d.name == f->fontname) return f;
    }
    font_entry* f = newfont(d.k, d.c, s, ds, d.a, d.name.c_str());
    reldfont(f);
    return f;
}

// Font numbers of the packets made indices into p.fonts. A packet that
// selects a font the file does not define, or sets a character while it has
// none, leaves its character out.
void resolve(vf_entry& p, const std::vector<vfdef>& defs) {
    for (int cc = 0; cc < 256; ++cc) {
        bool ok = true, hasfont = !p.fonts.empty();
        for (int32_t i = p.first[cc]; ok && i < p.first[cc] + p.count[cc]; ++i) {
            vfcommand& c = p.cmds[(size_t)i];
            if (c.kind == K_FNT) {
                size_t j = 0;
                while (j < defs.size() && defs[j].k != c.a) ++j;
                ok = j < defs.size();
                c.a = (int32_t)j;
                hasfont = true;
            } else if (c.kind == K_SET || c.kind == K_PUT) {
                ok = hasfont;
            }
        }
        if (!ok) {
            p.count[cc] = -1;
            snprintf(msgbuf, sizeof msgbuf,
                     "readvf():  Character %d of virtual font file [%s] uses a font the file does not define", cc,
                     shown(curfont->filename).c_str());
            warnmsg(msgbuf);
        }
    }
}

}  // namespace

int32_t vfscale(int32_t x, uint32_t z) {
    int shift = 20;
    while (z >= 0x800000u) {
        z >>= 1;
        --shift;
    }
    int64_t r = ((int64_t)x * (int64_t)z) >> shift;
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

bool findvf(const char* dir, const char* name) { return openvf(std::string(dir) + "vf\\" + name + ".vf"); }

bool openvf(const std::string& path) {
    vfstream = pfopen(path.c_str(), "rb");
    tracedopen(vfstream, path.c_str(), "rb");
    if (!vfstream) return false;
    curfont->filename = path;
    return true;
}

int readvf() {
    font_entry* self = curfont;
    vf_entry* p = new vf_entry();
    for (int i = 0; i < 256; ++i) p->first[i] = 0, p->count[i] = -1;
    self->virt = p;

    // A font that would be read inside itself, or too deep inside others,
    // is left without characters: its packets could never end.
    bool itself = false;
    for (int i = 0; i < nloading; ++i) itself = itself || strcmp(loading[i]->fontname, self->fontname) == 0;
    if (itself || nloading >= MAXVFDEPTH) {
        closevf();
        p->refused = true;
        if (itself)
            snprintf(msgbuf, sizeof msgbuf,
                     "readvf():  Virtual font file [%s] uses its own font as a local font; its characters are left "
                     "blank",
                     shown(self->filename).c_str());
        else
            snprintf(msgbuf, sizeof msgbuf,
                     "readvf():  Virtual font file [%s] lies more than %d virtual fonts deep; its characters are left "
                     "blank",
                     shown(self->filename).c_str(), MAXVFDEPTH);
        warnmsg(msgbuf);
        return 0;
    }

    std::vector<vfdef> defs;
    int result = readfile(*p, defs);
    closevf();
    if (result != 0) return result;

    loading[nloading++] = self;
    for (const vfdef& d : defs) {
        p->fonts.push_back(localfont(d, self->scaledsize));
        curfont = self;
    }
    --nloading;
    resolve(*p, defs);
    return 0;
}

void freevf(font_entry* f) {
    if (f) {
        delete f->virt;
        f->virt = nullptr;
        return;
    }
    closevf();
    nloading = 0;
}

}  // namespace tavrek
