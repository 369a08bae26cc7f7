// The page hooks of the drivers' conventions: procedures that header code
// or a special's code may define in userdict, and that the output calls
// with the default coordinate system in effect:
//   start-hook   once, after the header files and code, before the first page
//   n bop-hook n at the start of every page, n the page's place in the
//                output (0 for the first page written); it leaves n
//   eop-hook     at the end of every page, before it is printed
//   end-hook     once, at the end of the document
// Only documents with PostScript code of specials can define them; for the
// others nothing is written.
#pragma once

namespace tavrek {

// The calls of the hooks: the output's page and job procedures, wrapped to
// call them, and the start hook's call. Written after the header section.
void sendhooks();

}  // namespace tavrek
