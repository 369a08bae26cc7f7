// Global definitions gathered by the pre-scan, sent before the first page.
#include "special/resource.h"

#include <cstring>
#include <unordered_set>

#include "dvi/dvifile.h"
#include "postscript/textout.h"
#include "special/special.h"

namespace tavrek {

std::vector<std::string> resources;

namespace {

std::unordered_set<std::string> seen;  // the texts of `resources`

const char* const OPENING = "save true setglobal globaldict begin ";
const char* const CLOSING = "end restore";

// The code of a "ps:" text when it is a global definition and nothing else:
// it opens with the save, the global allocation and globaldict, and closes
// them again at its end; empty otherwise.
std::string definition(const char* text) {
    if (text[0] != 'p' || text[1] != 's' || text[2] != ':' || text[3] == ':') return "";
    const char* p = text + 3;
    while (*p == ' ') ++p;
    if (!prefixed(p, OPENING)) return "";
    std::string code = p;
    while (!code.empty() && (code.back() == ' ' || code.back() == '\n' || code.back() == '\r')) code.pop_back();
    const size_t k = strlen(CLOSING);
    if (code.size() < strlen(OPENING) + k || code.compare(code.size() - k, k, CLOSING) != 0) return "";
    // "end restore" must stand as words of their own
    const char before = code[code.size() - k - 1];
    if (before != ' ' && before != '\n' && before != '}') return "";
    return code;
}

}  // namespace

void noteresource(const char* text) {
    std::string code = definition(text);
    if (!code.empty() && seen.insert(code).second) resources.push_back(std::move(code));
}

void resetresources() {
    resources.clear();
    seen.clear();
}

// The code goes out as the page has it, unbroken, at the top level: inside
// a procedure its own procedures would be made in local VM before its
// setglobal runs, and globaldict refuses them. (An interpreter without
// global VM fails on it here as it would on its page.)
void sendresources() {
    textmode = false;
    for (const std::string& code : resources) {
        if (outcol != 0) textchr('\n');
        pwritebytes(code.data(), code.size(), psstream);
        pseol();
        outcol = 0;
    }
    resetresources();
}

}  // namespace tavrek
