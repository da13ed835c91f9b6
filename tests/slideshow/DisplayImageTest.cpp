/*
 * Tests DisplayImage, a Qt widget whose Raster32 bitmap holds the slide while the picture it shows
 * can differ from it. The fixture creates one QApplication per suite and gives each test a fresh
 * 40x30 widget whose raster matches its size. The tests check that Changed repaints only outside
 * BeginUpdate/EndUpdate, and that the widget's DrawSurface paints, scales, clips and reads back
 * the shown picture without touching the raster. They also check that RepaintFromBitmap restores
 * the raster's picture, and that the DevicePixelSize and CoveringRect helpers map sizes and
 * rectangles to device pixels.
 */
#include "slideshow/DisplayImage.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

class DisplayImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Another suite in the same process may already have created the single QApplication.
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "display_image_test";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        // With the widget and the raster the same size, raster pixels map one to one onto the
        // shown picture.
        image.resize(40, 30);
        image.SetRasterSize(40, 30);
        image.show();
    }
    static inline QApplication* app_ = nullptr;
    DisplayImage image;
};

TEST_F(DisplayImageTest, WritingIntoTheRasterShowsItUnlessAnUpdateIsBegun) {
    image.Bitmap().Fill(0xFF112233u);
    image.BeginUpdate();
    image.Changed();
    // The first Changed falls inside the update, so the picture keeps its initial black.
    EXPECT_EQ(image.Shown().Pixel(5, 5), 0xFF000000u) << "still black while updating";
    image.EndUpdate();
    // EndUpdate does not flush the suppressed change; only the next Changed copies the raster.
    EXPECT_EQ(image.Shown().Pixel(5, 5), 0xFF000000u) << "ending the update does not repaint";
    image.Changed();
    EXPECT_EQ(image.Shown().Pixel(5, 5), 0xFF112233u);
}

TEST_F(DisplayImageTest, TheWindowSurfaceShowsPaintingWithoutKeepingItInTheRaster) {
    image.Bitmap().Fill(0xFF0000FFu);
    image.Changed();
    Raster32 red(10, 10);
    red.Fill(0xFFFF0000u);
    DrawSurface& surface = image.Surface();
    EXPECT_EQ(surface.Width(), 40);
    EXPECT_EQ(surface.Height(), 30);
    // Scaled 10x10 -> 20x10 at (5, 5).
    surface.CopyFrom(red, {0, 0, 10, 10}, {5, 5, 25, 15});
    // Destination right and bottom are exclusive: {5, 5, 25, 15} covers x 5..24 and y 5..14, so x
    // = 25 keeps the blue.
    EXPECT_EQ(image.Shown().Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(image.Shown().Pixel(24, 14), 0xFFFF0000u);
    EXPECT_EQ(image.Shown().Pixel(25, 14), 0xFF0000FFu);
    EXPECT_EQ(image.Bitmap().Pixel(5, 5), 0xFF0000FFu) << "the raster keeps the slide";

    Raster32 snapshot(40, 30);
    // ReadInto reads the shown picture, not the raster, so the red painting appears in the
    // snapshot.
    surface.ReadInto({0, 0, 40, 30}, snapshot);
    EXPECT_EQ(snapshot.Pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(snapshot.Pixel(30, 20), 0xFF0000FFu);

    // An empty rectangle paints nothing; a rectangle past the edge is clipped.
    surface.CopyFrom(red, {0, 0, 0, 0}, {0, 0, 0, 0});
    // The destination runs 10 pixels past both edges, so only x 35..39 and y 25..29 are painted.
    surface.CopyFrom(red, {0, 0, 10, 10}, {35, 25, 45, 35});
    EXPECT_EQ(image.Shown().Pixel(39, 29), 0xFFFF0000u);

    // Repainting from the raster discards everything painted through the surface.
    image.RepaintFromBitmap();
    EXPECT_EQ(image.Shown().Pixel(6, 6), 0xFF0000FFu);
}

TEST(DevicePixels, SizesAndCoveringRectangles) {
    EXPECT_EQ(DevicePixelSize({1920, 1080}, 2.0), QSize(3840, 2160));
    EXPECT_EQ(DevicePixelSize({1024, 768}, 1.5), QSize(1536, 1152));
    // Fractional products are rounded: 1023 x 1.25 = 1278.75 gives 1279, and 767 x 1.25 = 958.75
    // gives 959.
    EXPECT_EQ(DevicePixelSize({1023, 767}, 1.25), QSize(1279, 959));
    struct Case {
        Rect r;
        double factor;
        Rect covering;
    };
    // Left and top round down and right and bottom round up, so the result covers the scaled area.
    // For example, {10, 21, 31, 40} x 0.5 gives 10.5 -> 10 and 15.5 -> 16. The last case requires
    // that 1536 / 1.5 comes out as exactly 1024 despite the inexact factor, with no extra pixel
    // added.
    const Case cases[] = {
        {{10, 20, 30, 40}, 2.0, {20, 40, 60, 80}}, {{10, 21, 31, 40}, 0.5, {5, 10, 16, 20}},
        {{3, 3, 6, 6}, 1.0 / 3, {1, 1, 2, 2}},     {{1, 1, 2, 2}, 1.5, {1, 1, 3, 3}},
        {{2, 2, 3, 3}, 1.0 / 1.5, {1, 1, 2, 2}},   {{0, 0, 1536, 1152}, 1.0 / 1.5, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoveringRect(c.r, c.factor), c.covering) << c.r.Left << "," << c.r.Top << " x" << c.factor;
    }
}

// On a doubled screen the raster has twice the window's pixels each way and reaches
// the screen one to one: a one-pixel checkerboard stays one.
TEST_F(DisplayImageTest, ARasterInDevicePixelsIsShownOneToOne) {
    for (const qreal ratio : {2.0, 3.0}) {
        // For example, the 40x30 widget needs an 80x60 raster at ratio 2.
        const QSize pixels = DevicePixelSize(image.size(), ratio);
        image.SetPixelRatio(ratio);
        image.SetRasterSize(pixels.width(), pixels.height());
        Raster32& raster = image.Bitmap();
        for (int32_t y = 0; y < raster.Height(); ++y) {
            for (int32_t x = 0; x < raster.Width(); ++x) {
                raster.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
        image.Changed();
        // The red fill marks every device pixel that the render does not paint as wrong.
        QImage screen(pixels, QImage::Format_RGB32);
        screen.setDevicePixelRatio(ratio);
        screen.fill(Qt::red);
        image.render(&screen);
        int32_t wrong = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                // Alpha is masked off. Any scaling, smoothing or offset between raster and screen
                // would break the one-pixel checkerboard and be counted here.
                wrong += (screen.pixel(x, y) & 0xFFFFFFu) != ((x + y) % 2 ? 0xFFFFFFu : 0u);
            }
        }
        EXPECT_EQ(wrong, 0) << "at ratio " << ratio;
    }
}

} // namespace
} // namespace tessaviro
