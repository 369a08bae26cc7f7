// drawfont -- draws a Type 1 font into a PK file for tavrek, with FreeType:
// the characters of a TFM file, at one resolution, with an encoding file,
// a slant and an extension as TeX's font map gives them. Every character
// gets the TFM's width, and the file the TFM's checksum and design size, so
// that the bitmaps advance by exactly the widths TeX typeset with.
//
//   drawfont [-e file.enc] [-s slant] [-x extend] -r dpi font.tfm font.pfb out.pk
//
// The outlines are drawn unhinted, one bit per pixel: a pixel is black when
// its centre lies inside the outline, as a PostScript interpreter fills the
// outline itself. Exit status 0, or 1 with a message on standard error.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "drawfont: %s\n", what.c_str());
    exit(1);
}

std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot read ") + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The TFM file: checksum, design size (a fix_word in points) and the width
// (a fix_word of the design size) of every character it has; 0 = none.
struct tfmfile {
    uint32_t checksum = 0;
    int32_t design = 0;
    int32_t width[256] = {};
    bool has[256] = {};
};

uint32_t be(const std::string& b, size_t p, int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) v = v << 8 | (uint8_t)b[p + i];
    return v;
}

tfmfile readtfm(const char* path) {
    std::string b = slurp(path);
    tfmfile t;
    if (b.size() < 32) fail(std::string(path) + " is too short for a TFM file");
    uint32_t lh = be(b, 2, 2), bc = be(b, 4, 2), ec = be(b, 6, 2), nw = be(b, 8, 2);
    size_t info = 24 + 4 * (size_t)lh, widths = info + 4 * (size_t)(ec + 1 - bc);
    if (lh < 2 || ec > 255 || bc > ec + 1 || b.size() < widths + 4 * (size_t)nw)
        fail(std::string(path) + " is a damaged TFM file");
    t.checksum = be(b, 24, 4);
    t.design = (int32_t)be(b, 28, 4);
    for (uint32_t c = bc; c <= ec; ++c) {
        uint32_t wi = (uint8_t)b[info + 4 * (c - bc)];
        if (wi == 0 || wi >= nw) continue;
        t.width[c] = (int32_t)be(b, widths + 4 * (size_t)wi, 4);
        t.has[c] = true;
    }
    return t;
}

// The 256 glyph names of an encoding file: the names between its [ and ].
std::vector<std::string> readenc(const char* path) {
    std::string s = slurp(path), clean;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%')
            while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
        if (i < s.size()) clean += s[i];
    }
    size_t open = clean.find('['), close = clean.find(']', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) fail(std::string(path) + " holds no encoding vector");
    std::vector<std::string> names;
    for (size_t i = open + 1; i < close;) {
        if (clean[i] != '/') {
            ++i;
            continue;
        }
        size_t j = ++i;
        while (j < close && !strchr(" \t\r\n/[]{}()<>", clean[j])) ++j;
        names.push_back(clean.substr(i, j - i));
        i = j;
    }
    names.resize(256, ".notdef");
    return names;
}

struct pkwriter {
    std::string out;
    void byte(uint32_t b) { out += (char)(b & 0xFF); }
    void be4(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) byte(v >> s);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* enc = nullptr;
    double slant = 0, extend = 1;
    int dpi = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "-e")
            enc = value();
        else if (a == "-s")
            slant = atof(value());
        else if (a == "-x")
            extend = atof(value());
        else if (a == "-r")
            dpi = atoi(value());
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 3 || dpi <= 0 || dpi > 10000 || !(extend > 0))
        fail("usage: drawfont [-e file.enc] [-s slant] [-x extend] -r dpi font.tfm font.pfb out.pk");
    tfmfile tfm = readtfm(files[0]);
    std::vector<std::string> names;
    if (enc) names = readenc(enc);

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib)) fail("FreeType does not start");
    if (FT_New_Face(lib, files[1], 0, &face)) fail(std::string("FreeType cannot read ") + files[1]);
    if (!enc && FT_Select_Charmap(face, FT_ENCODING_ADOBE_CUSTOM) &&
        FT_Select_Charmap(face, FT_ENCODING_ADOBE_STANDARD))
        fail(std::string(files[1]) + " has no encoding of its own, and no encoding file was given");
    // One em is the TFM's design size, in pixels at dpi (72.27 TeX points
    // to the inch).
    double designpt = tfm.design / 1048576.0;
    double empixels = designpt * dpi / 72.27;
    FT_Size_RequestRec req = {FT_SIZE_REQUEST_TYPE_NOMINAL, 0, (FT_Long)std::lround(empixels * 64), 0, 0};
    if (FT_Request_Size(face, &req)) fail("FreeType cannot size the font");
    FT_Matrix m = {(FT_Fixed)std::lround(extend * 65536), (FT_Fixed)std::lround(slant * 65536), 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);

    pkwriter pk;
    std::string comment = "drawfont " + std::to_string(dpi) + " dpi";
    pk.byte(247);
    pk.byte(89);
    pk.byte((uint32_t)comment.size());
    pk.out += comment;
    pk.be4((uint32_t)tfm.design);
    pk.be4(tfm.checksum);
    uint32_t ppp = (uint32_t)std::lround(dpi / 72.27 * 65536);
    pk.be4(ppp);
    pk.be4(ppp);

    int drawn = 0;
    for (int c = 0; c < 256; ++c) {
        if (!tfm.has[c]) continue;
        FT_UInt g =
            enc ? FT_Get_Name_Index(face, (FT_String*)names[(size_t)c].c_str()) : FT_Get_Char_Index(face, (FT_ULong)c);
        if (g == 0) continue;
        if (FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO))
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        uint32_t w = bm.width, h = bm.rows;
        // The rows bit after bit, not padded (PK's dyn_f 14).
        std::string bits((w * h + 7) / 8, '\0');
        size_t k = 0;
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t x = 0; x < w; ++x, ++k)
                if (bm.buffer[(size_t)r * (size_t)std::abs(bm.pitch) + x / 8] & (0x80 >> (x % 8)))
                    bits[k / 8] = (char)(bits[k / 8] | (0x80 >> (k % 8)));
        double advance = tfm.width[c] / 1048576.0 * empixels;
        pk.byte(14 << 4 | 7);
        pk.be4((uint32_t)(28 + bits.size()));
        pk.be4((uint32_t)c);
        pk.be4((uint32_t)tfm.width[c]);
        pk.be4((uint32_t)(int32_t)std::lround(advance * 65536));
        pk.be4(0);
        pk.be4(w);
        pk.be4(h);
        pk.be4((uint32_t)(int32_t)-face->glyph->bitmap_left);
        pk.be4((uint32_t)(int32_t)(face->glyph->bitmap_top - 1));
        pk.out += bits;
        ++drawn;
    }
    pk.byte(245);
    while (pk.out.size() % 4) pk.byte(246);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (drawn == 0) fail(std::string(files[1]) + " has none of the characters of " + files[0]);

    FILE* f = fopen(files[2], "wb");
    if (!f || fwrite(pk.out.data(), 1, pk.out.size(), f) != pk.out.size() || fclose(f) != 0)
        fail(std::string("cannot write ") + files[2]);
    return 0;
}
