// The postamble and the page table: found from the end of the DVI file, read
// before any page, giving the conversion to pixels, the fonts and the pages.
#pragma once
#include <cstdint>

namespace tavrek {

constexpr int MAXPAGE = 999;

extern uint32_t dvinum;        // postamble num
extern int32_t dviden;         // postamble den
extern int32_t dvimag;         // postamble magnification, thousandths
extern double dvitopix;        // pixels per DVI unit
extern int32_t pagetable[MAXPAGE];  // BOP offsets, page sequence number - 1
extern int16_t npages;         // entries of pagetable in use

void readpost();
void findpost();
void getfntdf();
void getpgtab(int32_t p);

}  // namespace tavrek
