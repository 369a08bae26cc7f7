// Motion and rounding: the small-motion rule and the drift limit.
#include "dvi/motion.h"

#include <cmath>
#include <vector>

#include "dvi/postamble.h"
#include "fonts/fontrec.h"
#include "inproc.h"
#include "interp/machine.h"

using namespace tavrek;

namespace {

class motion : public tavrek::test::inproc {
protected:
    font_entry font{};
    void SetUp() override {
        inproc::SetUp();
        dvitopix = 0.01;
        font.fontspace = 1000;
        curfont = &font;
        h = v = 0;
        hh = vv = 0;
        xoffpix = yoffpix = 0;
    }
    void TearDown() override {
        curfont = nullptr;
        inproc::TearDown();
    }
};

TEST_F(motion, PixroundTruncatesTowardZero) {
    struct {
        int32_t d;
        int16_t px;
    } cases[] = {{150, 2}, {-150, -1}, {-70, 0}, {149, 1}, {-151, -1}, {-250, -2}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(pixround(c.d), c.px) << c.d;
}

TEST_F(motion, SmallAndLargeHorizontalMoves) {
    movehoriz(950, motionspace());
    EXPECT_EQ(hh, 10);
    movehoriz(50, motionspace());
    movehoriz(1000, motionspace());  // large: set from h = 2000
    EXPECT_EQ(h, 2000);
    EXPECT_EQ(hh, 20);
    curfont = nullptr;  // no font: never incremental
    movehoriz(149, motionspace());
    EXPECT_EQ(hh, pixround(2149));
}

TEST_F(motion, VerticalLimitIsFiveTimesFontspace) {
    vv = 1;  // a pixel position that only the small rule keeps
    movevert(4999, motionspace());
    EXPECT_EQ(vv, 1 + 50);
    v = 0;
    vv = 1;
    movevert(5000, motionspace());
    EXPECT_EQ(vv, 50);
}

TEST_F(motion, DriftLimitHoldsTheLastTwoPixels) {
    for (int i = 0; i < 20; ++i) {
        movehoriz(149, motionspace());
        int16_t exact = pixround(h);
        EXPECT_LE(exact - hh, 2) << "move " << i + 1;
        if (i < 5) {
            EXPECT_EQ(hh, i + 1) << "move " << i + 1;
        }
    }
    EXPECT_EQ(hh, 28);
    EXPECT_EQ(pixround(h), 30);
}

TEST_F(motion, DriftLimitWithPageOffset) {
    xoffpix = 300;
    hh = 300;
    for (int i = 0; i < 20; ++i) movehoriz(149, motionspace());
    EXPECT_EQ(hh, 328);
}

// The page loop's motions for a near factor (at most NEARFACTOR) give the
// positions of movehoriz and movevert: over factors from 0 to the limit,
// small-motion limits from none (NOFONT) through 0 and the 32-bit edge to
// the largest a fontspace can be, offsets and drifts of every size, and
// positions and motions at the edges of their ranges (-2^31 among them,
// whose magnitude counts as negative) and between.
TEST_F(motion, NearMotionsMoveAsTheGeneralOnes) {
    const double factors[] = {0.0, 1e-9, 300 / 4736286.72, 8000 / 4736286.72, 0.01, 0.1, 0.25};
    const int64_t spaces[] = {NOFONT, 0, 1, 1000, 109226, 0x7fffffff, 0x80000000, 0xffffffff};
    const int32_t offsets[] = {0, 300, -300, PIXLIMIT - 1, -PIXLIMIT + 1};
    const int32_t drifts[] = {0, 2, 1000, INT32_MAX};
    std::vector<int32_t> values = {INT32_MIN, INT32_MIN + 1, -POSLIMIT, -1, 0, 1, 149, 23527, POSLIMIT, INT32_MAX};
    uint32_t seed = 12345;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back((int32_t)seed >> (i % 24));
    }
    const int32_t savedrift = maxdrift;
    long compared = 0;
    for (double f : factors)
        for (int64_t space : spaces)
            for (int32_t off : offsets)
                for (int32_t drift : drifts)
                    for (size_t k = 0; k < values.size(); ++k) {
                        dvitopix = f;
                        maxdrift = drift;
                        xoffpix = yoffpix = off;
                        const int32_t pos = values[k], pix = values[(k * 7 + 3) % values.size()];
                        const int32_t by = values[(k * 13 + 5) % values.size()];
                        h = v = pos;
                        hh = vv = clamppos(pix);
                        movehoriz(by, space);
                        movevert(by, space);
                        const int32_t gh = h, ghh = hh, gv = v, gvv = vv;
                        h = v = pos;
                        hh = vv = clamppos(pix);
                        movehoriznear(by, nearlimit(space, false), f);
                        movevertnear(by, nearlimit(space, true), f);
                        ASSERT_EQ(h, gh);
                        ASSERT_EQ(hh, ghh)
                            << f << " " << space << " " << off << " " << drift << " " << pos << " " << pix << " " << by;
                        ASSERT_EQ(v, gv);
                        ASSERT_EQ(vv, gvv)
                            << f << " " << space << " " << off << " " << drift << " " << pos << " " << pix << " " << by;
                        ++compared;
                    }
    maxdrift = savedrift;
    EXPECT_GT(compared, 50000);
    EXPECT_TRUE(nearfactor(0.25) && nearfactor(0.0) && !nearfactor(0.2500001) && !nearfactor(-1e-9) &&
                !nearfactor(std::nan("")));
}

TEST_F(motion, PixceilRoundsUp) {
    EXPECT_EQ(pixceil(300, 0.01), 3);
    EXPECT_EQ(pixceil(300010, 0.00001), 4);
    EXPECT_EQ(pixceil(1, 0.01), 1);
    EXPECT_EQ(pixceil(0, 0.01), 0);
}

TEST_F(motion, LimitdriftKeepsADifferenceOfTwo) {
    EXPECT_EQ(limitdrift(8, 1000, 0.01), 8);
    EXPECT_EQ(limitdrift(7, 1000, 0.01), 8);
    EXPECT_EQ(limitdrift(13, 1000, 0.01), 12);
    EXPECT_EQ(limitdrift(12, 1000, 0.01), 12);
}

TEST_F(motion, SetpsxyStoresThePosition) {
    hh = 300;
    vv = 600;
    setpsxy(hh, (int16_t)(3300 - vv));
    EXPECT_EQ(psx, 300);
    EXPECT_EQ(psy, 2700);
}

}  // namespace

// The string path finds the exact pixel value of each position once, for
// both the page test and the drift limit (exactpix, exactinrange,
// limitdriftto), where a single character's path asks pixinrange and
// limitdrift with the DVI position each time. Over dense sweeps of the
// whole 32-bit range of positions, exhaustive stretches around the edges of
// the 16-bit pixel range, the resolutions of the magnification steps, page
// offsets and the widths of real characters, both give the same page tests
// and the same pixel positions, character after character. The page test is
// taken here as it was first written, a sum in double precision.
TEST_F(motion, TheStringPathKeepsTheCharacterPathsPositions) {
    const double f300 = 25400000.0 / 473628672.0 * 300.0 / 254000.0;
    const double factors[] = {f300, f300 * 1.2, f300 * 1.44, f300 * 2.0736, f300 * 0.5, f300 * 24.8832, 0.01};
    const int16_t offsets[] = {0, 300, -300, 32767, -32768};
    // cmr10's widths of "Tavrek!" in DVI units at 10pt, and a wide and a
    // negative one.
    const int32_t widths[] = {473628, 327680, 341653, 256091, 291271, 345981, 181589, 3932160, -181589};
    auto olddoublerange = [](int32_t pos, int16_t off, double fac) {
        double p = (double)trunc32((double)pos * fac + 0.5) + off;
        return p >= INT16_MIN && p <= INT16_MAX;
    };
    std::vector<int32_t> starts;
    for (int64_t p = INT32_MIN; p <= INT32_MAX; p += 99991) starts.push_back((int32_t)p);
    for (double fac : factors)
        for (int32_t edge : {32767, 32768, -32768, -32769, 32767 - 300, 32768 + 300, -32768 - 300, -32768 + 300}) {
            int64_t at = (int64_t)std::llround(edge / fac);
            for (int64_t p = at - 300; p <= at + 300; ++p)
                if (p >= INT32_MIN && p <= INT32_MAX) starts.push_back((int32_t)p);
        }
    long compared = 0;
    for (double fac : factors) {
        dvitopix = fac;
        for (int16_t off : offsets)
            for (int32_t h0 : starts) {
                // The character path.
                int32_t ha = h0;
                int16_t hha = (int16_t)(pixround(h0) + off);
                // The string path.
                int32_t hb = h0;
                int16_t hhb = hha;
                int32_t exact = exactpix(hb, fac);
                for (int32_t w : widths) {
                    int16_t pw = pixround(w);
                    bool ina = olddoublerange(ha, off, fac);
                    ASSERT_EQ(pixinrange(ha, off), ina) << ha << " " << off << " " << fac;
                    ASSERT_EQ(exactinrange(exact, off), ina) << hb << " " << off << " " << fac;
                    ha = (int32_t)((uint32_t)ha + (uint32_t)w);
                    hha = (int16_t)(hha + pw);
                    hha = (int16_t)(limitdrift((int16_t)(hha - off), ha, fac) + off);
                    hb = (int32_t)((uint32_t)hb + (uint32_t)w);
                    exact = exactpix(hb, fac);
                    hhb = (int16_t)(limitdriftto((int16_t)(hhb + pw - off), exact) + off);
                    ASSERT_EQ(hhb, hha) << h0 << " " << off << " " << fac;
                    ++compared;
                }
            }
    }
    EXPECT_GT(compared, 10000000);
}
