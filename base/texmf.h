// The TeX installation's own file search (libkpathsea), in this process:
// bitmap fonts by name and resolution in the installation's trees and font
// caches, virtual fonts, figures and PostScript header files, and the
// installation's font maker for a bitmap that is missing. The search is set
// up at its first use, under the program name "tavrek", so that texmf.cnf
// can give this program settings of its own; a build without the library
// finds nothing here (texmfhere() is false).
#pragma once
#include <string>
#include <vector>

namespace tavrek {

// Whether the program was built with the installation's search.
bool texmfhere();

// The kinds of file looked for by name alone: virtual fonts (the VF
// search), figures (the figure search, TEXPICTS) and PostScript headers
// (the header search, TEXPSHEADERS, then the figure search).
enum texkind { TEXVF, TEXFIGURE, TEXHEADER };
// The path of the file `name` of that kind in the installation, or empty.
// (A build without the library asks kpsewhich for a header file, in a child
// process, and finds nothing else.)
std::string texfind(const char* name, texkind kind);

// How a bitmap font was found by texglyph.
enum glyphhow { GLYPHNONE, GLYPHFOUND, GLYPHOTHERSIZE };
// A PK (gf false) or GF (gf true) file of font `name` at `dpi` dots per
// inch: GLYPHFOUND with its path when there is one at that resolution (or
// within the installation's tolerance of it); GLYPHOTHERSIZE with the path
// of the nearest of the installation's fallback resolutions; GLYPHNONE.
// Nothing is made.
glyphhow texglyph(const char* name, int dpi, bool gf, std::string& path, int& founddpi);
// Makes the PK file of `name` at `dpi` with the installation's maker
// (mktexpk, in the bitmap mode of texmode()) into its font cache; the path
// of the made file, or empty when it could not be made (or making is turned
// off, as MKTEXPK=0 does). The maker's own chatter is discarded.
std::string texmakepk(const char* name, int dpi);
// The bitmap mode fonts are made in: TAVREKMODE from the environment or
// texmf.cnf, else the mode of the run's resolution: "cx" (300 dpi),
// "ljfour" (600), "ljfzzz" (1200), and "cx" at any other.
std::string texmode();
// The value of a variable of texmf.cnf (or the environment), expanded; empty
// when it has none.
std::string texvar(const char* name);
// Runs a font maker, `argv` (the program's path first), with its standard
// input empty and its output and error output gathered into `said`; its
// exit status, or -1 when it did not run or ended by a signal.
int texrun(const std::vector<std::string>& argv, std::string& said);

}  // namespace tavrek
