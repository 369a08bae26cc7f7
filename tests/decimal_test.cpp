// The decimal reader and writer of the colour specials against the library
// they stand in for: putfixed against snprintf's "%.*f" and readdecimal
// against strtod, on the values where rounding is decided (ties of the
// binary value, decimals that round at the last digit kept, the smallest and
// largest magnitudes, the signed zero) and on many random ones.
#include "special/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tavrek::test {
namespace {

// What snprintf writes, and what putfixed writes, for one value.
std::string library(double v, int d) {
    // 400 characters hold the longest text here: DBL_MAX has 309 digits before the point, so with
    // a sign and the point 88 places are left for decimals, besides the closing null.
    char buf[400];
    snprintf(buf, sizeof buf, "%.*f", d, v);
    return buf;
}
std::string ours(double v, int d) {
    // putfixed is handed no length for the buffer, so FIXEDLEN has to cover the longest text of
    // any double at FIXEDMAX decimals, closing null included.
    char buf[FIXEDLEN];
    const size_t n = putfixed(buf, v, d);
    // The count returned must leave out the closing null, and that null must be there for strlen
    // to stop. EXPECT is used since gtest's ASSERT macros return without a value, which a function
    // returning a string does not allow.
    EXPECT_EQ(n, strlen(buf)) << v;
    return buf;
}

// Compares the two texts at each count of decimals from 0 to FIXEDMAX, both included, because one
// value can be a tie at one count and plain at another: 0.125 is halfway at 2 decimals but exact
// at 3. The ASSERT leaves only this function, so the caller still goes on to its next value. The
// bits in the message tell apart values that print alike.
void samefixed(double v) {
    for (int d = 0; d <= FIXEDMAX; ++d)
        ASSERT_EQ(ours(v, d), library(v, d))
            << "value " << v << " bits 0x" << std::hex << std::bit_cast<uint64_t>(v) << " %." << d << "f";
}

TEST(decimal, FixedMatchesTheLibraryOnEdgeValues) {
    // Exact ties go to the even digit in the default rounding mode: 2.5 gives "2" and 3.5 gives
    // "4" without decimals, 0.125 gives "0.12" and 0.375 "0.38" with two. A negative value that
    // rounds to zero keeps its sign, so -1e-5 without decimals is "-0". 4503599627370495.5 is the
    // largest double with a fraction, and 9007199254740993.0 is not a double at all: the compiler
    // already rounds it to 9007199254740992.
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        1.5,
                                        2.5,
                                        -2.5,
                                        3.5,  // ties at the whole number
                                        1e-5,
                                        -1e-5,
                                        5e-6,
                                        4.9999999999e-6,
                                        5.0000000001e-6,
                                        0.1 + 0.2,
                                        1.0 / 3,
                                        2.0 / 3,
                                        -1.0 / 3,
                                        0.125,
                                        0.375,
                                        0.0625,
                                        1.0 / 64,
                                        3.0 / 64,
                                        1.0 / 1024,
                                        0.03125,  // exact ties at some count of decimals
                                        0.123455,
                                        0.123465,
                                        0.999995,
                                        0.9999949999,
                                        0.99999500001,
                                        0.000005,
                                        0.000015,
                                        0.000025,  // round at the 6th digit
                                        0.99999,
                                        0.999999,
                                        0.9999999999,
                                        0.05,
                                        0.15,
                                        0.25,
                                        0.35,
                                        0.45,
                                        0.55,
                                        0.65,
                                        0.75,
                                        0.85,
                                        0.95,
                                        1e-9,
                                        5e-10,
                                        1.5e-9,
                                        2.5e-9,
                                        1e-300,
                                        DBL_MIN,
                                        DBL_TRUE_MIN,
                                        -DBL_TRUE_MIN,
                                        DBL_MIN / 3,  // tiny
                                        123456.789,
                                        1e15,
                                        9007199254740991.0,
                                        9007199254740992.0,
                                        9007199254740993.0,
                                        4503599627370495.5,
                                        1e16,
                                        1e17,
                                        1e22,
                                        1e23,
                                        1.7976931348623157e308,
                                        -1e300,
                                        DBL_MAX,  // large: whole or beyond 2^53
                                        HUGE_VAL,
                                        -HUGE_VAL,
                                        NAN,
                                        -NAN};
    for (double v : values) samefixed(v);
}

TEST(decimal, FixedMatchesTheLibraryOnRandomValues) {
    // A fixed seed makes a failure repeatable with the same build. The draws share one generator,
    // so adding or moving one changes all the values after it.
    std::mt19937_64 rng(20261226);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Powers from -12 to 20, times a factor within half of zero, give magnitudes up to 5e19, on
    // both sides of 2^53, where doubles stop having fractions.
    std::uniform_int_distribution<int> scale(-12, 20);
    for (int i = 0; i < 10000; ++i) {
        // Colour operands: 0 to 1, and short decimals of that range.
        samefixed(unit(rng));
        // The double nearest to a decimal of at most six places: 0.1234567 becomes 123457 and then
        // 0.123457. Such a double lies slightly above or below its decimal, which decides the
        // rounding when the decimal ends in 5 at the digit dropped.
        samefixed(std::round(unit(rng) * 1e6) / 1e6);
        // Any magnitude and sign, and every bit pattern (NaNs, infinities,
        // subnormals among them).
        samefixed((unit(rng) - 0.5) * std::pow(10.0, scale(rng)));
        // The exponent field is uniform over its 2048 patterns, so about 5 of the 10000 draws are
        // infinities or NaNs, and ordinary magnitudes are rare. The other draws cover those.
        samefixed(std::bit_cast<double>(rng()));
        // Exact binary ties: odd multiples of a power of two.
        samefixed((double)(rng() % 100000 * 2 + 1) / (double)(uint64_t(1) << (rng() % 40)));
    }
}

TEST(decimal, ReadMatchesTheLibrary) {
    // Besides plain decimals, the list holds forms readdecimal must take just as strtod does:
    // exponents, hexadecimal, infinities, NaNs and leading blanks. Others stop early: "1e" ends
    // after the 1, "1.5.2" after "1.5", "1,5" at the comma. Where no number can be read, as in
    // "--1", "." or the empty text, the result is 0 and the end pointer stays at the start.
    const std::vector<std::string> texts = {"0",
                                            "1",
                                            "0.5",
                                            ".5",
                                            "5.",
                                            "-0",
                                            "-0.0",
                                            "+1",
                                            "+.25",
                                            "-.75",
                                            "0.123456",
                                            "1 0 0",
                                            "0.3 ",
                                            "12345678",
                                            "0.1",
                                            "0.2",
                                            "0.3",
                                            "0.7",
                                            "0.333333333333333333",
                                            "123456789012345678",
                                            "1234567890123456789",
                                            "9007199254740992",
                                            "9007199254740993",
                                            "0.9007199254740993",
                                            "0.0000000000000000000001",
                                            "0.00000000000000000000001",
                                            "000000000000000001",
                                            "1e5",
                                            "1E-3",
                                            "0x10",
                                            "0X1p-2",
                                            "inf",
                                            "-inf",
                                            "infinity",
                                            "nan",
                                            "-nan",
                                            " 1",
                                            "\t2",
                                            "1a",
                                            "1.5.2",
                                            "--1",
                                            "+-1",
                                            "-",
                                            "+",
                                            ".",
                                            "",
                                            "e5",
                                            "1e",
                                            "1.e2",
                                            "2.5e-1 ",
                                            "0.5\t",
                                            "0.5\n",
                                            "1,5",
                                            "3.14159265358979323846"};
    for (const std::string& t : texts) {
        char* e1;
        char* e2;
        const double a = strtod(t.c_str(), &e1), b = readdecimal(t.c_str(), &e2);
        // Bits are compared, not values: == would take -0.0 for 0.0 and would fail on two equal
        // NaNs.
        EXPECT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << "[" << t << "]";
        // The end offset matters as much as the value, since it is where a caller reading several
        // operands goes on: 1 for "1 0 0", 2 for "5.", whose point is consumed.
        EXPECT_EQ(e1 - t.c_str(), e2 - t.c_str()) << "[" << t << "]";
    }
}

TEST(decimal, ReadMatchesTheLibraryOnRandomDecimals) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // A sign or none, up to 12 digits before the point and 24 after it
        // (past the read's own limits too), a blank or the end after it.
        std::string t = rng() % 4 == 0 ? "-" : rng() % 4 == 0 ? "+" : "";
        // Up to 36 digits together, more than the 19 that a 64-bit integer is sure to hold. Both
        // counts are 0 in about one text of 325, some 600 of the run, which leaves no digits in
        // the number itself.
        const int before = (int)(rng() % 13), after = (int)(rng() % 25);
        for (int k = 0; k < before; ++k) t += (char)('0' + rng() % 10);
        // A point must come before decimals; without them it is added half the time, so that both
        // "12" and "12." occur, and a lone "." too.
        if (after > 0 || rng() % 2) t += '.';
        for (int k = 0; k < after; ++k) t += (char)('0' + rng() % 10);
        // The blank must end the number, so the 1 after it is not read. If sign, digits and point
        // are all absent the text is " 1": the blank is then a leading one, and both readers must
        // skip it and give 1 with the end at offset 2.
        if (rng() % 2) t += " 1";
        char* e1;
        char* e2;
        const double a = strtod(t.c_str(), &e1), b = readdecimal(t.c_str(), &e2);
        // ASSERT ends the test at the first difference, where the fixed list above reports each of
        // its own. The text in the message is enough to repeat the case alone.
        ASSERT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << "[" << t << "]";
        ASSERT_EQ(e1 - t.c_str(), e2 - t.c_str()) << "[" << t << "]";
    }
}

}  // namespace
}  // namespace tavrek::test
