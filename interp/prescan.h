// The pre-scan of \special texts: before the first page is written, every
// page of the DVI file is read once in DVI order (the first page of the file
// first, whatever order, selection and copies the pages are printed in) and
// each page's \special texts are handed, in the order they stand, to the
// parties that must know them before any page goes out: the colour stack
// (the colours each page starts with), the paper size, and the code meant
// for the prolog section.  The scan writes nothing and reports nothing: the
// page interpreter reports what it meets when the page is printed.
//
// A party is one row of the table in prescan.cpp, with three entries, any
// of which may be null:
//   page(p)        page p (0-based sequence number in the DVI file, the
//                  index of pagetable) begins; called for every page, also
//                  for one without specials, before any of its specials;
//   special(text)  one \special of the current page, NUL-terminated, cut to
//                  its first SPECIALMAX characters (LITERALMAX for
//                  PostScript code) as the interpreter cuts it;
//   reset()        forget everything learnt from an earlier DVI file.
#pragma once
#include <cstdint>

namespace tavrek {

extern int32_t scanpage;  // page being scanned, 0-based; -1 outside the scan

// Reads the pages and hands their specials to the parties, and makes the
// page table on the way (dvi/pagewalk.h): one forward pass over the file
// reads the pages' specials and their BOPs alike. Called by dvifile after
// readpages, before the first page. A page that is damaged (an undefined
// command, a length that runs past the end of the file) ends its scan
// there; the interpreter reports it later.
void prescan();
// Clears the state of every party for a new DVI file; called before prescan.
void resetprescan();

}  // namespace tavrek
