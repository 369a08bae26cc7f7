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
};

std::unordered_map<std::string, keptcopy> kept;
int64_t keptbytes = 0;

}  // namespace

pfile* keptfile(const char* name) {
    auto at = kept.find(name);
    if (at == kept.end()) return nullptr;
    filestamp now;
    if (!pfstamp(name, now) || !(now == at->second.stamp)) {
        // Changed, replaced or gone: the file is opened again, as the
        // first time, and kept again if it still may be.
        keptbytes -= (int64_t)at->second.bytes.size();
        kept.erase(at);
        return nullptr;
    }
    const std::vector<unsigned char>& b = at->second.bytes;
    return pfmemory(b.data(), (long)b.size(), at->second.stamp);
}

void keepfile(const char* name, pfile* f) {
    filestamp stamp;
    if (!f || kept.count(name) || !pfstampof(f, stamp)) return;
    if (stamp.size > KEEPFILEMAX || keptbytes + stamp.size > KEEPFILESMAX) return;
    // The stamp is the open file's: should the name lead elsewhere by the
    // next page, the comparison then fails and the file is opened afresh.
    if (!pbufferwhole(f, (long)stamp.size)) return;
    const unsigned char* at;
    const long n = pwindowed(f, &at);
    if (n != (long)stamp.size) return;
    keptcopy& k = kept[name];
    k.stamp = stamp;
    k.bytes.assign(at, at + n);
    keptbytes += n;
}

void resetkeptfiles() {
    kept.clear();
    keptbytes = 0;
}

int64_t keptfilebytes() { return keptbytes; }

}  // namespace tavrek
