#include "ui/EffectPreview.h"

#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

// The effect preview paces an effect as a show of that speed on a canvas that wide
// does, and reads the speed through the same clamp as the settings.
TEST(EffectPaceTest, SpeedsMapAsInTheShow) {
    struct Case {
        int32_t speed;
        int32_t width;
        int32_t stepSize;
    };
    const Case cases[] = {
        {1, 800, 800}, {10, 800, 4}, {5, 1024, 128}, {0, 800, 800}, {99, 800, 4}, {5, 320, 64}, {10, 20, 1},
    };
    for (const Case& c : cases) {
        const EffectPace pace = PaceOf(c.speed, c.width);
        EXPECT_EQ(pace.StepSize, c.stepSize) << "speed " << c.speed << " at " << c.width;
        EXPECT_EQ(pace.FrameTime, 9) << "speed " << c.speed;
    }
}

} // namespace
} // namespace tessaviro::studio
