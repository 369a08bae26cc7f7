// Virtual fonts: a font with no bitmap file at its own size but a VF file
// is made of the character packets that file gives, small DVI programs in
// the file's own local fonts. The reader decodes the packets once, scaled
// to DVI units, and loads the local fonts like a DVI file's fonts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/platform.h"

namespace tavrek {

struct font_entry;

// Command bytes of the VF format beyond the DVI commands it shares.
enum vfop : unsigned {
    SHORT_CHAR_241 = 241,  // short_char0..241: the byte is the packet length
    LONG_CHAR = 242,
};
constexpr unsigned VF_ID = 202;  // the ID byte after pre
constexpr int MAXVFDEPTH = 10;   // virtual fonts nested in one another's local fonts
constexpr int VFSTACK = 100;     // push levels within one packet

// One decoded packet command: its command byte and its kind by the DVI
// opcode table, set_char_0..127 made K_SET and fnt_num_0..63 made K_FNT.
// a and b are its operands with every dimension already in DVI units: the
// code, the height and width of a rule, the distance, the local font's
// index in vf_entry::fonts, or for K_XXX the offset and length of the text
// in vf_entry::texts.
struct vfcommand {
    uint8_t op;
    uint8_t kind;
    int32_t a, b;
};

struct vf_entry {
    std::vector<font_entry*> fonts;  // the local fonts in definition order; the first is a packet's font at its start
    std::vector<vfcommand> cmds;     // the packets, one after another
    std::string texts;               // the \special texts of the packets
    int32_t first[256];              // the character's first command in cmds
    int32_t count[256];              // its number of commands, -1 when the VF has no such character
    bool refused;                    // the file was not read (it would nest without end): all characters blank
};

extern pfile* vfstream;  // the VF file that openfont found for curfont, until readvf has read it

// Called by openfont when curfont has no bitmap file at its own size: opens
// dir "vf\" name ".vf" (traced) as vfstream and names it in curfont's
// filename. True when it opened: the font is virtual.
bool findvf(const char* dir, const char* name);
// The same for a VF file found elsewhere (the TeX installation's search).
bool openvf(const std::string& path);
// Reads vfstream into curfont's packets and widths, closes it and loads the
// local fonts. 0, or -1 after a warning when the file is not a VF file.
int readvf();
// x * z / 2^20 rounded down: a fix_word of a font used at size z, with z
// halved below 2^23 first as TeX does for TFM widths. Saturates.
int32_t vfscale(int32_t x, uint32_t z);
// Frees a font's packets (the end of a DVI file) and, with a null record,
// forgets a reading cut short by a fatal error.
void freevf(font_entry* f);

}  // namespace tavrek
