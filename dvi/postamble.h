// The postamble and the page table: found from the end of the DVI file, read
// before any page, giving the conversion to pixels, the fonts and the pages.
#pragma once
#include <cstdint>
#include <vector>

namespace tavrek {

extern uint32_t dvinum;                 // postamble num
extern int32_t dviden;                  // postamble den
extern int32_t dvimag;                  // postamble magnification, thousandths
extern double dvitopix;                 // pixels per DVI unit
extern uint16_t stackdepth;             // postamble s: the deepest nesting of push the file states
extern std::vector<int32_t> pagetable;  // BOP offsets, page sequence number - 1: every page
extern int32_t npages;                  // entries of pagetable
extern int32_t dvipage;                 // pagetable index of the page being printed (set by the run)

extern int32_t lastbop;  // postamble p: the last page's BOP, -1 for none (readpages)

// A font definition of the postamble, handed to the reader of font records
// (fonts/fontrec.h readfont) with the DVI file at the bytes after its
// number k: the checksum, sizes and name.
using fontdefiner = int (*)(int32_t k);

void readpost(fontdefiner define);
// readpost in steps, for a run that learns about the pages before it
// writes the output's header: readpages reads the postamble's fields,
// keeps the last page's offset in lastbop and remembers where the font
// definitions stand; the page table follows from the forward pass over the
// pages (dvi/pagewalk.h), or from getpgtab(lastbop); readfonts then reads
// the font definitions.
void readpages();
void readfonts(fontdefiner define);
void findpost();
void getfntdf(fontdefiner define);
void getpgtab(int32_t p);

}  // namespace tavrek
