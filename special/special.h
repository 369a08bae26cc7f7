// \special commands that place a PostScript file on the page: "overlay "
// relative to the page's lower-left corner, "include "/"insert " at the
// current position by the file's bounding box; and the reading of the files
// that any \special names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/platform.h"
#include "base/texmf.h"

namespace tavrek {

struct figfacts;  // special/figfile.h

constexpr int BBOXLINE = 4095;  // longest line the bounding-box search reads

void special(const char* text);

// The text past `prefix` when the text begins with it, else null. The
// comparison stops at the first byte that differs, so it reads no further
// into the text than the prefix is long. The length of a prefix written
// out in the call is known when compiling, and the comparison becomes a
// few instructions.
inline const char* prefixed(const char* text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    for (size_t i = 0; i < n; ++i)
        if (text[i] != prefix[i]) return nullptr;
    return text + n;
}

// Opens a file named by a \special for reading, tracing the attempt: only a
// plain file, and never the run's own output. Null when it does not open.
// With `facts`, what was learned of the file when it is read from a kept
// copy (special/filekeep.h), else null.
pfile* specopen(const char* name, figfacts** facts = nullptr);
// The names specopen has found to be plain files this run, which it opens
// again without asking first; cleared by resetrun.
extern std::unordered_set<std::string> plainnames;
// What the TeX installation's search found for a name a figure or header
// names (by kind and name), for the pages that name it again: a logo on
// every page is searched for once. An entry counts only while its file is
// among plainnames, so that a new DVI file, whose run clears them, searches
// afresh.
extern std::unordered_map<std::string, std::string> searchednames;
// Opens the file a figure or header names, as specopen does: a relative
// name beside the DVI file first, then as it is written, and last where the
// TeX installation's search for figures (or for PostScript headers) finds
// it.
pfile* specfind(const char* name, texkind kind = TEXFIGURE, figfacts** facts = nullptr);
// Reads one line, or the first `cap` bytes of a longer one, into buf;
// returns its length, 0 at the end of the file.
size_t readpiece(pfile* f, char* buf, size_t cap);
// The report of a \special that is ignored: its first line, the text, the
// page counters.
void specreport(const char* text, const char* first);

}  // namespace tavrek
