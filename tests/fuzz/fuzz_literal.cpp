// Fuzz harness of the literal PostScript and figure specials: each line of
// the input is the text of one \special ("ps:", "ps::[begin]", "\"", "!",
// "header=", "PSfile=", "psfile=" and anything else), standing between
// characters of cmr10 on two pages, the last line also on the second page.
// The figure and header files the texts may name (fig.eps, head.pro, a
// folder, a file without a box) are fixed. The pre-scan gathers the header
// code, the pages write the code, the figures' keywords are read.
#include "fuzzcommon.h"
#include "support/dvibuild.h"

// A well-formed seed writes its figure, whose body says this.
extern const char* const fuzzokmark = "tavrek-fuzz-figure";

namespace {

std::string w;

void setup() {
    using namespace tavrek::fuzz;
    w = workdir();
    makedirs(w + "fonts/300");
    makedirs(w + "folder.eps");
    copyfile(fixture("fonts/300/cmr10.pk"), w + "fonts/300/cmr10.pk");
    putprolog(w);
    setenvironment(w + "fonts/", w, "PK");
    writefile(w + "fig.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 70\n%%EndComments\n(tavrek-fuzz-figure) pop\n");
    writefile(w + "nobox.eps", "%!PS\nnewpath\n");
    writefile(w + "head.pro", "%!\n/fuzzheader 1 def\n");
    outputpath = w + "literal.tvk";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrek::test;
    static const bool ready = (setup(), true);
    (void)ready;
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            texts.emplace_back();
        else
            texts.back() += (char)data[i];
    }
    dvibuilder b;
    b.pre();
    b.bop({1});
    b.fontdef({.k = 0, .name = "cmr10"}).font(0);
    b.down(pt(72)).right(pt(72)).text("Fig");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        b.push().right(pt(10 * (double)(i % 7))).down(pt(12 * (double)(i % 5))).xxx(texts[i]).text("ab").pop();
        b.down(pt(3));
    }
    b.eop();
    b.bop({2});
    b.font(0).down(pt(700)).right(pt(400)).xxx(texts.back()).text("x");
    b.eop();
    tavrek::fuzz::writefile(w + "literal.dvi", b.finish());
    tavrek::fuzz::run({"-q", "-l", w + "literal.dvi"});
    return 0;
}
