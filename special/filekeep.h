// The files that \special texts name (figures, logos, headers), kept in
// memory once read: a logo on every page is then read from memory instead
// of being opened, asked about and read from the file each time. A kept
// copy is used only while its name still leads to the same unchanged file
// (device, inode, size and times, asked of the name each time), so a file
// changed or replaced during the run is read afresh. What is kept is
// bounded: files up to KEEPFILEMAX bytes, KEEPFILESMAX in all. What the
// figure readers learned of a copy's bytes (its box, its runs as written)
// is kept with it, and forgotten with it.
#pragma once
#include <cstdint>

#include "base/platform.h"
#include "special/figfile.h"

namespace tavrek {

constexpr long KEEPFILEMAX = 1L << 20;
constexpr long KEEPFILESMAX = 8L << 20;
// The runs of one kept file figrun keeps (special/figfile.h): a body under
// a name each.
constexpr size_t KEPTRUNS = 4;

// A file read from memory for `name` when its copy is kept and the name
// still leads to the same unchanged file; else null. With `facts`, the
// record of what was learned of the copy's bytes, or null with no file.
pfile* keptfile(const char* name, figfacts** facts = nullptr);
// Keeps the bytes of f, just opened as `name` and not yet read, when it is
// small enough and there is room; f is then read from the copy it was kept
// from, and its position is at the start either way. The record of what
// is learned of the bytes, empty, when they are kept; else null.
figfacts* keepfile(const char* name, pfile* f);
// Whether n more bytes learned of a kept file fit within KEEPFILESMAX with
// the copies; they are then counted, with the file's copy, until it is
// forgotten.
bool keptroom(figfacts& facts, int64_t n);
// Forgets every kept file (a new DVI file); and the bytes kept, with what
// was learned of them.
void resetkeptfiles();
int64_t keptfilebytes();

}  // namespace tavrek
