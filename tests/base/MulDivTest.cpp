/*
 * Checks MulDiv(a, b, c) against a table of rounded a*b/c results.
 */
#include <gtest/gtest.h>

#include "base/MulDiv.h"

namespace tessaviro {
namespace {

struct MulDivCase {
    int32_t a, b, c, expected;
};

TEST(MulDiv, RoundsHalvesAwayFromZeroWithWideProduct) {
    // Halves round away from zero: 7*3/-2 = -10.5 gives -11. Products such as 10^10 exceed 32
    // bits, and a zero divisor gives -1.
    const MulDivCase cases[] = {
        {0, 1024, 256, 0},       {1, 1024, 256, 4},      {255, 1024, 256, 1020},
        {1, 100, 256, 0},        {2, 100, 256, 1},       {254, 100, 256, 99},   // 0.390.. / 0.78 / 99.2
        {1, 128, 256, 1},        {-1, 128, 256, -1},     {3, 1, 2, 2},   {-3, 1, 2, -2},
        {256, 1920, 255, 1928},  {100000, 100000, 100000, 100000},         // needs 64 bits
        {7, 3, -2, -11},         {5, 5, 0, -1},
    };
    for (const MulDivCase& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

} // namespace
} // namespace tessaviro
