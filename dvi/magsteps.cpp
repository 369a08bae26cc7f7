// The legal magnification steps (dvi/magsteps.h).
#include "dvi/magsteps.h"

#include <algorithm>
#include <cmath>

namespace tavrek {

// Three families of steps of the square root of 1.2 around 100, 200 and 300
// dots per inch; no value occurs twice.
static struct magtablebuilder {
    magtablebuilder() {
        double s = sqrt(1.2);
        int k = 0;
        for (int n = -12; n <= 20; ++n) magtable[k++] = 0.5 * pow(s, n);
        for (int n = -16; n <= 16; ++n) magtable[k++] = 1.0 * pow(s, n);
        for (int n = -16; n <= 16; ++n) magtable[k++] = 1.5 * pow(s, n);
        std::sort(magtable, magtable + MAGSTEPS);
    }
} buildmagtable;

double magtable[MAGSTEPS];
int magindex;

int magnumber(int i) { return (int)(1000.0 * magtable[i] + 0.5); }

// Magnification numbers compare as unsigned here, so a negative one lies
// above every entry; a value on a midpoint goes to the upper neighbour.
double nearmag(int32_t m) {
    uint32_t um = (uint32_t)m;
    int choice = MAGSTEPS - 1;
    for (int i = 1; i < MAGSTEPS; ++i) {
        uint32_t e = (uint32_t)magnumber(i);
        if (um < e) {
            uint32_t mid = (uint32_t)(1000.0 * (magtable[i - 1] + magtable[i]) / 2 + 0.5);
            choice = mid > um ? i - 1 : i;
            break;
        }
        if (um == e) {
            choice = i;
            break;
        }
    }
    magindex = choice;
    return magtable[choice];
}

// The largest number a font file's name takes (PXL folders are the number).
constexpr double NAMEDMAG = 32767;

int32_t exactsize(int32_t r, int32_t dvimag, int32_t runmag) {
    double lo = magnumber(0), hi = magnumber(MAGSTEPS - 1);
    double x = (double)runmag / 1500.0 * (r / 1000.0) * (dvimag / 1000.0) * 1500.0;
    auto beyond = [&](double v) { return v < lo || v > hi; };
    if (!beyond(r) && !beyond(dvimag) && !beyond(x)) return 0;
    if (!(x >= 1.0 && x <= NAMEDMAG)) return 0;
    return (int32_t)(x + 0.5);
}

}  // namespace tavrek
