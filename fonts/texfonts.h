// Fonts from the TeX installation, when no font folder is set: the bitmap
// at the resolution the run needs from the installation's trees and font
// caches, a virtual font from its VF search, and a missing bitmap made once
// into its font cache, by the installation's maker or else by this
// program's own (tavrek-mkfonts, beside the program).
#pragma once

namespace tavrek {

// Whether fonts come from the installation: no font folder was set (no
// TEXFONTS in the environment nor by -e) and the program has the
// installation's search. A font whose DVI definition names a folder is
// looked for as that name says all the same.
bool installfonts();
// Finds and opens the current font's bitmap file into fontstream for
// `name` at magnification number `mag` (null when nothing opens), with the
// warnings of a neighbouring size or a substitute; `wanted` is the
// magnification the warnings name. A font being loaded with no bitmap at
// its size but a virtual font sets `virt` instead.
void texfont(const char* name, int mag, int wanted, bool& virt);
// The resolution in dots per inch of a magnification number, as font
// folders are named: mag / 5 rounded.
int magdpi(int mag);
// Without the installation's search and with no font folder set, the run
// says once that fonts are looked for under the built-in TEXFONTS.
void nosearchnote();
// A new run: the note may be given again.
void resettexfonts();

}  // namespace tavrek
