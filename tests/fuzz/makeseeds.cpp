// Writes the seed corpora of the fuzz harnesses:
//
//   fuzz_makeseeds tests/fuzz/corpus
//
// Each corpus gets copies of fixtures where there are any, and small
// hand-made files that reach what the fixtures do not: every command form,
// the edges of the formats and a few broken files. Files named "ok-*" are
// well formed; the replay test checks that they translate with exit code 0
// and that the output shows the reader did its work (see replay.cpp), so
// they must stay that way. The output is the same every time.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/dvibuild.h"
#include "support/gfbuild.h"
#include "support/glyph.h"
#include "support/pkbuild.h"
#include "support/pxlbuild.h"
#include "support/vfbuild.h"

using namespace tavrek::test;
namespace fs = std::filesystem;

namespace {

fs::path root;

void put(const std::string& target, const std::string& name, const bytes& b) {
    fs::create_directories(root / target);
    write_file(root / target / name, b);
}
void put(const std::string& target, const std::string& name, const std::string& text) {
    put(target, name, bytes(text.begin(), text.end()));
}
bytes fixture(const std::string& name) { return read_file(fs::path(TAVREK_FIXTURES) / name); }

// Glyphs for the hand-made fonts: an 'A', a glyph of more than one row word
// (40 wide), one of more than 150 rows (sent as a one-time character), a
// glyph reaching left of and above its reference point, an all-black one
// (rows that repeat), a glyph with no pixels, and one with code 200.
std::vector<glyph> glyphs() {
    std::vector<glyph> gs;
    gs.push_back(make_glyph('A', {"...**...", "..*..*..", ".*....*.", ".******.", "*......*", "*......*"}));
    gs.push_back(make_glyph('W', 40, 6, [](int x, int y) { return (x * 7 + y * 3) % 11 < 4; }).offsets(3, -2));
    gs.push_back(make_glyph('|', 3, 160, [](int x, int y) { return x == 1 || y % 40 == 0; }));
    gs.push_back(make_glyph('j', {"..**", "....", "..**", "..**", "..**", "**.*", ".**."}).offsets(2, 4));
    gs.push_back(make_glyph('B', 9, 9, [](int, int) { return true; }));
    gs.push_back(make_glyph(' ', 0, 0, [](int, int) { return false; }).widths(0x40000, 5 << 16));
    gs.push_back(make_glyph(200, {"*.*.*.*.*", ".*.*.*.*.", "*.*.*.*.*", "*.*.*.*.*"}).offsets(4, 3));
    gs.push_back(make_glyph(0, {"**", "**"}));
    gs.push_back(make_glyph(255, 70, 3, [](int x, int) { return x % 3 == 0; }));
    return gs;
}

void dviseeds() {
    for (const char* f : {"plain.dvi", "onechar.dvi", "rules.dvi", "magfont.dvi", "manyfonts.dvi", "figure.dvi"})
        put("dvi", std::string("ok-") + f, fixture(f));

    // Every command, each width of its parameter.
    dvibuilder b;
    b.pre({.comment = "every command"});
    b.bop({1, -2, 3});
    b.fontdef({.k = 0, .name = "cmr10", .checksum = 0x4bf16079});
    b.fontdef({.k = 300, .name = "cmmi10"});
    b.fontdef({.k = 70000, .name = "cmr10", .scaled = 12 * 65536});
    b.fontdef({.k = -5, .name = "cmbx10"});
    b.font(0).down(pt(30)).text("Set").push();
    for (int n = 1; n <= 4; ++n) b.set(n, 'a' + n).put(n, 'A' + n);
    b.pop().nop().rule(pt(1), pt(20)).put_rule(pt(2), pt(3));
    for (int n = 1; n <= 4; ++n) {
        b.right(n, n * 1000).w(n, n * 1100).w0().x(n, -n * 900).x0();
        b.down(n, n * 1000).y(n, n * 1200).y0().z(n, -n * 800).z0();
        b.set_char('x');
    }
    b.fnt(2, 300).text("mi").fnt(3, 70000).text("big").fnt(4, -5).text("bold");
    b.fnt_def(1, {.k = 0, .name = "cmr10", .checksum = 0x4bf16079}).font(0);
    b.xxx(1, "unknown special").xxx(2, "include nothing.ps").xxx(3, "overlay").xxx(4, "insert ");
    b.push().push().right(pt(-200)).text("off page").pop().down(pt(900)).text("below").pop();
    b.eop();
    b.bop({2});
    b.font(300).text("page two").eop();
    put("dvi", "ok-commands.dvi", b.finish());

    dvibuilder none;
    none.pre();
    put("dvi", "ok-nopages.dvi", none.finish());

    // Larger than the 64 KB the program reads at a time: a \special of
    // 70000 bytes on page 1, so that the postamble, page 2 and the back
    // chain lie in other windows of the file than page 1's start.
    dvibuilder big;
    big.pre();
    big.bop({1}).fontdef({.k = 0, .name = "cmr10"}).font(0).text("before");
    big.xxx(4, std::string(70000, 'w')).text("after").eop();
    big.bop({2}).font(0).text("second page").eop();
    put("dvi", "ok-big.dvi", big.finish());

    // Long \special, deep push nesting at the limit, and a font at sizes
    // the folder lacks, found by the neighbour search.
    dvibuilder e;
    e.pre();
    e.bop({7});
    e.fontdef({.k = 1, .name = "cmr10", .scaled = 11 * 65536});
    e.font(1).xxx(std::string(600, 's')).text("after");
    for (int i = 0; i < 99; ++i) e.push();
    e.text("deep");
    for (int i = 0; i < 99; ++i) e.pop();
    e.eop();
    put("dvi", "ok-edges.dvi", e.finish());

    // Broken files: one push too many, a postamble pointer past the end, a
    // missing font, a page without eop, truncation.
    dvibuilder d;
    d.pre();
    d.bop({1});
    for (int i = 0; i < 101; ++i) d.push();
    d.eop();
    put("dvi", "bad-stack.dvi", d.finish({.stack_depth = 99}));
    put("dvi", "bad-postpointer.dvi", b.finish({.post_pointer = 99999}));
    dvibuilder m;
    m.pre();
    m.bop({1}).fontdef({.k = 0, .name = "nosuchfont", .area = "area/"}).font(0).text("x").eop();
    put("dvi", "missingfont.dvi", m.finish());
    dvibuilder n;
    n.pre();
    n.bop({1}).text("no font selected").eop();
    put("dvi", "bad-nofont.dvi", n.finish());
    bytes p = fixture("onechar.dvi");
    put("dvi", "bad-truncated.dvi", truncated(p, p.size() / 2));
}

void pkseeds() {
    for (const char* f : {"cmr10.pk", "cmex10.pk", "cmtt10.pk"})
        put("pk", std::string("ok-") + f, fixture(std::string("fonts/300/") + f));
    const std::vector<glyph> gs = glyphs();

    // Every packet form and both kinds of raster, with specials between.
    pkbuilder pk({.checksum = 0x4bf16079});
    pk.xxx("before the first packet").yyy(12345).no_op();
    pk.add(gs[0], {.raster = pkraster::runs});
    pk.add(gs[1], {.raster = pkraster::bitmap, .form = pkform::extended});
    pk.add(gs[2], {.form = pkform::long_form});
    pk.xxx(2, "two").xxx(3, "three").xxx(4, "four");
    pk.add(gs[3], {.raster = pkraster::runs, .dyn_f = 0});
    pk.add(gs[4], {.raster = pkraster::runs, .dyn_f = 13});
    for (std::size_t i = 5; i < gs.size(); ++i) pk.add(gs[i]);
    put("pk", "ok-forms.pk", pk.finish());

    // The same with odd length, so that the harness reads it whole (-a).
    put("pk", "ok-forms-whole.pk", pk.finish(1));

    // Larger than the 64 KB the program reads at a time (and of even
    // length, so read that way): specials put packets on both sides of the
    // window's end, and one packet across it.
    pkbuilder bigpk({.checksum = 0x4bf16079});
    bigpk.add(gs[0]).xxx(std::string(40000, 'x')).add(gs[1]);
    bigpk.xxx(std::string(65536 - 30 - bigpk.size(), 'y')).add(gs[2], {.raster = pkraster::bitmap});
    bigpk.xxx(std::string(30000, 'z'));
    for (std::size_t i = 3; i < gs.size(); ++i) bigpk.add(gs[i]);
    put("pk", "ok-big.pk", bigpk.finish());

    // Broken: raster cut short, a repeat count of a repeat count, a packet
    // longer than the file, a code past 255, dyn_f 15, no post.
    pkbuilder b1;
    b1.add(gs[0], {.raster = pkraster::runs, .items = std::vector<pkitem>{pkrun(3), pkrepeat(2)}});
    put("pk", "bad-shortraster.pk", b1.finish());
    pkbuilder b2;
    b2.add(gs[0], {.raster = pkraster::runs,
                   .dyn_f = 8,
                   .items = std::vector<pkitem>{pknybble(14), pknybble(14), pknybble(15), pkrun(4), pkrun(60)}});
    put("pk", "bad-repeats.pk", b2.finish());
    pkbuilder b3;
    b3.add(gs[1], {.form = pkform::long_form, .pl = 0x7fffff00});
    put("pk", "bad-length.pk", b3.finish());
    pkbuilder b4;
    b4.raw(pk_packet(gs[0], {.form = pkform::long_form, .cc = 256}));
    put("pk", "bad-code.pk", b4.finish());
    pkbuilder b5;
    const bytes packet = pk_packet(gs[0], {.raster = pkraster::runs});
    b5.raw(patched(packet, 0, static_cast<std::uint8_t>(packet[0] | 0xF0)));
    put("pk", "bad-dynf.pk", b5.finish());
    bytes nopost = pk.finish();
    put("pk", "bad-nopost.pk", truncated(nopost, nopost.size() - 8));
}

void gfseeds() {
    put("gf", "ok-cmr10.gf", fixture("fonts/300/cmr10.gf"));
    put("gf", "ok-cmex10.gf", fixture("fonts/300/cmex10.gf"));
    const std::vector<glyph> gs = glyphs();

    gfbuilder gf;
    gf.add(gs[0], {.boc = gfboc::short_form, .specials = {"title A"}});
    gf.add(gs[1], {.boc = gfboc::long_form, .loc = gfloc::long_form});
    gf.xxx(2, "between characters").yyy(-7).no_op();
    gf.add(gs[2]);
    gf.add(gs[3], {.before_eoc = bytes{gfop::no_op}});
    for (std::size_t i = 4; i < gs.size(); ++i) gf.add(gs[i]);
    // Code 300 is stored under 44 and reached through the back chain.
    gf.add(make_glyph(44, {"**", ".*"}));
    gf.add(make_glyph(300, {"*.", "**"}), {.boc = gfboc::long_form, .loc = gfloc::none});
    gffinish fin{.checksum = 0x4bf16079};
    put("gf", "ok-forms.gf", gf.finish(fin));
    fin.padding = 5;
    put("gf", "ok-forms-whole.gf", gf.finish(fin));

    // Larger than the 64 KB the program reads at a time: the postamble in
    // another window than the characters, one character across the edge.
    gfbuilder biggf;
    biggf.add(gs[0]).xxx(std::string(40000, 'x')).add(gs[1]);
    biggf.xxx(std::string(65536 - 40 - biggf.size(), 'y')).add(gs[2]);
    biggf.xxx(std::string(30000, 'z'));
    for (std::size_t i = 3; i < gs.size(); ++i) biggf.add(gs[i]);
    put("gf", "ok-big.gf", biggf.finish({.checksum = 0x4bf16079}));

    // Long blank stretches: skip1..3 and paint1..3.
    gfbuilder sk;
    const auto posa = static_cast<std::int32_t>(sk.size());
    sk.boc('A', -1, 0, 300, -300, 0).paint(0).paint(100).skip(2).paint(200).paint(100);
    sk.skip(280).paint(0).paint(301).eoc();
    const auto posb = static_cast<std::int32_t>(sk.size());
    sk.boc('B', -1, 0, 1000, 0, 0).paint(300).paint(700).eoc();
    const auto posc = static_cast<std::int32_t>(sk.size());
    sk.boc('C', -1, 0, 10, -70000, 0).skip(65536).paint(5).eoc();
    gffinish skf;
    skf.char_locs = false;
    skf.bounds = std::array<std::int32_t, 4>{0, 1000, -300, 0};
    skf.before_post_post = gf_char_loc0('A', 10, 0x80000, posa);
    const bytes locb = gf_char_loc('B', 12 << 16, 0, 0x90000, posb), locc = gf_char_loc0('C', 3, 0x10000, posc);
    skf.before_post_post.insert(skf.before_post_post.end(), locb.begin(), locb.end());
    skf.before_post_post.insert(skf.before_post_post.end(), locc.begin(), locc.end());
    put("gf", "skips.gf", sk.finish(skf));

    // Broken: a box larger than the reader takes, paint outside the box, a
    // back chain that loops, and a postamble pointer past the end.
    gfbuilder b1;
    b1.add(gs[0], {.box = std::array<std::int32_t, 4>{-1000, 2000, 0, 5}});
    put("gf", "bad-box.gf", b1.finish());
    gfbuilder b2;
    b2.add(gs[0], {.before_eoc = bytes{gfop::paint1, 200, 10}});
    put("gf", "bad-outside.gf", b2.finish());
    gfbuilder b3;
    b3.add(make_glyph(300, {"*"}), {.boc = gfboc::long_form, .back_pointer = 14});
    put("gf", "bad-chain.gf", b3.finish());
    put("gf", "bad-post.gf", gf.finish({.post_pointer = 1 << 30}));
}

void pxlseeds() {
    // The fixtures' cmr10 at 300 dpi as PXL (no tool writes PXL any more).
    const pkfont f = pk_read(fixture("fonts/300/cmr10.pk"));
    pxlbuilder cmr;
    for (const pkchar& c : f.chars)
        if (c.g.code < 128) cmr.add(c.g);
    put("pxl", "ok-cmr10.pxl", cmr.finish({.checksum = f.checksum}));

    const std::vector<glyph> gs = glyphs();
    pxlbuilder p;
    for (const glyph& g : gs)
        if (g.code < 128) p.add(g, {.pad_ones = g.code == 'B'});
    p.add(make_glyph(1, 33, 2, [](int x, int) { return x == 32 || x == 0; }));
    put("pxl", "ok-glyphs.pxl", p.finish({.checksum = 0x4bf16079}));

    // Larger than the 64 KB the program reads at a time: 70000 bytes of
    // words before the rasters, the directory in another window.
    pxlbuilder bigpxl;
    bigpxl.raw_words(std::vector<std::uint32_t>(17500, 0x55555555));
    for (const glyph& g : gs)
        if (g.code < 128) bigpxl.add(g);
    put("pxl", "ok-big.pxl", bigpxl.finish({.checksum = 0x4bf16079}));

    // Broken: raster pointers past the end and before the start, a glyph
    // wider than a row holds, directory pointer past the end, wrong ids.
    pxlbuilder b1;
    b1.add(gs[0]);
    b1.add(gs[1], {.raster_pointer = 999999});
    b1.add(gs[3], {.raster_pointer = -1});
    b1.entry(100, {.w = 3000, .h = 2, .raster = 1, .tfm = 0x80000});
    b1.entry(101, {.w = 30, .h = 40000, .raster = 1});
    put("pxl", "bad-pointers.pxl", b1.finish());
    put("pxl", "bad-directory.pxl", p.finish({.directory_pointer = 1 << 29}));
    put("pxl", "bad-ids.pxl", p.finish({.first_id = 1002, .last_id = 1002}));
}

// Virtual fonts over the harness's cmr10 and cmr7. The well-formed ones set
// cmr10's 'A' for the harness's mark.
void vfseeds() {
    // Every command form a packet may hold, the three local font forms, the
    // long packet form (by choice, for a long packet and for a code past
    // 255, which is skipped).
    vfbuilder v;
    v.pre(0, 10 << 20, "seed").fontdef({.k = 0, .name = "cmr10"});
    v.fontdef({.k = 300, .name = "cmr7", .at = fix(0.7), .dsize = 7 << 20}, 2);
    v.fontdef({.k = -5, .name = "cmr10", .at = fix(1.2)}, 4);
    v.character('A', fix(0.5), packet().set_char('A').data());
    dvibuilder moves = packet();
    moves.push().right(1, 9).right(2, -300).right(3, 70000).right(4, fix(0.25)).w0().w(1, 3).w(2, 300).w0();
    moves.w(3, -70000).w(4, fix(0.1)).x0().x(1, 5).x(4, fix(-0.1)).x0().down(1, 7).down(4, fix(0.3));
    moves.y0().y(2, 900).y0().z0().z(3, 8000).z(4, fix(-0.3)).z0().pop().nop();
    moves.set(1, 'B').set(2, 'C').set(3, 'D').set(4, 'E').put(1, 'F').put(2, 'G').put(3, 'H').put(4, 'I');
    moves.rule(fix(0.04), fix(0.5)).put_rule(fix(0.5), fix(0.04)).rule(fix(-0.1), fix(0.2));
    v.character('B', fix(0.75), moves.data());
    dvibuilder fonts = packet();
    fonts.fnt(2, 300).set_char('a').fnt(4, -5).set_char('b').fnt_num(0).set_char('c').fnt(1, 0).xxx(1, "one");
    fonts.xxx(4, "four").set_char('A');
    v.character('C', fix(1.5), fonts.data(), true);
    v.character(300, fix(0.5), packet().set_char('Z').data(), true);
    dvibuilder longer = packet();
    for (int i = 0; i < 60; ++i) longer.push().right(fix(0.01 * i)).set_char('a' + i % 26).pop();
    v.character('D', fix(0.5), longer.data());
    put("vf", "ok-forms.vf", v.finish());

    // The same with odd length, so that the harness passes -a.
    bytes odd = v.finish();
    odd.push_back(248);
    put("vf", "ok-forms-odd.vf", odd);

    // A virtual font naming itself: its own characters are blank, cmr10's
    // print.
    vfbuilder self;
    self.pre().fontdef({.k = 0, .name = "fuzz"}).fontdef({.k = 1, .name = "cmr10"});
    self.character('A', fix(0.5), packet().fnt_num(1).set_char('A').data());
    self.character('B', fix(0.5), packet().set_char('B').data());
    put("vf", "ok-itself.vf", self.finish());

    // Broken: not a VF, cut short, a packet longer than the file, packets
    // that hold a page's commands, pop too often or name no font.
    const bytes good = self.finish();
    put("vf", "bad-id.vf", patched(good, 1, 89));
    put("vf", "bad-nopost.vf", truncated(good, good.size() - 5));
    vfbuilder longpl;
    longpl.pre().fontdef({}).raw(bytewriter().u8(242).u32(0x7fffff00).u32('A').u32(fix(0.5)).data());
    put("vf", "bad-length.vf", longpl.finish());
    vfbuilder pk;
    pk.pre().fontdef({});
    pk.character('A', fix(0.5), packet().op(dviop::bop).data());
    pk.character('B', fix(0.5), packet().op(dviop::pop).data());
    pk.character('C', fix(0.5), packet().fnt_num(9).set_char('C').data());
    pk.character('D', fix(0.5), bytes{dviop::xxx1, 200});
    pk.character('E', fix(0.5), packet().fnt_def(1, {.k = 2}).data());
    put("vf", "bad-packets.vf", pk.finish());
}

void subseeds() {
    put("sub", "ok-name.sub", "nofont -> cmr10\n");
    put("sub", "ok-mags.sub",
        "% font substitutions\n"
        "cmr10 2986 -> cmr10 1500\n"
        "nofont 1500 -> cmmi10 1500   % with magnifications\n"
        "cmmi10 761 -> cmr10 1800\n");
    put("sub", "ok-dots.sub", "\r\n  nofont.1500\t->\tcmr10.1500 \r\n");
    put("sub", "dots.sub", "nofont.pk -> cmr10.pk\n");
    put("sub", "odd.sub",
        "not a substitution\n"
        "nofont ->\n"
        "-> cmr10\n"
        "nofont 99999999999999999999 -> cmr10 -1\n"
        "nofont -> " +
            std::string(80, 'n') + "\n" + std::string(300, 'x') +
            " -> cmr10\n"
            "cmr10 -3000 -> cmr10 +1500\n"
            "nofont 1500->cmr10\n"
            "NOFONT -> CMR10\n");
    put("sub", "empty.sub", "");
}

void specialseeds() {
    put("special", "fig.ps", fixture("fig.ps"));
    put("special", "ok-box.ps",
        "%!PS-Adobe-2.0 EPSF-1.2\n"
        "%%BoundingBox: 10 20 82 92\n"
        "%%EndComments\n"
        "%begin(plot)\n"
        "% tavrek-fuzz-body\n"
        "newpath 10 20 moveto 72 72 rlineto stroke\n"
        "%end(plot)\n"
        "showpage\n");
    put("special", "ok-atend.ps",
        "%!PS\n%%BoundingBox: (atend)\n%begin(plot)\n% tavrek-fuzz-body\n" + std::string(1200, ' ') +
            "\n%end(plot)\n%%Trailer\n%%BoundingBox: -5 -5 +30 40\n");
    put("special", "ok-crlf.ps",
        "%%BoundingBox:0 0 1 1\r\n%begin(plot)\r\n(tavrek-fuzz-body) pop\r\nno line end at the end");
    std::string longline = "%%BoundingBox: 1 2 3 4\n%begin(plot)" + std::string(5000, 'm') + "\n% tavrek-fuzz-body\n" +
                           std::string(9000, 'b') + "\n%end(plot)" + std::string(4200, 'e') + "\n";
    put("special", "ok-longlines.ps", longline);
    std::string nul = "%%BoundingBox: 0 0 72 72\n%begin(plot)\n";
    nul += std::string("a\0b\0\n", 5);
    put("special", "nul.ps", nul);
    put("special", "nobox.ps", "%!PS\n%%BoundingBox: 1 2 three\n%%BoundingBox:\n");
    put("special", "huge.ps", "%%BoundingBox: 99999999 -99999999 70000 -32769\n");
}

void argsseeds() {
    put("args", "ok-empty", "");
    put("args", "ok-switches", "-o1:3\n-m1\n-c2\n-x1.5in\n-y2cm\n-s50\n-v\n-b\n-a\n-d0\n-q\n-l\n-p\n");
    put("args", "ok-units", "-x1bp\n-y2cc\n-x3dd\n-y4mm\n-x5pc\n-y6sp\n-x-7pt\n-y+0.5in\n");
    put("args", "ok-ranges", "-o-1\n-o1:2\n-o3:1:-2\n-o2:2:-32768\n-o1:3:0\n");
    put("args", "ok-env", "-eFONTLIST=GF-PK\n-eDVIHELP=read the manual\n-m0.5\n-m-2\n-M3\n");
    put("args", "ok-debug", "-d248\n-c300\n-s1\n-v\n");
    put("args", "bad-switch", "-z\n");
    put("args", "bad-range", "-o1:x\n");
    put("args", "bad-unit", "-x3furlongs\n");
    put("args", "bad-env", "-eNOSUCH=1\n");
    put("args", "bad-fontlist", "-eFONTLIST=TFM\n");
    std::string many;
    for (int i = 0; i < 260; ++i) many += "-o" + std::to_string(i % 3 + 1) + "\n";
    put("args", "bad-toomanyranges", many);
    put("args", "bad-mag", "-m99\n-m-99\n");
}

void colorseeds() {
    put("color", "ok-stack",
        "color push rgb 1 0 0\ncolor push  ForestGreen\ncolor pop\ncolor push cmyk 0 1 0 0\n"
        "color pop\ncolor push gray 0.5\ncolor pop\ncolor pop\n");
    put("color", "ok-across", "color push hsb 0.5 1 1\n\n\ncolor push rgb 0 0 1\n\ncolor pop\ncolor pop\n");
    put("color", "ok-background",
        "background  Goldenrod\ncolor gray 0.25\nbackground \"newpath clip\n"
        "color push \"0.5 setgray\ncolor pop\n");
    put("color", "ok-paper", "papersize=210mm,297mm\nlandscape\npapersize=8.5 true in,11in\n");
    put("color", "unbalanced",
        "color pop\ncolor push Nothing\ncolor push rgb 1\ncolor\nbackground\n"
        "papersize=1pt\npapersize=99999in,1in\n");
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "color push gray 0." + std::to_string(i % 10) + "\n";
    put("color", "deep", deep);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    dviseeds();
    pkseeds();
    gfseeds();
    pxlseeds();
    vfseeds();
    subseeds();
    specialseeds();
    argsseeds();
    colorseeds();
    return 0;
}
