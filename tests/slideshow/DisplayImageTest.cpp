#include "slideshow/DisplayImage.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

class DisplayImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "display_image_test";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
        }
    }
    void SetUp() override {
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
    EXPECT_EQ(image.Shown().Pixel(5, 5), 0xFF000000u) << "still black while updating";
    image.EndUpdate();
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
    EXPECT_EQ(image.Shown().Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(image.Shown().Pixel(24, 14), 0xFFFF0000u);
    EXPECT_EQ(image.Shown().Pixel(25, 14), 0xFF0000FFu);
    EXPECT_EQ(image.Bitmap().Pixel(5, 5), 0xFF0000FFu) << "the raster keeps the slide";

    Raster32 snapshot(40, 30);
    surface.ReadInto({0, 0, 40, 30}, snapshot);
    EXPECT_EQ(snapshot.Pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(snapshot.Pixel(30, 20), 0xFF0000FFu);

    // An empty rectangle paints nothing; a rectangle past the edge is clipped.
    surface.CopyFrom(red, {0, 0, 0, 0}, {0, 0, 0, 0});
    surface.CopyFrom(red, {0, 0, 10, 10}, {35, 25, 45, 35});
    EXPECT_EQ(image.Shown().Pixel(39, 29), 0xFFFF0000u);

    image.RepaintFromBitmap();
    EXPECT_EQ(image.Shown().Pixel(6, 6), 0xFF0000FFu);
}

} // namespace
} // namespace tessaviro
