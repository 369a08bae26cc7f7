// Fuzz harness of the PXL font reader: the input is the PXL file of the
// font that a fixed DVI file sets every character of (see fontfuzz.h).
#include "fontfuzz.h"

// A well-formed seed has an 'A', and the output downloads it.
extern const char* const fuzzokmark = "]65 D";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The checksum of the fixtures' cmr10, so that other seeds are warned about.
    static const tavrek::fuzz::fontharness h = tavrek::fuzz::makefontharness("1500/fuzz.pxl", "PXL", 0x4bf16079);
    tavrek::fuzz::runfont(h, data, size);
    return 0;
}
