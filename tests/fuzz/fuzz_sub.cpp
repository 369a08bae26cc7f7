// Fuzz harness of the font substitution file reader: the input is the file
// named by -f. The fixed DVI file names fonts that are not in the font
// folder, so that every step of the search reads the file through:
//
//   font 0 "nofont" at 300 dpi (magnification number 1500), which only a
//   "nofont -> ..." line can replace; font 1 "cmr10" at twice its size
//   (2986, that is 600 dpi, not there), which a "cmr10 2986 -> cmr10 1500"
//   line replaces and the neighbour search otherwise finds at 360 dpi;
//   font 2 "cmmi10" at its design size, which is there, so that a line
//   that replaces a font with cmmi10 gives a second font from one file.
//
// The font folder has cmr10 at 300, 329 and 360 dpi and cmmi10 at 300 dpi,
// all PK; FONTLIST is PK alone, since every format searched for costs two
// opens at each of the 99 steps. A font that is not there costs a pass of
// the search over all 99 steps, each reading the substitution file through,
// so only one of the fonts is missing everywhere: the harness runs at twice
// the speed it would with two. Each font sets "Abc" and code 200.
#include "fuzzcommon.h"
#include "support/dvibuild.h"

// A well-formed seed replaces "nofont" with a font that has an 'A': the
// output then defines a PostScript font for it from the file found.
extern const char* const fuzzokmark = "/nofont_1500 NF";

namespace {

tavrek::fuzz::fileharness setup() {
    using namespace tavrek::fuzz;
    using namespace tavrek::test;
    const std::string& w = workdir();
    for (const char* dpi : {"300", "329", "360"}) {
        makedirs(w + "fonts/" + dpi);
        copyfile(fixture(std::string("fonts/") + dpi + "/cmr10.pk"), w + "fonts/" + dpi + "/cmr10.pk");
    }
    copyfile(fixture("fonts/300/cmmi10.pk"), w + "fonts/300/cmmi10.pk");
    putprolog(w);
    setenvironment(w + "fonts/", w, "PK");

    dvibuilder b;
    b.pre();
    b.bop({1});
    b.fontdef({.k = 0, .name = "nofont"});
    b.fontdef({.k = 1, .name = "cmr10", .scaled = 20 * 65536});
    b.fontdef({.k = 2, .name = "cmmi10"});
    b.down(pt(20));
    for (int k = 0; k < 3; ++k) b.push().down(k * pt(30)).font(k).text("Abc").set(1, 200).pop();
    b.eop();
    writefile(w + "fonts.dvi", b.finish());
    outputpath = w + "fonts.tvk";
    return {w + "in.sub", {"-q", "-l", "-f" + w + "in.sub", w + "fonts.dvi"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavrek::fuzz::fileharness h = setup();
    tavrek::fuzz::runfile(h, data, size);
    return 0;
}
