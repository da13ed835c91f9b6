/*
 * Checks that a package slide becomes the wallpaper bitmap: a BMP slide is copied, a PNG slide is
 * converted, and either way the result lands as one fixed file in the data folder. The fixture
 * writes a four-slide package to disk and reads it back. Each write goes through a tmp folder that
 * must end up empty. A failed write must leave the previous wallpaper in place and name the item
 * that failed.
 */
#include "slideshow/Wallpaper.h"

#include "package/PackageWriter.h"
#include "support/SlideshowFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using namespace slideshowtest;

// A 12x9 picture of one colour, encoded as the bytes of a file in the given format.
std::vector<uint8_t> Picture(QColor color, const char* format) {
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(color);
    return Encoded(image, format, -1);
}

// A package slide of the given bytes whose record carries the extension. Slide 2 below fails
// although its bytes are PNG, so the extension decides the picture type.
PackageItem Item(std::vector<uint8_t> data, const char* ext) {
    PackageItem item;
    item.data = std::move(data);
    item.record.Ext = ext;
    return item;
}

class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        PackageContent c;
        c.slides.push_back(Item(Picture(Qt::red, "BMP"), ".BMP"));
        c.slides.push_back(Item(Picture(QColor(0, 128, 255), "PNG"), ".png"));
        // Slide 2 holds PNG bytes under an unknown extension and slide 3 has an extension with
        // path separators; both must fail.
        c.slides.push_back(Item(Picture(Qt::green, "PNG"), ".xyz"));
        c.slides.push_back(Item(Picture(Qt::green, "BMP"), "/../a"));
        // The package is written to disk and read back, so the tests use the slides as ReadPackage
        // returns them.
        const std::string path = dir.filePath("w.scr").toStdString();
        ASSERT_TRUE(WritePackage(c, path).ok());
        auto read = ReadPackage(path);
        ASSERT_TRUE(read.ok());
        package = std::move(read.value());
        QDir().mkpath(dir.filePath("tmp"));
        QDir().mkpath(dir.filePath("data"));
    }
    // Writes slide index as the wallpaper, extracting through tmp/ into the data folder.
    Result<std::string> Write(int32_t index) {
        return WriteWallpaperBitmap(package, index, dir.filePath("tmp/").toStdString(),
                                    dir.filePath("data").toStdString());
    }
    QStringList TempFiles() const { return QDir(dir.filePath("tmp")).entryList(QDir::Files); }

    QTemporaryDir dir;
    Package package;
};

TEST_F(WallpaperTest, BitmapsAreCopiedOtherPicturesConverted) {
    const QString target = dir.filePath("data/Screen Saver Wallpaper.bmp");
    for (int32_t index : {0, 1}) {
        auto written = Write(index);
        ASSERT_TRUE(written.ok()) << written.error().Text();
        EXPECT_EQ(QString::fromStdString(*written), target);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(2) == "BM") << index;
        const QImage image(target, "BMP");
        ASSERT_EQ(image.size(), QSize(12, 9));
        // The mask drops the alpha byte. Slide 0 is red, and slide 1 is QColor(0, 128, 255), which
        // reads as 0x0080FF.
        EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFFu, index == 0 ? 0xFF0000u : 0x0080FFu);
        EXPECT_TRUE(TempFiles().isEmpty()) << "the extracted file is deleted";
    }
}

TEST_F(WallpaperTest, FailuresLeaveTheOldWallpaperAndNoTemporaryFile) {
    // A red wallpaper is written first so that each failure can be shown to leave it in place.
    ASSERT_TRUE(Write(0).ok());
    // An unknown picture type, an extension unusable in a file name, no such slide.
    const std::pair<int32_t, std::string> failures[] = {
        {2, "slide 2"}, {3, "slide 3"}, {4, "wallpaper"}, {-1, "wallpaper"}};
    for (const auto& [index, item] : failures) {
        const auto written = Write(index);
        ASSERT_FALSE(written.ok()) << index;
        EXPECT_EQ(written.error().item, item) << written.error().Text();
        EXPECT_TRUE(TempFiles().isEmpty()) << index;
    }
    EXPECT_EQ(QImage(dir.filePath("data/Screen Saver Wallpaper.bmp"), "BMP").pixel(1, 1) & 0xFFFFFFu,
              0xFF0000u);
    // tmp and data are folders, so a listing of files alone shows that nothing was written beside
    // the package.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"w.scr"}) << "nothing written beside";
}

} // namespace
} // namespace tessaviro
