// The font listing of --fonts: for each DVI file, every font its postamble
// defines and every local font of the virtual fonts they lead to, with the
// size the run looks it up at and the file it finds, as the run itself
// finds them (the same magnification rules, -m, --resolution, font folder
// or TeX installation, substitution file and virtual fonts); nothing is
// written but the listing on the standard output, and no font is made.
//
// One line per DVI file, then one per font record, oldest first (a virtual
// font's local fonts right after it); fields separated by a tab, lines
// ending in CR LF:
//
//   dvi   FILE  MAG  N
//   font  NAME  DPI  MAGNUMBER  SIZE  AREA  FROM  KIND  PATH
//
// FILE the DVI file as opened; MAG its \mag; N the font definitions of
// its postamble. NAME the font's name as the definition gives it (area and
// name; a byte outside printable ASCII shown as "?"); DPI the resolution
// folder and MAGNUMBER the magnification number it is looked for at first;
// SIZE that size against true size in TeX's magstep notation (1,
// magstep(H), magstep(H)*2/3, magstep(H)/3; H in half steps written as
// 0.5, 1, -1.5), or as a decimal for a size beyond the steps; AREA the
// length of the name's folder part (0: a plain font name); FROM "-" for a
// font of the DVI file, or the name of the virtual font whose local font
// it is; KIND "bitmap" (a GF, PK or PXL file), "virtual" (a VF file) or
// "missing" (nothing opens: its characters print blank); PATH the file
// found, "-" when missing.
#pragma once

namespace tavrek {

// Lists the fonts of the DVI file `name` (".dvi" added as for a run).
void listfonts(const char* name);

}  // namespace tavrek
