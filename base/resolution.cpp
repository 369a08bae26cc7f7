// The run's resolution and the numbers derived from it.
#include "base/resolution.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/bytes.h"
#include "base/diag.h"
#include "base/settings.h"

namespace tavrek {

// These values fit a run at BASEDPI; setresolution changes all three together.
int32_t resolution = BASEDPI;
int32_t maxdrift = 2;
int32_t maxpos = 32767;

void setresolution(const char* text, const char* who) {
    const char* p = text;
    long n = 0;
    bool digits = isdigit((unsigned char)*p);
    while (digits && isdigit((unsigned char)*p) && n <= MAXDPI) n = n * 10 + (*p++ - '0');
    // Empty text, a sign or a leading space fails the digit test, and the loop stops once n passes
    // MAXDPI, so a long number cannot overflow.
    if (!digits || *p != '\0' || n < MINDPI || n > MAXDPI) {
        snprintf(msgbuf, sizeof msgbuf,
                 "setresolution():  %s [%s] is not a resolution: a whole number of dots per inch from %d to %d", who,
                 text, (int)MINDPI, (int)MAXDPI);
        fatalmsg(msgbuf);
    }
    // -m read before: the same enlargement at the new resolution.
    runmag = (int32_t)((double)runmag * (double)n / (double)resolution + 0.5);
    // Stored only after runmag is rescaled, which divides by the old value.
    resolution = (int32_t)n;
    // Rounds to nearest: 3 at one and a half times BASEDPI, but 0 below a quarter of it, hence the
    // minimum of 1.
    maxdrift = (2 * resolution + BASEDPI / 2) / BASEDPI;
    if (maxdrift < 1) maxdrift = 1;
    maxpos = (int32_t)(32767L * resolution / BASEDPI);
}

int32_t truemag() { return 5 * resolution; }
double dpiscale() { return (double)resolution / (double)BASEDPI; }
int32_t pagerows() { return 11 * resolution; }
// Multiplying first loses only the final fraction of a pixel.
int32_t rightedge() { return 4224 * resolution / BASEDPI; }
int32_t inchpixels(double inches) { return trunc32(inches * (double)resolution); }

}  // namespace tavrek
