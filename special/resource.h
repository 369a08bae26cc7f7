// Resources that a page defines for later pages: code of a ps: special that
// only makes definitions in global VM, bracketed by its own save and
// restore, as pgf defines a pattern on the page that first uses it:
//   ps: save true setglobal globaldict begin /pgfpat1 {...} bind def end restore
// A page printed before that page (in reversed order, or with the page
// selected) would call a name not yet defined; so the pre-scan gathers
// such code from every page and it is sent once, in DVI order, before the
// first page. On its own page it runs again and defines the same again.
#pragma once
#include <string>
#include <vector>

namespace tavrek {

extern std::vector<std::string> resources;  // the code gathered, each text once, in DVI order

// Notes a \special text of the pre-scan when it is such code.
void noteresource(const char* text);
// Writes the code gathered (where the interpreter has global VM), and
// forgets it; called once per document, after the header code.
void sendresources();
// Forgets the code gathered for an earlier DVI file.
void resetresources();

}  // namespace tavrek
