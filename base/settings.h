// The run's settings (defaults, environment, then switches), the bit-mask
// tables the font readers use, and the case-insensitive string routines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/platform.h"

namespace tavrek {

constexpr const char* VERSION = "2.10b";
constexpr const char* DEVICE = "PostScript [Apple LaserWriter laser printer]";

// One page range of -o: sequence numbers of pages in the DVI file, negative
// counting from the end; step at least 1.
struct pagerange {
    int32_t first, last, step;
};
constexpr int MAXRANGES = 257;

// Settings: written by setdefaults and option at start-up. Later writers:
// runmain puts the whole document in an empty pageranges, dviinit fills an
// empty subfilename, and dvifile turns each range's negative page numbers
// (counted from the end) into positions for the file at hand.
extern bool wholefontbuf;                // -a: font files read whole into memory
extern bool forwardorder;                // -b: pages first to last
extern uint16_t copies;                  // -c: copies of each page, 1..256
extern uint16_t debugcode;               // -d: trace bits (8, 16, 32, 64, 128)
extern bool logenabled;                  // -l turns it off: the log file
extern int32_t runmag;                   // -m: run magnification number (5 x resolution = 1.0)
extern pagerange pageranges[MAXRANGES];  // -o, in command-line order
extern int16_t npageranges;              // entries of pageranges in use
extern bool quiet;                       // -q: no progress on the console
extern int16_t charsizelimit;            // -s: larger characters go out one-time
extern bool reloadperpage;               // -v: glyphs downloaded again on every page
extern double xoffset, yoffset;          // -x, -y: DVI origin from the paper's edges, inches
extern char subfilename[PATHCAP + 1];    // -f: font substitution file

// The four environment settings with their capacities (characters): each
// holds as much as the system's longest path name.
constexpr int DVIHELPCAP = PATHCAP, TEXINPUTSCAP = PATHCAP, TEXFONTSCAP = PATHCAP, FONTLISTCAP = PATHCAP;
extern char DVIHELP[DVIHELPCAP + 1];      // command shown at the end of the usage text
extern char TEXINPUTS[TEXINPUTSCAP + 1];  // directory prefix of the prolog and texfonts.sub
extern char TEXFONTS[TEXFONTSCAP + 1];    // directory prefix of the font files
extern char FONTLIST[FONTLISTCAP + 1];    // font formats to try, in order
extern bool fontfolder;                   // TEXFONTS was given (environment or -e): fonts are looked for under it
extern const char* subbase;               // "texfonts"
extern const char* subext;                // ".sub"

// Mask tables, built once by setdefaults.
extern uint32_t pixelbit[32];  // 2^(31-k): pixel k of a 32-pixel word
extern uint32_t power2[32];    // 2^k
extern uint32_t lowbits[33];   // 2^k - 1

// The long options' settings (driver/longopts parses them).
// One range of --pages: \count0 values first..last, both included.
struct countrange {
    int32_t first, last;
};

// Written by longoption at start-up, cleared by resetlongopts.
extern std::string outputname;             // --output: the output's name; "-" standard output; empty: beside the DVI
extern std::vector<countrange> countlist;  // --pages, every switch's ranges; empty: every page
extern bool dscoutput;                     // --dsc: the output in the Document Structuring Conventions' form
extern bool fontlisting;                   // --fonts: the fonts of each DVI file listed, nothing written or made

void resetlongopts();
// Whether a page of this \count0 is one --pages asks for (every page when
// no --pages was given).
bool countwanted(int32_t count0);

void setdefaults();
// Stores `value` into a string setting of capacity `cap`; a longer value,
// which no file of the system could be named by, is refused with a fatal
// message naming `what`.
void setstring(char* dest, int cap, const char* value, const char* what);
// A folder setting is a prefix to which names are appended as they are;
// one given without its closing slash (TEXFONTS=$HOME/texfonts) that names
// an existing folder is taken as that folder, the slash added.
void folderprefix(char* setting, int cap);
int16_t strcmpnc(const char* a, const char* b);
int strfindnc(const char* s, const char* p);

}  // namespace tavrek
