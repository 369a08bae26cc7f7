// Fuzz harness of the \special file reader: the input is the PostScript
// file that a fixed DVI file names in \special{include ...},
// \special{overlay ...} and \special{insert ...}, between characters of
// cmr10, at several places of two pages. The reader searches the file for
// "%%BoundingBox:" (also "(atend)") and copies its %begin(plot) ..
// %end(plot) part.
#include "fuzzcommon.h"
#include "support/dvibuild.h"

// A well-formed seed has a bounding box and a body that says this.
extern const char* const fuzzokmark = "tavrek-fuzz-body";

namespace {

tavrek::fuzz::fileharness setup() {
    using namespace tavrek::fuzz;
    using namespace tavrek::test;
    const std::string& w = workdir();
    makedirs(w + "fonts/300");
    copyfile(fixture("fonts/300/cmr10.pk"), w + "fonts/300/cmr10.pk");
    putprolog(w);
    setenvironment(w + "fonts/", w, "PK");

    const std::string in = w + "in.ps";
    dvibuilder b;
    b.pre();
    b.bop({1});
    b.fontdef({.k = 0, .name = "cmr10"}).font(0);
    b.down(pt(72)).right(pt(72)).text("Fig");
    b.xxx("include " + in).text("ure");
    b.down(pt(100)).xxx("overlay " + in).text("one");
    b.push().right(pt(-200)).down(pt(-300)).xxx("insert " + in).pop();
    b.eop();
    b.bop({2});
    b.font(0).down(pt(700)).right(pt(400)).xxx("include " + in).text("x");
    b.eop();
    writefile(w + "special.dvi", b.finish());
    outputpath = w + "special.tvk";
    return {in, {"-q", "-l", w + "special.dvi"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavrek::fuzz::fileharness h = setup();
    tavrek::fuzz::runfile(h, data, size);
    return 0;
}
