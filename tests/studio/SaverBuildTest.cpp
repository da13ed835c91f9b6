/*
 * Tests the saver build. MakeBitmapFromPicture scales a picture to cover a target size, crops it
 * about the centre and returns BMP bytes. BuildSaver must write byte for byte what BuildPackage
 * makes from the manifest read back through pkg with the project's files. It fills in a missing
 * banner and preview from the first picture slide. A cancelled or failed build leaves nothing new
 * behind. SaverBuildJob puts a player in front of the package and marks the result executable.
 * ProjectFileSource holds only sideways photos in memory.
 */
#include "core/SaverBuild.h"

#include "core/PhotoInfo.h"
#include "core/ProjectEdits.h"
#include "support/PhotoFixtures.h"
#include "support/ProjectFixtures.h"

#include <QDir>
#include <QFileInfo>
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
    // Covering 30 by 30 scales the height 10 up to 30 and the width 60 up to 180, then keeps
    // columns 75 to 104. Those come from source columns 25 to 34, all green, so even a pixel near
    // the top edge is green.
    Result<std::vector<uint8_t>> bitmap = MakeBitmapFromPicture(dir.filePath("wide.png"), 30, 30);
    ASSERT_TRUE(bitmap) << bitmap.error().Text();
    ASSERT_GE(bitmap->size(), 2u);
    // A BMP file starts with the two bytes "BM".
    EXPECT_EQ((*bitmap)[0], 'B');
    EXPECT_EQ((*bitmap)[1], 'M');
    const QImage image = QImage::fromData(bitmap->data(), int(bitmap->size()), "BMP");
    ASSERT_EQ(image.size(), QSize(30, 30));
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(15, 2), QColor(Qt::green));

    // A missing file and a file whose content is no picture must both fail rather than give an
    // empty bitmap.
    EXPECT_FALSE(MakeBitmapFromPicture(dir.filePath("none.png"), 30, 30));
    ASSERT_TRUE(testing::WriteFile(dir.filePath("broken.jpg"), "not a picture"));
    EXPECT_FALSE(MakeBitmapFromPicture(dir.filePath("broken.jpg"), 30, 30));
}

} // namespace
} // namespace tessaviro::studio

namespace tessaviro::studio {
namespace {

using testing::ReadFile;
using testing::WriteFile;
using testing::WritePicture;

// Copies the bytes so that a file read from disk can be compared with PackageLayout::bytes.
std::vector<uint8_t> Bytes(const QByteArray& b) {
    return {b.begin(), b.end()};
}

class SaverBuildFixture : public ::testing::Test {
protected:
    // The project has one file of each kind the manifest can name: a video slide, two picture
    // slides, a mask, a melody and a background. The extra block also has values, so the
    // comparisons cover every part of the package.
    void SetUp() override {
        testing::EnsureApplication();
        folder_ = dir_.filePath("project");
        ASSERT_TRUE(WriteFile(folder_ + "/media/clip.mpeg", QByteArray(5000, 'v')));
        ASSERT_TRUE(WritePicture(folder_ + "/media/first.png", 0x204080, 40, 30));
        ASSERT_TRUE(WritePicture(folder_ + "/media/second.bmp", 0x804020, 20, 20));
        ASSERT_TRUE(WritePicture(folder_ + "/media/mask.png", 0xffffff, 20, 20));
        ASSERT_TRUE(WritePicture(folder_ + "/media/sky.jpg", 0x3366cc, 16, 16));
        ASSERT_TRUE(WriteFile(folder_ + "/media/song.mid", "MThd"));
        manifest_.slides = {NewSlide("media/clip.mpeg"), NewSlide("media/first.png"),
                            NewSlide("media/second.bmp")};
        manifest_.slides[1].record.Caption = "Hello";
        manifest_.masks.push_back({"media/mask.png", false, {}, {}, {}, {}});
        manifest_.masks[0].record.MaskType = 1;
        manifest_.melodies.push_back({"media/song.mid", false, {}, {}, {}, {}});
        manifest_.melodies[0].record.Ext = ".mid";
        manifest_.background = "media/sky.jpg";
        manifest_.header.BackgroundExt = ".jpg";
        manifest_.extra.Title = "Build test";
        manifest_.extra.Effect = {1, 2, 3};
    }

    // What `tessaviro-pkg build --bare` writes for the same manifest: its manifest text
    // read back with the files beside it.
    std::vector<uint8_t> ToolPackage(const Manifest& m) {
        // EXPECT is used rather than ASSERT because this helper returns a value, and ASSERT can
        // only be used in functions that return void.
        Result<PackageContent> content = pkg::ReadManifest(pkg::WriteManifest(m), pkg::FilesBeside(folder_));
        EXPECT_TRUE(content) << content.error().Text();
        Result<PackageLayout> layout = BuildPackage(*content);
        EXPECT_TRUE(layout);
        return layout->bytes;
    }

    QTemporaryDir dir_;
    QString folder_;
    Manifest manifest_;
};

TEST_F(SaverBuildFixture, ThePackageIsTheOneTheToolBuildsForTheSameManifest) {
    // The banner and preview are given at their exact sizes, so the build must use them as they
    // are.
    ASSERT_TRUE(WritePicture(folder_ + "/banner.bmp", 0x00ff00, kBannerWidth, kBannerHeight));
    ASSERT_TRUE(WritePicture(folder_ + "/preview.bmp", 0x0000ff, kPreviewWidth, kPreviewHeight));
    manifest_.banner = "banner.bmp";
    manifest_.preview = "preview.bmp";
    const QString out = dir_.filePath("out.pkg");
    std::vector<QString> items;
    ASSERT_TRUE(
        BuildSaver(manifest_, folder_, {out, true, {}}, [&](int done, int total, const QString& item) {
            EXPECT_EQ(done, int(items.size()) + 1);
            EXPECT_EQ(total, 8);
            items.push_back(item);
        }));
    EXPECT_EQ(items.size(), 8u);
    EXPECT_EQ(Bytes(ReadFile(out)), ToolPackage(manifest_));
}

TEST_F(SaverBuildFixture, WithoutBannerOrPreviewTheyAreMadeFromTheFirstPictureSlide) {
    const QString out = dir_.filePath("out.pkg");
    ASSERT_TRUE(BuildSaver(manifest_, folder_, {out, true, {}}));
    // The expected package is the manifest's own content with only the banner and preview
    // replaced. Both come from first.png, because the first slide is a video.
    Result<PackageContent> expected = pkg::LoadManifest(manifest_, pkg::FilesBeside(folder_));
    ASSERT_TRUE(expected);
    Result<std::vector<uint8_t>> banner =
        MakeBitmapFromPicture(folder_ + "/media/first.png", kBannerWidth, kBannerHeight);
    Result<std::vector<uint8_t>> preview =
        MakeBitmapFromPicture(folder_ + "/media/first.png", kPreviewWidth, kPreviewHeight);
    ASSERT_TRUE(banner && preview);
    expected->banner = *banner;
    expected->preview = *preview;
    Result<PackageLayout> layout = BuildPackage(*expected);
    ASSERT_TRUE(layout);
    EXPECT_EQ(Bytes(ReadFile(out)), layout->bytes);
}

TEST_F(SaverBuildFixture, ACancelledOrFailedBuildLeavesNoOutputAndAnEarlierOneAsItWas) {
    const QString out = dir_.filePath("saver.scr");
    std::atomic<bool> cancel = false;
    Status cancelled = BuildSaver(
        manifest_, folder_, {out, true, {}}, [&](int, int, const QString&) { cancel = true; }, &cancel);
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(QFileInfo::exists(out));
    // dir_ holds only the project folder, so any temporary or partial file would show up in this
    // listing.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty()); // no partial file beside it either

    ASSERT_TRUE(WriteFile(out, "earlier saver"));
    // Taking away a file the manifest names makes the build fail. The error must name that file,
    // and the saver already in place must not be touched.
    ASSERT_TRUE(QFile::remove(folder_ + "/media/song.mid"));
    Status failed = BuildSaver(manifest_, folder_, {out, true, {}});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().Text().find("song.mid"), std::string::npos) << failed.error().Text();
    EXPECT_EQ(ReadFile(out), "earlier saver");
}

TEST_F(SaverBuildFixture, TheJobBuildsTheSaverAfterThePlayerOnAWorker) {
    const QByteArray player = "#!/bin/sh\nexit 0\n";
    ASSERT_TRUE(WriteFile(dir_.filePath("player"), player));
    const QString out = dir_.filePath("saver.scr");
    // Unlike the other builds, this one gets a player file to put in front of the package.
    SaverBuildJob job(manifest_, folder_, {out, false, dir_.filePath("player")});
    int last = 0;
    QObject::connect(&job, &SaverBuildJob::progress, [&](int done, int, const QString&) { last = done; });
    bool ok = false;
    QObject::connect(&job, &SaverBuildJob::finished, [&](bool success, const QString&) { ok = success; });
    job.Start();
    // The job runs on a worker, so the test waits for the finished signal before reading any
    // results.
    testing::WaitFor(&job, &SaverBuildJob::finished);
    EXPECT_TRUE(ok) << job.Outcome().error().Text();
    // The fixture's manifest names six files, so the last report is six.
    EXPECT_EQ(last, 6);
    const QByteArray saver = ReadFile(out);
    EXPECT_TRUE(saver.startsWith(player));
    EXPECT_TRUE(QFileInfo(out).isExecutable());
    Manifest withPictures = manifest_;
    // The saver must be longer than the player plus the package the tool builds from the unchanged
    // manifest.
    EXPECT_GT(saver.size(), player.size() + qsizetype(ToolPackage(withPictures).size()));
}

} // namespace
} // namespace tessaviro::studio

namespace tessaviro::studio {
namespace {

// A build streams the project's files from disk; a photo taken on its side is the one
// file held in memory, turned upright, and the saver holds it so.
TEST_F(SaverBuildFixture, OnlyPhotosTakenOnTheirSideAreHeldInMemory) {
    // Both photos show the same four quarters. The sideways one is stored turned and tagged with
    // orientation 6, so only its tag makes it look upright.
    const QImage quarters = testing::QuarterImage(64, 48);
    ASSERT_TRUE(WriteFile(folder_ + "/media/upright.jpg", testing::WithExif(testing::Jpeg(quarters), {1})));
    ASSERT_TRUE(WriteFile(folder_ + "/media/sideways.jpg",
                          testing::WithExif(testing::Jpeg(testing::StoredForOrientation(quarters, 6)), {6})));
    const struct {
        const char* file;
        bool inMemory;
    } cases[] = {
        {"media/clip.mpeg", false},
        {"media/first.png", false},
        {"media/upright.jpg", false},
        {"media/sideways.jpg", true},
    };
    const pkg::ManifestFileSource source = ProjectFileSource(folder_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A source result that holds a byte vector means the file is held in memory; any other
        // alternative means it is read from disk.
        Result<pkg::ManifestFile> taken = source(c.file);
        ASSERT_TRUE(taken) << taken.error().Text();
        EXPECT_EQ(std::holds_alternative<std::vector<uint8_t>>(*taken), c.inMemory);
    }

    manifest_.slides.push_back(NewSlide("media/sideways.jpg"));
    const QString out = dir_.filePath("out.pkg");
    ASSERT_TRUE(BuildSaver(manifest_, folder_, {out, true, {}}));
    // The saver must contain the file turned upright, as PackedFileBytes gives it, and must not
    // contain the stored sideways bytes.
    Result<std::vector<uint8_t>> upright = PackedFileBytes(folder_ + "/media/sideways.jpg");
    ASSERT_TRUE(upright);
    const QByteArray saver = ReadFile(out);
    EXPECT_TRUE(saver.contains(
        QByteArray(reinterpret_cast<const char*>(upright->data()), qsizetype(upright->size()))));
    EXPECT_FALSE(saver.contains(ReadFile(folder_ + "/media/sideways.jpg")));
}

} // namespace
} // namespace tessaviro::studio
