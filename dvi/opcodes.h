// DVI command bytes.
#pragma once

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

}  // namespace tavrek
