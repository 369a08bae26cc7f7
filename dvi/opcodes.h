// DVI command bytes, and the one table of what each is: its kind, the bytes
// of its first operand and whether that operand is signed. Every reader of
// DVI commands (pages, virtual-font packets, the pre-scan) decodes them
// through this table and dvi/command.h.
#pragma once
#include <array>
#include <cstdint>

namespace tavrek {

// A table in the layout of the format's own listing.
// clang-format off
enum dviop : unsigned {
    SET_CHAR_0 = 0, SET_CHAR_127 = 127,
    SET1 = 128, SET4 = 131, SET_RULE = 132,
    PUT1 = 133, PUT4 = 136, PUT_RULE = 137,
    NOP = 138, BOP = 139, EOP = 140, PUSH = 141, POP = 142,
    RIGHT1 = 143, RIGHT4 = 146,
    W0 = 147, W1 = 148, W4 = 151,
    X0 = 152, X1 = 153, X4 = 156,
    DOWN1 = 157, DOWN4 = 160,
    Y0 = 161, Y1 = 162, Y4 = 165,
    Z0 = 166, Z1 = 167, Z4 = 170,
    FNT_NUM_0 = 171, FNT_NUM_63 = 234,
    FNT1 = 235, FNT4 = 238,
    XXX1 = 239, XXX4 = 242,
    FNT_DEF1 = 243, FNT_DEF4 = 246,
    PRE = 247, POST = 248, POST_POST = 249,
};
// clang-format on

constexpr unsigned DVI_ID = 2;      // the format's ID byte, after pre and post_post
constexpr unsigned DVI_FILL = 223;  // the bytes that pad the end of the file

// What a command byte is. The motions and the stack are the register
// machine's (interp/machine.h); the others are their reader's to act on.
enum opkind : uint8_t {
    K_UNDEFINED,  // 250..255
    K_CHAR,       // set_char_0..127: the byte is the code
    K_SET,        // set1..4 c[1..4]
    K_PUT,        // put1..4 c[1..4]
    K_RULE,       // set_rule, put_rule a[4] b[4]: height, width
    K_NOP,
    K_BOP,  // c0[4] .. c9[4] p[4]
    K_EOP,
    K_PUSH,
    K_POP,
    K_RIGHT,   // right1..4 b[1..4]
    K_W0,      // w0: move right by w
    K_W,       // w1..4 b[1..4]: w = b, then move right by it
    K_X0,      // x0
    K_X,       // x1..4 b[1..4]
    K_DOWN,    // down1..4 a[1..4]
    K_Y0,      // y0: move down by y
    K_Y,       // y1..4 a[1..4]
    K_Z0,      // z0
    K_Z,       // z1..4 a[1..4]
    K_FNTNUM,  // fnt_num_0..63: the byte less 171 is the font number
    K_FNT,     // fnt1..4 k[1..4]
    K_XXX,     // xxx1..4 k[1..4] x[k]: a \special's text
    K_FNTDEF,  // fnt_def1..4 k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l]
    K_PRE,
    K_POST,
    K_POSTPOST,
};

// The kinds that only move, keep or draw: nop, push and pop, the motions
// and the rules. Their operands are all they hold, and a reader that does
// not follow the position passes over them by their length.
constexpr bool movekind(uint8_t kind) {
    switch (kind) {
        case K_NOP:
        case K_PUSH:
        case K_POP:
        case K_RIGHT:
        case K_W0:
        case K_W:
        case K_X0:
        case K_X:
        case K_DOWN:
        case K_Y0:
        case K_Y:
        case K_Z0:
        case K_Z:
        case K_RULE: return true;
        default: return false;
    }
}

// One command byte's entry: its kind, the bytes of its first operand (0
// for none; a rule's second operand and the fixed rest of bop and fnt_def
// are in `rest`), and whether the operand is signed. The signed operands
// are exactly the dimensions: the motions and the rules' sizes.
struct opinfo {
    uint8_t kind;
    uint8_t bytes;
    uint8_t rest;
    bool sign;
};

constexpr auto optable = [] {
    std::array<opinfo, 256> t{};
    // A group of four commands whose first operand has 1 to 4 bytes.
    auto sized = [&](unsigned first, uint8_t kind, bool sign) {
        for (unsigned c = first; c < first + 4; ++c) t[c] = {kind, (uint8_t)(c - first + 1), 0, sign};
    };
    for (unsigned c = SET_CHAR_0; c <= SET_CHAR_127; ++c) t[c] = {K_CHAR, 0, 0, false};
    sized(SET1, K_SET, false);
    sized(PUT1, K_PUT, false);
    t[SET_RULE] = t[PUT_RULE] = {K_RULE, 4, 4, true};
    t[NOP] = {K_NOP, 0, 0, false};
    t[BOP] = {K_BOP, 0, 44, false};
    t[EOP] = {K_EOP, 0, 0, false};
    t[PUSH] = {K_PUSH, 0, 0, false};
    t[POP] = {K_POP, 0, 0, false};
    sized(RIGHT1, K_RIGHT, true);
    t[W0] = {K_W0, 0, 0, false};
    sized(W1, K_W, true);
    t[X0] = {K_X0, 0, 0, false};
    sized(X1, K_X, true);
    sized(DOWN1, K_DOWN, true);
    t[Y0] = {K_Y0, 0, 0, false};
    sized(Y1, K_Y, true);
    t[Z0] = {K_Z0, 0, 0, false};
    sized(Z1, K_Z, true);
    for (unsigned c = FNT_NUM_0; c <= FNT_NUM_63; ++c) t[c] = {K_FNTNUM, 0, 0, false};
    sized(FNT1, K_FNT, false);
    sized(XXX1, K_XXX, false);
    sized(FNT_DEF1, K_FNTDEF, false);
    for (unsigned c = FNT_DEF1; c <= FNT_DEF4; ++c) t[c].rest = 14;
    t[PRE] = {K_PRE, 0, 0, false};
    t[POST] = {K_POST, 0, 0, false};
    t[POST_POST] = {K_POSTPOST, 0, 0, false};
    return t;
}();

}  // namespace tavrek
