// The files that \special texts name (figures, logos, headers), kept in
// memory once read: a logo on every page is then read from memory instead
// of being opened, asked about and read from the file each time. A kept
// copy is used only while its name still leads to the same unchanged file
// (device, inode, size and times, asked of the name each time), so a file
// changed or replaced during the run is read afresh. What is kept is
// bounded: files up to KEEPFILEMAX bytes, KEEPFILESMAX in all.
#pragma once
#include <cstdint>

#include "base/platform.h"

namespace tavrek {

constexpr long KEEPFILEMAX = 1L << 20;
constexpr long KEEPFILESMAX = 8L << 20;

// A file read from memory for `name` when its copy is kept and the name
// still leads to the same unchanged file; else null.
pfile* keptfile(const char* name);
// Keeps the bytes of f, just opened as `name` and not yet read, when it is
// small enough and there is room; f is then read from the copy it was kept
// from, and its position is at the start either way.
void keepfile(const char* name, pfile* f);
// Forgets every kept file (a new DVI file); and the bytes kept.
void resetkeptfiles();
int64_t keptfilebytes();

}  // namespace tavrek
