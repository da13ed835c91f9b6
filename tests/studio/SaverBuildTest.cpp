#include "core/SaverBuildPictures.h"
#include "support/ProjectFixtures.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

TEST(SaverBuildTest, ABitmapMadeFromAPictureCoversItsSizeCentred) {
    QTemporaryDir dir;
    // Wide: red, then green in the middle, then blue. Covering a square keeps the middle.
    QImage wide(60, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 10; ++y) {
        for (int x = 20; x < 60; ++x) {
            wide.setPixelColor(x, y, x < 40 ? QColor(Qt::green) : QColor(Qt::blue));
        }
    }
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    Result<std::vector<uint8_t>> bitmap = MakeBitmapFromPicture(dir.filePath("wide.png"), 30, 30);
    ASSERT_TRUE(bitmap) << bitmap.error().Text();
    ASSERT_GE(bitmap->size(), 2u);
    EXPECT_EQ((*bitmap)[0], 'B');
    EXPECT_EQ((*bitmap)[1], 'M');
    const QImage image = QImage::fromData(bitmap->data(), int(bitmap->size()), "BMP");
    ASSERT_EQ(image.size(), QSize(30, 30));
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(15, 2), QColor(Qt::green));

    EXPECT_FALSE(MakeBitmapFromPicture(dir.filePath("none.png"), 30, 30));
    ASSERT_TRUE(testing::WriteFile(dir.filePath("broken.jpg"), "not a picture"));
    EXPECT_FALSE(MakeBitmapFromPicture(dir.filePath("broken.jpg"), 30, 30));
}

} // namespace
} // namespace tessaviro::studio
