// Motion and rounding: the small-motion rule and the drift limit.
#include "inproc.h"

#include "dvi/motion.h"
#include "dvi/postamble.h"
#include "fonts/fontrec.h"

using namespace tavrek;

namespace {

class motion : public tavrek::testing::inproc {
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
    movehoriz(950);
    EXPECT_EQ(hh, 10);
    movehoriz(50);
    movehoriz(1000);  // large: set from h = 2000
    EXPECT_EQ(h, 2000);
    EXPECT_EQ(hh, 20);
    curfont = nullptr;  // no font: never incremental
    movehoriz(149);
    EXPECT_EQ(hh, pixround(2149));
}

TEST_F(motion, VerticalLimitIsFiveTimesFontspace) {
    vv = 1;  // a pixel position that only the small rule keeps
    movevert(4999);
    EXPECT_EQ(vv, 1 + 50);
    v = 0;
    vv = 1;
    movevert(5000);
    EXPECT_EQ(vv, 50);
}

TEST_F(motion, DriftLimitHoldsTheLastTwoPixels) {
    for (int i = 0; i < 20; ++i) {
        movehoriz(149);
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
    for (int i = 0; i < 20; ++i) movehoriz(149);
    EXPECT_EQ(hh, 328);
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
