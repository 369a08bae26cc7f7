// The colours of the page starts, kept where they change.
#include "special/colorkeep.h"

#include <algorithm>

namespace tavrek {

namespace {

// One entry of a kept stack: its colour and the entry under it (-1 at the
// bottom). Entries never change once kept.
struct entry {
    color c;
    int32_t below;
};
std::vector<entry> entries;

// The entry kept for each position of the live stack: those below `valid`
// hold the live stack's own colours; above it they are what was kept there
// last, which a page may find again (a colour set anew on every page).
std::vector<int32_t> live;
size_t valid = 0;

// From `page` on, pages start with the stack whose top entry is `top`.
struct stackchange {
    int32_t page, top;
};
std::vector<stackchange> stacks;
int32_t lasttop = 0;

// From `page` on, pages have the background `c`.
struct backchange {
    int32_t page;
    color c;
};
std::vector<backchange> backs;
int32_t scanned = -1;  // the page being scanned

// The last change at or before page p, or null.
template <class T>
const T* lastchange(const std::vector<T>& v, int32_t p) {
    auto at = std::upper_bound(v.begin(), v.end(), p, [](int32_t q, const T& c) { return q < c.page; });
    return at == v.begin() ? nullptr : &*(at - 1);
}

}  // namespace

void keepreset() {
    entries.assign(1, entry{color{}, -1});  // entry 0: the default stack
    live.assign(1, 0);
    valid = 1;
    stacks.clear();
    lasttop = 0;
    backs.clear();
    scanned = -1;
}

void keeppage(int32_t p, const std::vector<color>& stack) {
    scanned = p;
    if (live.size() < stack.size()) live.resize(stack.size(), -1);
    for (size_t i = valid; i < stack.size(); ++i) {
        int32_t below = i == 0 ? -1 : live[i - 1];
        int32_t was = live[i];
        if (was >= 0 && entries[(size_t)was].below == below && samecolor(entries[(size_t)was].c, stack[i])) continue;
        entries.push_back(entry{stack[i], below});
        live[i] = (int32_t)(entries.size() - 1);
    }
    valid = stack.size();
    int32_t top = stack.empty() ? 0 : live[stack.size() - 1];
    if (top == lasttop) return;
    stacks.push_back(stackchange{p, top});
    lasttop = top;
}

void keepchanged(size_t from) { valid = std::min(valid, from); }

void keepback(const color& c) {
    if (scanned < 0) return;
    if (!backs.empty() && backs.back().page == scanned)
        backs.back().c = c;
    else if (backs.empty() || !samecolor(backs.back().c, c))
        backs.push_back(backchange{scanned, c});
}

void startstack(int32_t p, std::vector<color>& stack) {
    const stackchange* at = lastchange(stacks, p);
    stack.clear();
    for (int32_t e = at ? at->top : 0; e >= 0; e = entries[(size_t)e].below) stack.push_back(entries[(size_t)e].c);
    std::reverse(stack.begin(), stack.end());
    if (stack.empty()) stack.assign(1, color{});
}

const color* startback(int32_t p) {
    const backchange* at = lastchange(backs, p);
    return at ? &at->c : nullptr;
}

size_t keptentries() { return entries.size(); }
size_t keptchanges() { return stacks.size() + backs.size(); }

}  // namespace tavrek
