// Fuzz harness of the switches: the input is the command line. Each line
// of the input is one word; a word that does not start with '-' gets one
// put in front, so that no input can name a file for the program to
// translate (the output goes beside it), and a --output word is dropped,
// so that none can name a file to write. The words are followed by a fixed
// DVI file of three pages (counters 1, 2.5 and -3), with cmr10 at 300 and
// 360 dpi, rules and a \special, so that -o, -m, -c, -x, -y, -s, -v, -b
// and -e all change what the run does. At most 300 words are used.
#include "fuzzcommon.h"
#include "support/dvibuild.h"

// A well-formed seed translates the document.
extern const char* const fuzzokmark = "%%Trailer\r\n";

namespace {

struct harness {
    std::string dvi;
};

harness setup() {
    using namespace tavrek::fuzz;
    using namespace tavrek::test;
    const std::string& w = workdir();
    for (const char* dpi : {"300", "360"}) {
        makedirs(w + "fonts/" + dpi);
        copyfile(fixture(std::string("fonts/") + dpi + "/cmr10.pk"), w + "fonts/" + dpi + "/cmr10.pk");
    }
    putprolog(w);
    setenvironment(w + "fonts/", w, "PK");

    dvibuilder b;
    b.pre();
    b.fontdef({.k = 0, .name = "cmr10"});
    b.fontdef({.k = 1, .name = "cmr10", .scaled = 12 * 65536});
    const std::int32_t counters[3][2] = {{1, 0}, {2, 5}, {-3, 0}};
    for (const auto& c : counters) {
        b.bop({c[0], c[1]});
        b.down(pt(30)).font(0).text("Page").font(1).text("big");
        b.push().down(pt(12)).rule(pt(0.4), pt(100)).pop();
        b.xxx("include nothing.ps");
        b.down(pt(600)).font(0).text("A").eop();
    }
    writefile(w + "args.dvi", b.finish());
    outputpath = w + "args.tvk";
    return {w + "args.dvi"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const harness h = setup();
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i <= size && words.size() < 300; ++i) {
        if (i < size && data[i] != '\n') {
            word += static_cast<char>(data[i]);
            continue;
        }
        // --output would name a file to write anywhere (or the standard
        // output): the word is dropped.
        if (!word.empty() && word.rfind("--output", 0) != 0) words.push_back(word[0] == '-' ? word : "-" + word);
        word.clear();
    }
    words.push_back(h.dvi);
    tavrek::fuzz::run(words);
    return 0;
}
