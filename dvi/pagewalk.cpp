// The forward pass over the pages (dvi/pagewalk.h).
#include "dvi/pagewalk.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "dvi/command.h"
#include "dvi/dvifile.h"
#include "dvi/opcodes.h"
#include "dvi/postamble.h"

namespace tavrek {

namespace {

// The \count0 of every page of the table, when the pass gave the table and
// the run selects pages by it; empty otherwise.
std::vector<int32_t> count0s;

// Passes over the nops and font definitions before a page (the postamble's
// definitions are the ones read); the command byte after them.
int betweenpages() {
    for (;;) {
        int c = pgetc(dvistream);
        if (c == (int)NOP) continue;
        if (c < (int)FNT_DEF1 || c > (int)FNT_DEF4) return c;
        firstoperand(dvistream, (unsigned)c);
        skipfontdef(dvistream);
    }
}

}  // namespace

bool walkpages(pagereader page) {
    std::vector<int32_t> found;  // the BOPs of the pass, in file order
    const bool counts = !countlist.empty();
    count0s.clear();
    int32_t before = -1;  // the BOP before the next page, -1 for none
    bool chained = true;  // every page found points back to the one before it
    // pre i[1] num[4] den[4] mag[4] k[1] x[k]: the first command follows
    // the comment.
    int c = EOF;
    if (pseek(dvistream, 14, SEEK_SET) == 0) {
        int k = pgetc(dvistream);
        if (k != EOF && pseek(dvistream, k, SEEK_CUR) == 0) c = betweenpages();
    }
    while (c == (int)BOP) {
        // bop c0[4] .. c9[4] p[4]: the pointer must lead to the page found
        // before, or the chain goes another way than the pass.
        long at = ptell(dvistream) - 1;
        int32_t count0 = readsint(dvistream, 4);
        pseek(dvistream, 36, SEEK_CUR);
        int32_t back = readsint(dvistream, 4);
        if (at > INT32_MAX || back != before) {
            chained = false;
            break;
        }
        found.push_back((int32_t)at);
        if (counts) count0s.push_back(count0);
        before = (int32_t)at;
        c = page((int32_t)found.size() - 1);
        if (c == (int)EOP) c = betweenpages();
    }
    // The chain from the postamble's pointer leads through exactly the
    // pages found when each points back to the one before it, the first to
    // none, and the postamble to the last: getpgtab would read the same
    // offsets off the file.
    if (chained && before == lastbop) {
        pagetable = std::move(found);
        npages = (int32_t)pagetable.size();
        return true;
    }
    count0s.clear();
    getpgtab(lastbop);
    return pagetable == found;
}

int32_t bopcount0(int32_t i) {
    if ((size_t)i < count0s.size()) return count0s[(size_t)i];
    // bop c0[4]: the count follows the BOP byte.
    pseek(dvistream, pagetable[(size_t)i] + 1, SEEK_SET);
    return readsint(dvistream, 4);
}

}  // namespace tavrek
