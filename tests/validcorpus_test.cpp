// No false rejections: every valid file of the corpus is translated without
// a single message.  The corpus is the fixture DVI files and the example,
// with their fonts as PK files, as GF files and as PXL files (made here from
// the PK files), under the switches that change how fonts and pages are read
// (-a, -v, -b); the same documents at other run magnifications; and every
// fixture font file with each of its 256 codes set.
//
// A clean run exits 0, writes a complete output file, creates no log file,
// and its console holds the banner, the file's header lines and the page
// progress, nothing else: the progress is rebuilt here from the DVI file's
// pages, with the progress lines of the \special files the pages copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivework.h"
#include "endtoend.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"

using namespace tavrek::test;
namespace fs = std::filesystem;

namespace {

// ---- what a DVI file holds ----------------------------------------------------

struct dvipage {
    std::array<std::int32_t, 10> counters{};
    std::vector<std::string> specials;
};

// The pages of a DVI file in file order, found through the postamble and the
// back chain, and read command by command for their \special strings.
std::vector<dvipage> dvipages(const bytes& b) {
    std::size_t end = b.size();
    while (end > 0 && b[end - 1] == 223) --end;
    if (end < 6 || b[end - 6] != dviop::post_post) throw std::runtime_error("no post_post");
    const std::size_t post = get_u(b, end - 5, 4);
    std::vector<std::size_t> bops;
    for (std::int64_t p = get_s(b, post + 1, 4); p >= 0; p = get_s(b, static_cast<std::size_t>(p) + 41, 4))
        bops.insert(bops.begin(), static_cast<std::size_t>(p));

    std::vector<dvipage> pages;
    for (std::size_t at : bops) {
        dvipage page;
        for (int i = 0; i < 10; ++i) page.counters[i] = static_cast<std::int32_t>(get_s(b, at + 1 + 4 * i, 4));
        std::size_t p = at + 45;
        for (;;) {
            const std::uint8_t op = b.at(p++);
            if (op == dviop::eop) break;
            auto width = [&](std::uint8_t first) { return static_cast<std::size_t>(op - first + 1); };
            if (op < 128 || op == dviop::nop || op == dviop::push || op == dviop::pop || op == dviop::w0 ||
                op == dviop::x0 || op == dviop::y0 || op == dviop::z0 || (op >= 171 && op <= 234)) {
            } else if (op == dviop::set_rule || op == dviop::put_rule) {
                p += 8;
            } else if (op >= dviop::xxx1 && op <= dviop::xxx1 + 3) {
                const std::size_t n = width(dviop::xxx1);
                const std::size_t k = get_u(b, p, static_cast<int>(n));
                page.specials.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(p + n),
                                           b.begin() + static_cast<std::ptrdiff_t>(p + n + k));
                p += n + k;
            } else if (op >= dviop::fnt_def1 && op <= dviop::fnt_def1 + 3) {
                p += width(dviop::fnt_def1) + 12;
                const std::size_t a = b.at(p), l = b.at(p + 1);
                p += 2 + a + l;
            } else {
                // The commands with one parameter of 1 to 4 bytes.
                static const std::uint8_t firsts[] = {dviop::set1,  dviop::put1, dviop::right1, dviop::w1,  dviop::x1,
                                                      dviop::down1, dviop::y1,   dviop::z1,     dviop::fnt1};
                const std::uint8_t* f = std::find_if(std::begin(firsts), std::end(firsts),
                                                     [&](std::uint8_t first) { return op >= first && op < first + 4; });
                if (f == std::end(firsts)) throw std::runtime_error("unexpected DVI command " + std::to_string(op));
                p += width(*f);
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// The counters as the console shows them: up to the last one that is not 0.
std::string countertext(const std::array<std::int32_t, 10>& c) {
    int last = 9;
    while (last > 0 && c[last] == 0) --last;
    std::string s;
    for (int i = 0; i <= last; ++i) s += (i ? "." : "") + std::to_string(c[i]);
    return s;
}

// The whole console of a clean run of NAME.dvi.
std::string cleanconsole(const std::string& name, const bytes& dvi, bool forward, int mag = 1500) {
    const std::vector<dvipage> pages = dvipages(dvi);
    std::string progress;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const std::size_t i = forward ? k : pages.size() - 1 - k;
        progress += "[" + std::to_string(i + 1) + "{" + countertext(pages[i].counters) + "}";
        for (const std::string& s : pages[i].specials) progress += "\r\n\t[\\special{" + s + "}] \r\n [OK]\r\n";
        progress += "] ";
    }
    return banner + fileheader(name + ".dvi", name + ".tvk", static_cast<int>(pages.size()), mag) + progress +
           " [OK]\r\n";
}

// ---- the fonts ------------------------------------------------------------------

const fs::path fixturefonts = fs::path(TAVREK_FIXTURES) / "fonts";

// The PXL magnification of a font file: five times its resolution.
std::int32_t pxlmag(std::int32_t hppp) { return static_cast<std::int32_t>(std::lround(hppp * 361.35 / 65536.0)); }

// fonts/MAG/NAME.pxl for every fixture PK file, made once for the whole run
// from the PK file's characters, widths, offsets, checksum and design size.
const fs::path& pxlfonts() {
    static std::unique_ptr<tempdir> dir;
    if (!dir) {
        dir = std::make_unique<tempdir>("tavrek-pxl");
        for (const auto& e : fs::recursive_directory_iterator(fixturefonts)) {
            if (e.path().extension() != ".pk") continue;
            const pkfont pk = pk_read(read_file(e.path()));
            pxlbuilder pxl;
            for (const pkchar& c : pk.chars) pxl.add(c.g);
            const std::int32_t mag = pxlmag(pk.hppp);
            dir->write("fonts/" + std::to_string(mag) + "/" + e.path().stem().string() + ".pxl",
                       pxl.finish({.checksum = pk.checksum, .mag = mag, .design_size = pk.design_size}));
        }
    }
    return dir->path();
}

enum class format { pk, gf, pxl };
std::string formatname(format f) { return f == format::pk ? "PK" : f == format::gf ? "GF" : "PXL"; }
void PrintTo(format f, std::ostream* os) { *os << formatname(f); }

// A scratch folder to run in: the prolog folder and the font folder of the
// format linked in, so that the names the program builds stay short.
struct runfolder {
    tempdir dir{"tavrek-corpus"};
    std::map<std::string, std::string> env;

    explicit runfolder(format f, const fs::path& fonts = fixturefonts) {
        fs::create_directory_symlink(fs::path(TAVREK_SOURCE_DIR) / "share", dir / "share");
        fs::create_directory_symlink(f == format::pxl ? pxlfonts() / "fonts" : fonts, dir / "fonts");
        env = {
            {"TEXINPUTS", "share/"}, {"TEXFONTS", "fonts/"}, {"FONTLIST", formatname(f)}, {"SOURCE_DATE_EPOCH", "0"}};
    }

    // Runs NAME.dvi (already in the folder) and checks that it was clean.
    void expectclean(const std::string& name, const bytes& dvi, const std::vector<std::string>& switches,
                     int mag = 1500) {
        std::vector<std::string> args = switches;
        args.push_back(name);
        std::string what = name;
        for (const std::string& s : switches) what += " " + s;
        SCOPED_TRACE(what + " with FONTLIST=" + env["FONTLIST"]);
        fs::remove(dir / (name + ".tvk"));
        const runresult r = run_tavrek(args, env, dir.str());
        ASSERT_TRUE(r.exited(0)) << r.describe();
        const bool forward = std::find(switches.begin(), switches.end(), "-b") != switches.end();
        EXPECT_EQ(r.err, cleanconsole(name, dvi, forward, mag));
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(dir.exists(name + ".err")) << "a log file was created:\n" << dir.read_text(name + ".err");
        const std::string out = dir.exists(name + ".tvk") ? dir.read_text(name + ".tvk") : "";
        EXPECT_FALSE(out.empty());
        if (!out.empty()) {
            EXPECT_EQ(out.back(), '\004') << "the output is complete";
        }
        EXPECT_EQ(count(out, "%%Page: "), dvipages(dvi).size());
    }
};

// ---- the documents ----------------------------------------------------------------

struct document {
    std::string name;  // NAME.dvi
    fs::path dir;      // where it lies, with any \special files it copies
};
// Printed within the source tree, so that the test's name is the same in
// every checkout.
void PrintTo(const document& d, std::ostream* os) {
    *os << fs::relative(d.dir / (d.name + ".dvi"), TAVREK_SOURCE_DIR).string();
}

std::vector<document> documents() {
    std::vector<document> docs;
    for (const auto& e : fs::directory_iterator(TAVREK_FIXTURES))
        if (e.path().extension() == ".dvi") docs.push_back({e.path().stem().string(), TAVREK_FIXTURES});
    docs.push_back({"sample", fs::path(TAVREK_SOURCE_DIR) / "examples"});
    std::sort(docs.begin(), docs.end(), [](const document& a, const document& b) { return a.name < b.name; });
    return docs;
}

// Puts NAME.dvi into the folder, with links to the files its pages copy.
bytes placedocument(const runfolder& rf, const document& d) {
    const bytes dvi = read_file(d.dir / (d.name + ".dvi"));
    rf.dir.write(d.name + ".dvi", dvi);
    for (const dvipage& p : dvipages(dvi))
        for (const std::string& s : p.specials) {
            const std::string file = s.substr(s.find(' ') + 1);
            if (!rf.dir.exists(file)) fs::create_symlink(d.dir / file, rf.dir / file);
        }
    return dvi;
}

const std::vector<std::vector<std::string>> switchsets = {{}, {"-a"}, {"-v"}, {"-b"}, {"-a", "-v", "-b"}};

class validdocument : public ::testing::TestWithParam<std::tuple<document, format>> {};

TEST_P(validdocument, EverySwitchSetTranslatesItWithoutAMessage) {
    const auto& [doc, fmt] = GetParam();
    runfolder rf(fmt);
    const bytes dvi = placedocument(rf, doc);
    for (const auto& switches : switchsets) rf.expectclean(doc.name, dvi, switches);
}

INSTANTIATE_TEST_SUITE_P(corpus, validdocument,
                         ::testing::Combine(::testing::ValuesIn(documents()),
                                            ::testing::Values(format::pk, format::gf, format::pxl)),
                         [](const ::testing::TestParamInfo<std::tuple<document, format>>& info) {
                             return std::get<0>(info.param).name + "_" + formatname(std::get<1>(info.param));
                         });

TEST(validcorpus, ExampleWithItsOwnFonts) {
    runfolder rf(format::pk, fs::path(TAVREK_SOURCE_DIR) / "examples" / "fonts");
    const document doc{"sample", fs::path(TAVREK_SOURCE_DIR) / "examples"};
    const bytes dvi = placedocument(rf, doc);
    for (const auto& switches : switchsets) rf.expectclean(doc.name, dvi, switches);
}

// The run magnification moves every font to another resolution: onechar.dvi
// at magstep 0.5 and 1 (as magsteps and as a magnification number) finds
// cmr10 at 329 and 360 dpi; magfont.dvi, whose fonts are at magstep 0, 0.5
// and 1, is at true size with magnification 1500.
void expectcleanmagnifications(const std::vector<std::tuple<std::string, std::string, int>>& cases) {
    for (format fmt : {format::pk, format::gf, format::pxl}) {
        runfolder rf(fmt);
        for (const auto& [name, magswitch, mag] : cases) {
            const bytes dvi = placedocument(rf, {name, TAVREK_FIXTURES});
            rf.expectclean(name, dvi, {magswitch}, mag);
            rf.expectclean(name, dvi, {magswitch, "-a", "-v", "-b"}, mag);
        }
    }
}

TEST(validcorpus, RunMagnificationsFindTheFontsOfTheirResolution) {
    expectcleanmagnifications({{"onechar", "-m0.5", 1643},
                               {"onechar", "-m1", 1800},
                               {"onechar", "-m1800", 1800},
                               {"magfont", "-m1500", 1500}});
}

// The manual counts the numbers from -15 to 15 as magsteps, so -m0 is
// magstep 0: true size.

// ---- every character of every font file ---------------------------------------

struct fontfile {
    fs::path path;  // fonts/DPI/NAME.pk or .gf
    friend void PrintTo(const fontfile& f, std::ostream* os) {
        *os << fs::relative(f.path, TAVREK_SOURCE_DIR).string();
    }
    std::string label() const {
        std::string s = path.parent_path().filename().string() + "_" + path.stem().string() + "_" +
                        path.extension().string().substr(1);
        return s;
    }
};

std::vector<fontfile> fontfiles() {
    std::vector<fontfile> out;
    for (const auto& e : fs::recursive_directory_iterator(fixturefonts))
        if (e.is_regular_file() && (e.path().extension() == ".pk" || e.path().extension() == ".gf"))
            out.push_back({e.path()});
    std::sort(out.begin(), out.end(), [](const fontfile& a, const fontfile& b) { return a.path < b.path; });
    return out;
}

// A page that sets codes 0..255 of the font in 16 lines of 16, each line
// 40pt below the one before, each character at the end of the one before.
bytes everycode(const dvifont& f) {
    dvibuilder b;
    b.pre().bop({1}).fontdef(f).font(f.k);
    for (int row = 0; row < 16; ++row) {
        b.push().down(pt(40.0 * (row + 1)));
        for (int col = 0; col < 16; ++col) b.set_char(static_cast<std::uint32_t>(row * 16 + col));
        b.pop();
    }
    b.eop();
    return b.finish();
}

class validfont : public ::testing::TestWithParam<fontfile> {};

TEST_P(validfont, EveryCodeIsSetWithoutAMessage) {
    const fs::path& file = GetParam().path;
    const int dpi = std::stoi(file.parent_path().filename().string());
    const bool gf = file.extension() == ".gf";
    // The design size and checksum from the PK file of the same font, which
    // the GF file shares.
    fs::path pkpath = file;
    pkpath.replace_extension(".pk");
    const pkfont pk = pk_read(read_file(pkpath));
    const std::int32_t design = pk.design_size / 16;  // 2^-20 points to DVI units
    // The size that asks for this resolution, at the magstep nearest to it.
    const double steps = std::round(2.0 * std::log(dpi / 300.0) / std::log(1.2)) / 2.0;
    const auto scaled = static_cast<std::int32_t>(std::lround(design * std::pow(1.2, steps)));
    const dvifont f{.k = 7, .name = file.stem().string(), .checksum = pk.checksum, .scaled = scaled, .design = design};

    for (format fmt : gf ? std::vector<format>{format::gf} : std::vector<format>{format::pk, format::pxl}) {
        runfolder rf(fmt);
        const bytes dvi = everycode(f);
        rf.dir.write("codes.dvi", dvi);
        rf.expectclean("codes", dvi, {});
        rf.expectclean("codes", dvi, {"-a"});
        {
            // Every character of the font with pixels was sent.
            const std::string out = pstokens(rf.dir.read_text("codes.tvk"));
            for (const pkchar& c : pk.chars)
                if (c.g.w > 0 && c.g.h > 0) {
                    EXPECT_NE(out.find("] " + std::to_string(c.g.code) + " D "), std::string::npos)
                        << "code " << c.g.code << " of " << file;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, validfont, ::testing::ValuesIn(fontfiles()),
                         [](const ::testing::TestParamInfo<fontfile>& info) { return info.param.label(); });

}  // namespace
