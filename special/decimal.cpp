// Decimal numbers read and written without the library's general routines.
//
// Reading: a number of at most 18 digits, with at most 22 after the point,
// and nothing after it but a blank or the end, is its digits as an integer
// M (below 2^53, so held exactly) divided by 10^k (exact up to 10^22); one
// division of two exact values is rounded once, correctly, which is what
// strtod gives. Anything else (an exponent, a hexadecimal number, more
// digits, a number run into other text) is strtod's own.
//
// Writing: v is m * 2^e exactly, with m an integer below 2^53. For |v| * 10^d
// below 2^63, v * 10^d is m * 10^d (below 2^83) shifted by e bits, and
// those shifted out to the right decide the rounding: above half up, below half
// down, and at exactly half to the even neighbour, as the library rounds in
// the default rounding mode (which this program never changes). Larger
// values, infinities and NaNs go to snprintf.
#include "special/decimal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "postscript/textout.h"

namespace tavrek {

namespace {

constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t SCALES[FIXEDMAX + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

bool isdigitc(char c) { return c >= '0' && c <= '9'; }

// n / 10^decimals with its point, after a '-' when neg: "0.00500", "12".
size_t writefixed(char* buf, bool neg, uint64_t n, int decimals) {
    char tmp[24];  // n's digits, at least decimals + 1 of them, right to left
    char* t = tmp + sizeof tmp;
    while (n >= 100) {
        t -= 2;
        memcpy(t, &digitpairs[2 * (n % 100)], 2);
        n /= 100;
    }
    if (n >= 10) {
        t -= 2;
        memcpy(t, &digitpairs[2 * n], 2);
    } else {
        *--t = (char)('0' + n);
    }
    const char* const digitsend = tmp + sizeof tmp;
    while (digitsend - t <= decimals) *--t = '0';
    char* p = buf;
    if (neg) *p++ = '-';
    const size_t whole = (size_t)(digitsend - t) - (size_t)decimals;
    memcpy(p, t, whole);
    p += whole;
    if (decimals > 0) {
        *p++ = '.';
        memcpy(p, t + whole, (size_t)decimals);
        p += decimals;
    }
    *p = '\0';
    return (size_t)(p - buf);
}

}  // namespace

double readdecimal(const char* s, char** end) {
    const char* p = s;
    bool neg = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    uint64_t m = 0;
    int digits = 0, after = 0;
    for (; isdigitc(*p); ++p, ++digits) m = m * 10 + (uint64_t)(*p - '0');
    if (*p == '.') {
        for (++p; isdigitc(*p); ++p, ++digits, ++after) m = m * 10 + (uint64_t)(*p - '0');
    }
    if (digits == 0 || digits > 18 || after > 22 || m > (uint64_t(1) << 53) || (*p != ' ' && *p != '\0'))
        return strtod(s, end);
    *end = const_cast<char*>(p);
    double v = (double)m / POWERS[after];
    return neg ? -v : v;
}

size_t putfixed(char* buf, double v, int decimals) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const bool neg = bits >> 63;
    const double mag = std::fabs(v);
    if (decimals < 0 || decimals > FIXEDMAX || !(mag * POWERS[decimals] < 9e18))
        return (size_t)snprintf(buf, FIXEDLEN, "%.*f", decimals, v);
    // Most often v * 10^d, rounded once in double precision, lies far
    // enough from a half (a millionth; below 2^31 it is off by at most
    // 2^-22) that its rounding is the exact value's; only near a half are
    // the bits shifted out needed.
    const double t = mag * POWERS[decimals];
    if (t < 2147483648.0) {
        const double whole = std::floor(t), f = t - whole;
        if (std::fabs(f - 0.5) > 1e-6) return writefixed(buf, neg, (uint64_t)whole + (f > 0.5), decimals);
    }
    const int biased = (int)((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int shift;  // mag = m / 2^shift
    if (biased == 0) {
        shift = 1074;
    } else {
        m |= uint64_t(1) << 52;
        shift = 1075 - biased;  // below 0 for whole numbers from 2^53 up
    }
    using u128 = unsigned __int128;
    const u128 scaled = (u128)m * SCALES[decimals];
    u128 n = 0;  // mag * 10^decimals, rounded; below 2^63
    if (shift <= 0) {
        n = scaled << -shift;
    } else if (shift < 128) {
        n = scaled >> shift;
        const u128 rest = scaled - (n << shift), half = (u128)1 << (shift - 1);
        if (rest > half || (rest == half && (n & 1))) ++n;
    }  // else below 2^83 / 2^128: rounds to 0
    return writefixed(buf, neg, (uint64_t)n, decimals);
}

}  // namespace tavrek
