// Fuzz harness of the colour and paper \specials and of the pre-scan that
// reads them: each line of the input is the text of one \special (at most
// 200 of them), put between characters of cmr10 on three pages in turn, so
// that colour stacks run across pages and paper sizes come from any page.
// The pages are printed last to first, so that every page starts from the
// stack the pre-scan kept for it.
#include "fuzzcommon.h"
#include "support/dvibuild.h"

// A well-formed seed translates the document.
extern const char* const fuzzokmark = "%%Trailer\r\n";

namespace {

struct harness {
    std::string dvi;
    std::vector<std::string> args;
};

harness setup() {
    using namespace tavrek::fuzz;
    const std::string& w = workdir();
    makedirs(w + "fonts/300");
    copyfile(fixture("fonts/300/cmr10.pk"), w + "fonts/300/cmr10.pk");
    putprolog(w);
    setenvironment(w + "fonts/", w, "PK");
    outputpath = w + "color.tvk";
    return {w + "color.dvi", {"-q", "-l", w + "color.dvi"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrek::test;
    static const harness h = setup();
    std::vector<std::string> texts;
    std::string text;
    for (std::size_t i = 0; i <= size && texts.size() < 200; ++i) {
        if (i < size && data[i] != '\n') {
            text += static_cast<char>(data[i]);
            continue;
        }
        texts.push_back(text);
        text.clear();
    }
    dvibuilder b;
    b.pre();
    for (int page = 0; page < 3; ++page) {
        b.bop({page + 1});
        if (page == 0) b.fontdef({.k = 0, .name = "cmr10"});
        b.font(0).down(pt(30)).text("Page");
        for (std::size_t i = (std::size_t)page; i < texts.size(); i += 3) {
            b.xxx(texts[i]).text("ab");
            if (i % 2) b.rule(pt(2), pt(5));
        }
        b.down(pt(700)).text("foot").eop();
    }
    tavrek::fuzz::writefile(h.dvi, b.finish());
    tavrek::fuzz::run(h.args);
    return 0;
}
