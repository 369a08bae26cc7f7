// The legal magnification steps (dvi/magsteps.h).
#include "dvi/magsteps.h"

#include <algorithm>
#include <cmath>

#include "base/resolution.h"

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
double devtable[MAGSTEPS];
static int32_t devfor = 0;  // the resolution devtable was made for
int magindex;

// The steps of magnification numbers: the ratios scaled to the run's
// resolution (at 300 dpi the ratios themselves).
static const double* devsteps() {
    if (devfor != resolution) {
        double k = dpiscale();
        for (int i = 0; i < MAGSTEPS; ++i) devtable[i] = magtable[i] * k;
        devfor = resolution;
    }
    return devtable;
}

int magnumber(int i) { return (int)(1000.0 * devsteps()[i] + 0.5); }
static int rationumber(int i) { return (int)(1000.0 * magtable[i] + 0.5); }

// Magnification numbers compare as unsigned here, so a negative one lies
// above every entry; a value on a midpoint goes to the upper neighbour.
static double nearest(const double* table, int32_t m, int& index) {
    uint32_t um = (uint32_t)m;
    int choice = MAGSTEPS - 1;
    for (int i = 1; i < MAGSTEPS; ++i) {
        uint32_t e = (uint32_t)(int)(1000.0 * table[i] + 0.5);
        if (um < e) {
            uint32_t mid = (uint32_t)(1000.0 * (table[i - 1] + table[i]) / 2 + 0.5);
            choice = mid > um ? i - 1 : i;
            break;
        }
        if (um == e) {
            choice = i;
            break;
        }
    }
    index = choice;
    return table[choice];
}

double nearmag(int32_t m) { return nearest(devsteps(), m, magindex); }

double nearratio(int32_t m) {
    int ignored;
    return nearest(magtable, m, ignored);
}

// The largest number a font file's name takes (PXL folders are the number).
constexpr double NAMEDMAG = 32767;

int32_t exactsize(int32_t r, int32_t dvimag, int32_t runmag) {
    double lo = rationumber(0), hi = rationumber(MAGSTEPS - 1);
    double t = (double)truemag();
    double x = (double)runmag / t * (r / 1000.0) * (dvimag / 1000.0) * t;
    auto beyond = [&](double v, double k) { return v < lo * k || v > hi * k; };
    if (!beyond(r, 1.0) && !beyond(dvimag, 1.0) && !beyond(x, dpiscale())) return 0;
    if (!(x >= 1.0 && x <= NAMEDMAG)) return 0;
    return (int32_t)(x + 0.5);
}

}  // namespace tavrek
