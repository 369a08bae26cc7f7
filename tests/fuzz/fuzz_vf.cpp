// Fuzz harness of the virtual font reader and of the packets' run: the
// input is the VF file of font "fuzz" (fonts/vf/fuzz.vf, as no bitmap of
// it exists), and the fixed DVI file of the font harnesses sets every code
// 0..255 of it (see fontfuzz.h). The fixtures' cmr10 (300 and 360 dpi) and
// cmr7 (300 dpi) are there for its local fonts; a local font named "fuzz"
// is the input itself again.
#include <string>

#include "fontfuzz.h"

// A well-formed seed sets cmr10's 'A' through a packet, and the output
// downloads it.
extern const char* const fuzzokmark = "]65 D";

namespace {

tavrek::fuzz::fontharness setup() {
    using namespace tavrek::fuzz;
    fontharness h = makefontharness("vf/fuzz.vf", "PK", 0);
    const std::string& w = workdir();
    for (const char* f : {"300/cmr10.pk", "300/cmr7.pk", "360/cmr10.pk"}) {
        const std::string to = w + "fonts/" + f;
        makedirs(to.substr(0, to.rfind('/')));
        copyfile(fixture(std::string("fonts/") + f), to);
    }
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavrek::fuzz::fontharness h = setup();
    tavrek::fuzz::runfont(h, data, size);
    return 0;
}
