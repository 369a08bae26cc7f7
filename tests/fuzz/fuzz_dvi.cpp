// Fuzz harness of the DVI reader: the input is the DVI file. The fonts are
// the fixtures' PK files (every font the fixture DVI files name, at 300 dpi,
// and cmr10 at 329 and 360 dpi as well), so the seeds made from those files
// find their fonts and mutated ones run through the page interpreter with
// real glyphs. The run keeps its log file and console text, which carry
// text taken from the DVI file (font names, \special text, page counters).
#include <filesystem>

#include "fuzzcommon.h"

// A well-formed seed is translated to its end.
extern const char* const fuzzokmark = "%%Trailer\r\n";

namespace {

tavrek::fuzz::fileharness setup() {
    using namespace tavrek::fuzz;
    const std::string& w = workdir();
    for (const char* dpi : {"300", "329", "360"}) {
        makedirs(w + "fonts/" + dpi);
        for (const auto& e : std::filesystem::directory_iterator(fixture(std::string("fonts/") + dpi)))
            if (e.path().extension() == ".pk")
                copyfile(e.path().string(), w + "fonts/" + dpi + "/" + e.path().filename().string());
    }
    putprolog(w);
    setenvironment(w + "fonts/", w, "PK");
    outputpath = w + "in.tvk";
    return {w + "in.dvi", {w + "in.dvi"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavrek::fuzz::fileharness h = setup();
    tavrek::fuzz::runfile(h, data, size);
    return 0;
}
