// The colours each page starts with, as the pre-scan finds them: the colour
// stack and the background of every page, kept only where they change from
// the page before, so that a document of any length with or without colour
// costs no memory per page. The stacks kept share their common bottoms: an
// entry is kept once, with the entry under it, and a stack is its top entry.
// So the memory is bounded by the colour specials of the document, never by
// pages times the depth of the stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "special/color.h"

namespace tavrek {

// Forgets every page: the first page starts with the default stack and no
// background.
void keepreset();
// Page p (0-based, in sequence) begins, with the live stack of the scan.
void keeppage(int32_t p, const std::vector<color>& stack);
// The live stack has changed from position `from` (0 = bottom) up: the
// entries below it are those kept.
void keepchanged(size_t from);
// A background special on the page being scanned.
void keepback(const color& c);
// The stack page p starts with.
void startstack(int32_t p, std::vector<color>& stack);
// The background of page p: the page's last "background", else the one
// before it; null for none.
const color* startback(int32_t p);
// What is kept: entries of stacks, changes of stacks, changes of background.
size_t keptentries();
size_t keptchanges();

}  // namespace tavrek
