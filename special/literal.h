// Literal PostScript of \special commands, as the TeX drivers write it:
//   ps: code           at the current point, in pixel space
//   ps::[begin]code    the same
//   ps::code           as it is, where the code before it left the page
//   ps::[end]code      the same
//   ps::[nobreak]code  the same, written as one line
//   " code             a drawing of its own: points, y up, origin at the
//                      current point, saved and restored around it, its
//                      errors contained
//   ! code             code for the prolog section, with SDict current
//   header=file        a file for the prolog section, at userdict level
// Pixel space and the names the code may call are the prolog's (its
// section on PostScript of \special commands). The "!" and "header=" texts
// of all pages are gathered in DVI order before the first page is written
// and sent once, in the order met (a header file once, however many texts
// name it); on the pages themselves they do nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrek {

constexpr int LITERALMAX = 65536;  // longest \special text of PostScript code kept

extern std::vector<std::string> headers;  // the "!" and "header=" texts met, in DVI order

// Handles a \special of literal PostScript; false for any other text.
bool literal(const char* text);
// Whether a \special text that starts with these n bytes carries
// PostScript code, which may be longer than other \special texts.
bool longspecial(const char* start, size_t n);
// Notes a "!" or "header=" text for the prolog section (any other is passed
// over); and writes the ones noted, once, before the first page.
void noteheader(const char* text);
void sendheaders();
// Forgets the texts noted for an earlier DVI file.
void resetheaders();

// Around PostScript that a \special writes into the page: the page's
// collected text goes out first, so that the code applies to what precedes
// and follows it as TeX placed them; afterwards (endliteral calls
// stateunknown) nothing the output set before the code is trusted.
void beginliteral();
void endliteral();
// PostScript the program did not write has run (code of a \special, a
// figure): a save and restore, gsave and grestore or a colour operator in
// it may have undone or changed what the output set. So the font of the
// next glyph download and of the next string, the y that T takes and the
// size that Q takes are given again when next needed, and the next colour
// special is written even when it names the colour set last. Each is
// written once, where it is next needed, not before every character.
void stateunknown();
// Writes the document's own PostScript as it is, from the line begun: its
// long lines broken only at a blank outside its strings and comments, its
// own line ends kept, and a line end after it.
void pscode(const char* s);
// The current point in pixel space, and the operator that takes it.
void pixelpoint(const char* op);
// What is written between these two runs as a file of its own (FR of the
// prolog): an error in it ends it there, not the page. Both start at the
// start of a line and end with a line end.
void containedbegin();
void containedend();

}  // namespace tavrek
