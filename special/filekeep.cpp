// The files of \special texts kept in memory.
#include "special/filekeep.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tavrek {

namespace {

struct keptcopy {
    filestamp stamp;
    std::vector<unsigned char> bytes;
    figfacts facts;
};

std::unordered_map<std::string, keptcopy> kept;
int64_t keptbytes = 0;

}  // namespace

pfile* keptfile(const char* name, figfacts** facts) {
    if (facts) *facts = nullptr;
    auto at = kept.find(name);
    if (at == kept.end()) return nullptr;
    filestamp now;
    if (!pfstamp(name, now) || !(now == at->second.stamp)) {
        // Changed, replaced or gone: the file is opened again, as the
        // first time, and kept again if it still may be; what was learned
        // of it goes with it.
        keptbytes -= (int64_t)at->second.bytes.size() + at->second.facts.learned;
        kept.erase(at);
        return nullptr;
    }
    const std::vector<unsigned char>& b = at->second.bytes;
    pfile* f = pfmemory(b.data(), (long)b.size(), at->second.stamp);
    if (f && facts) *facts = &at->second.facts;
    return f;
}

figfacts* keepfile(const char* name, pfile* f) {
    filestamp stamp;
    if (!f || kept.count(name) || !pfstampof(f, stamp)) return nullptr;
    if (stamp.size > KEEPFILEMAX || keptbytes + stamp.size > KEEPFILESMAX) return nullptr;
    // The stamp is the open file's: should the name lead elsewhere by the
    // next page, the comparison then fails and the file is opened afresh.
    if (!pbufferwhole(f, (long)stamp.size)) return nullptr;
    const unsigned char* at;
    const long n = pwindowed(f, &at);
    if (n != (long)stamp.size) return nullptr;
    keptcopy& k = kept[name];
    k.stamp = stamp;
    k.bytes.assign(at, at + n);
    keptbytes += n;
    return &k.facts;
}

bool keptroom(figfacts& facts, int64_t n) {
    if (keptbytes + n > KEEPFILESMAX) return false;
    keptbytes += n;
    facts.learned += n;
    return true;
}

void resetkeptfiles() {
    kept.clear();
    keptbytes = 0;
}

int64_t keptfilebytes() { return keptbytes; }

}  // namespace tavrek
