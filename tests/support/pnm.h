// The binary images Ghostscript writes for the rendering tests: black and
// white (P4), grey (P5) and colour (P6), comments allowed in the header.
#pragma once

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>

#include "support/bytes.h"

namespace tavrek::test {

struct pnmimage {
    std::string magic;  // "P4", "P5" or "P6"; "" when the file is no such image
    int w = 0, h = 0;
    std::string raster;  // the bytes after the header, as they stand
};

inline pnmimage read_pnm(const std::filesystem::path& p) {
    pnmimage im;
    if (!std::filesystem::exists(p)) return im;
    const std::string b = read_text(p);
    std::size_t at = 0;
    auto token = [&] {
        while (at < b.size()) {
            if (b[at] == '#')
                while (at < b.size() && b[at] != '\n') ++at;
            else if (std::isspace((unsigned char)b[at]))
                ++at;
            else
                break;
        }
        std::string t;
        while (at < b.size() && !std::isspace((unsigned char)b[at])) t += b[at++];
        return t;
    };
    auto number = [](const std::string& t) {
        if (t.empty() || t.size() > 9) return -1;
        int n = 0;
        for (char c : t) {
            if (!std::isdigit((unsigned char)c)) return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") return im;
    const int w = number(token()), h = number(token());
    if (w < 0 || h < 0 || (magic != "P4" && number(token()) < 0)) return im;
    ++at;  // the one white space character before the raster
    im.magic = magic;
    im.w = w;
    im.h = h;
    if (at < b.size()) im.raster = b.substr(at);
    return im;
}

}  // namespace tavrek::test
