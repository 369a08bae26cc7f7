// The pages of the DVI file in one pass from its start, for a reader that
// must see every page in file order before the first is printed (the
// pre-scan). The pass reads each page's BOP on its way and so yields the
// page table as well: the back chain is then not read from the file a
// second time. Only when the chain does not lead through exactly the pages
// found (a damaged or hand-made file) is the table built from the chain,
// as getpgtab does.
//
//   pre i[1] num[4] den[4] mag[4] k[1] x[k]
//   { nop | fnt_def }  bop c0[4] .. c9[4] p[4] <commands> eop  ...  post
//
// Between the preamble and the first page, and between pages, only nop and
// font definitions stand; a page without its eop ends at the next bop.
#pragma once
#include <cstdint>

namespace tavrek {

// A reader of one page's commands: called with the page's sequence number
// p (0-based, its index in pagetable) and dvistream placed after the page's
// BOP, counters and pointer. It reads on to where the page ends for it and
// returns the command byte that ended its reading (EOP, or BOP for a page
// without EOP) with the position after that byte; anything else (EOF, an
// undefined command, POST, a length past the end) ends the pass there.
using pagereader = int (*)(int32_t p);

// Goes through the pages from the start of the file, calling `page` for
// each one found, and sets pagetable and npages (readpages must have read
// the postamble). True when the pages handed to `page` are exactly the
// pages of the table, in order; false when the table had to be built from
// the back chain and differs (then whatever `page` learnt is not the
// table's, and the caller goes through the table's pages itself). A chain
// that leads nowhere valid is fatal as in getpgtab.
bool walkpages(pagereader page);

// The \count0 of page i of the table (0-based): as the forward pass read
// it, for a run that selects pages by it (--pages), or else from the page's
// BOP in the file.
int32_t bopcount0(int32_t i);

}  // namespace tavrek
