// The shared part of the PK, GF and PXL harnesses: the input is the font
// file of font "fuzz", and a fixed DVI file sets every code 0..255 of it,
// each at its own place on the page (push, move, set, pop), so that every
// glyph the font has is decoded and downloaded. A line of codes 32..127
// set as one string follows, and codes 128..255 by set1 and put1.
//
// Inputs of odd length are read with -a (the whole font file in memory),
// inputs of even length through the stdio buffer: the two ways of serving
// the readers differ in seeking and push-back, and the choice is a function
// of the input alone, so every finding replays as it was found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzzcommon.h"
#include "support/dvibuild.h"

namespace tavrek::fuzz {

inline test::bytes allcharsdvi(std::uint32_t checksum) {
    using namespace tavrek::test;
    dvibuilder b;
    b.pre();
    b.bop({1});
    b.fontdef({.k = 0, .name = "fuzz", .checksum = checksum}).font(0);
    b.down(pt(24));
    for (int r = 0; r < 16; ++r) {
        b.push().down(r * pt(14));
        for (int c = 0; c < 16; ++c) b.push().right(c * pt(14)).set_char(16 * r + c).pop();
        b.pop();
    }
    b.push().down(pt(250));
    for (int c = 32; c < 128; ++c) b.set_char(c);
    b.pop().push().down(pt(270));
    for (int c = 128; c < 256; ++c) b.set(1, c);
    b.pop().push().down(pt(290));
    for (int c = 0; c < 256; c += 5) b.put(1, c).right(pt(3));
    b.pop().eop();
    return b.finish();
}

struct fontharness {
    std::string input;                     // where the input goes
    std::vector<std::string> args, argsa;  // without and with -a
};

// relpath is the font's place under the font folder, e.g. "300/fuzz.pk".
inline fontharness makefontharness(const std::string& relpath, const std::string& fontlist, std::uint32_t checksum) {
    const std::string& w = workdir();
    fontharness h;
    makedirs(w + "fonts/" + relpath.substr(0, relpath.find('/')));
    h.input = w + "fonts/" + relpath;
    putprolog(w);
    writefile(w + "all.dvi", allcharsdvi(checksum));
    setenvironment(w + "fonts/", w, fontlist);
    outputpath = w + "all.tvk";
    h.args = {"-q", "-l", w + "all.dvi"};
    h.argsa = {"-q", "-l", "-a", w + "all.dvi"};
    return h;
}

inline void runfont(const fontharness& h, const std::uint8_t* data, std::size_t size) {
    writefile(h.input, data, size);
    run(size % 2 ? h.argsa : h.args);
}

}  // namespace tavrek::fuzz
