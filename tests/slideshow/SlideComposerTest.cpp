/*
 * Checks that SlideComposer turns package slides into finished slides: pictures placed by sizing
 * mode and mask, Flash and video items handed over as files, desktop starts, and skipped items
 * with named errors. Each fixture test fills a PackageContent, and Open writes it to a package
 * file, reads it back and builds a composer for SW x SH with a fixed grey desktop picture and a
 * painted background. Tests then call LoadImage, LoadMask or the free helpers and check the slide
 * kind, chosen pixels, cache entries, the Extractions and Decodes counters, and that no extracted
 * file is left behind.
 */
#include "slideshow/SlideComposer.h"

#include "base/Random.h"
#include "draw/Gradient.h"
#include "draw/Placement.h"
#include "draw/decode/Decode.h"
#include "package/PackageWriter.h"
#include "platform/XdgDirs.h"
#include "slideshow/SlideDecoder.h"
#include "slideshow/SlidePlacement.h"
#include "support/SlideshowFixtures.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using namespace slideshowtest;

// A single colour makes only the placed rectangle visible, so checks do not depend on how the
// picture was resampled.
QImage SolidImage(int w, int h, QRgb color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Pixels that tell their coordinates, so a crop that is off by one shows.
QImage CodedImage(int w, int h) {
    // RGB32 gives every pixel full alpha, so the expected value can be read back with
    // QImage::pixel.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red and green hold the low bytes of x and y, and blue packs their high bits; for
            // example (300, 5) gives red 44, green 5 and blue (1 << 4) | 0 = 16, so every column
            // of a 301-wide image stays distinct.
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)));
        }
    }
    return image;
}

// Why a slide was skipped, for the test's own failure messages.
std::string Why(const ComposedSlide& slide) {
    // Gives an empty string for a successful outcome, so it can be streamed after any assertion.
    return slide.Outcome.ok() ? std::string() : slide.Outcome.error().Text();
}

// Sizing mode -1 is the default when a test does not care about placement; the data is marked
// compressed, and the extension keeps its leading dot as the composer expects.
PackageItem Slide(std::vector<uint8_t> data, const std::string& ext, int32_t mode = -1) {
    PackageItem item;
    item.record.Ext = ext;
    item.record.SizingMode = mode;
    item.data = std::move(data);
    item.compressed = true;
    return item;
}

// Mask type 1 with PNG data, which the MaskExtension call in MaskStopsWithItsSlide matches.
PackageMask Mask(const QImage& image) {
    PackageMask mask;
    mask.record.MaskType = 1;
    mask.data = Encoded(image, "png");
    return mask;
}

class SlideComposerTest : public testing::Test {
protected:
    // Runs once for the whole suite, before any test builds or encodes images.
    static void SetUpTestSuite() { slideshowtest::EnsureApplication(); }

    void SetUp() override {
        // Every later path depends on this directory, so the test stops here if it could not be
        // made.
        ASSERT_TRUE(dir_.isValid());
        // Extracted files go to the private directory under the runtime directory.
        setenv("XDG_RUNTIME_DIR", dir_.path().toUtf8().constData(), 1);
        // Start and end colours are equal, so the gradient paints one flat colour, and Backdrop is
        // what every uncovered pixel shows.
        content.header.StartColor = 0x00302010;
        content.header.EndColor = 0x00302010; // a uniform background is easy to check
        content.header.BackgroundStyle = 1;
    }

    // Writes and reads the package; the composer is made for SW x SH.
    SlideComposer& Open() {
        // EXPECT is used instead of ASSERT because gtest allows ASSERT only in functions that
        // return void, and this one returns a reference.
        const std::string path = dir_.filePath("saver.bin").toStdString();
        Status written = WritePackage(content, path);
        EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().Text());
        auto read = ReadPackage(path);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().Text());
        package_ = std::move(read.value());
        // package_ must be assigned before this line because the composer is built on it; each
        // call builds a new composer, so its cache and counters start from zero.
        composer_ = std::make_unique<SlideComposer>(package_, SW, SH, random_);
        composer_->DesktopPicture = [] {
            QImage grey(SW, SH, QImage::Format_RGB32);
            grey.fill(0xFF777777u);
            return grey;
        };
        // The background has to be painted before LoadImage, because composed slides start as a
        // copy of BackgroundRaster.
        composer_->Background.Paint(package_.header, SW, SH);
        return *composer_;
    }

    std::string TempPath(const std::string& name) {
        auto dir = TempDir();
        // Joins by plain concatenation and gives an empty path when TempDir fails.
        return dir.ok() ? *dir + name : std::string();
    }

    // The pixel expected wherever neither a picture nor a mask lets anything through.
    static constexpr uint32_t Backdrop = 0xFF102030u;
    PackageContent content;
    Package package_;
    RandomSource random_;
    std::unique_ptr<SlideComposer> composer_;

private:
    QTemporaryDir dir_;
};

TEST_F(SlideComposerTest, StretchedPictureCoversTheSlideAndTheFileIsRemoved) {
    // Mode 1 scales the 64 x 48 picture to the full slide, so both opposite corners must be red.
    content.slides.push_back(Slide(Encoded(SolidImage(64, 48, qRgb(255, 0, 0)), "png"), ".png", 1));
    SlideComposer& composer = Open();
    const ComposedSlide slide = composer.LoadImage(0, false);
    ASSERT_EQ(slide.Kind, SlideKind::Picture) << Why(slide);
    EXPECT_EQ(slide.Slide.Width(), SW);
    EXPECT_EQ(slide.Slide.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(slide.Slide.Pixel(SW - 1, SH - 1), 0xFFFF0000u);
    // The picture is extracted to SSIMG.png for decoding, and that file must be gone once the
    // slide is composed.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TempPath("SSIMG.png"))));
}

TEST_F(SlideComposerTest, SecondShowingNeitherExtractsNorDecodesAndKeepsTheMask) {
    // A mask whose left half is white: only that half shows the picture.
    QImage mask = SolidImage(20, 20, qRgb(0, 0, 0));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) {
            mask.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    content.masks.push_back(Mask(mask));
    // The upper-case extension must still be read as a picture.
    PackageItem item = Slide(Encoded(SolidImage(64, 48, qRgb(0, 255, 0)), "png"), ".PNG", 1);
    item.record.MaskIndex = 0;
    content.slides.push_back(item);
    SlideComposer& composer = Open();
    // The counters stay at 1 on the second pass, which shows the cached decoded picture and its
    // mask are reused instead of read again.
    for (int showing = 1; showing <= 2; ++showing) {
        const ComposedSlide slide = composer.LoadImage(0, false);
        ASSERT_EQ(slide.Kind, SlideKind::Picture) << Why(slide);
        EXPECT_EQ(composer.Extractions, 1);
        EXPECT_EQ(composer.Decodes, 1);
        // (10, 75) lies in the white left half of the scaled mask and (190, 75) in the black right
        // half.
        EXPECT_EQ(slide.Slide.Pixel(10, 75), 0xFF00FF00u) << showing;
        EXPECT_EQ(slide.Slide.Pixel(190, 75), Backdrop) << showing;
    }
}

TEST_F(SlideComposerTest, CachedPictureLandsInTheSameRectangleAsTheFullOne) {
    // Pictures larger than the slide, in every sizing mode: the slide composed from the
    // reduced cache entry equals the one composed from the full picture (a solid
    // picture shows only the rectangle, not the resampling).
    const QImage big = SolidImage(900, 500, qRgb(0, 0, 255));
    for (int32_t mode : {0, 1, 2, 3}) {
        // Slide i gets mode i, so LoadImage(mode) below loads the slide with that sizing mode.
        content.slides.push_back(Slide(Encoded(big, "jpg"), ".jpg", mode));
    }
    SlideComposer& composer = Open();
    // The full-size reference picture is decoded straight from the stored bytes, without going
    // through the composer.
    const Result<DecodedPicture> full =
        DecodePicture(QByteArray(reinterpret_cast<const char*>(content.slides[0].data.data()),
                                 static_cast<qsizetype>(content.slides[0].data.size())),
                      "jpg");
    ASSERT_TRUE(full.ok());
    for (int32_t mode : {0, 1, 2, 3}) {
        // Seeding the same value before LoadImage and before PlacementRect gives both the same
        // random draws, so any mode that places at random lands in the same spot twice.
        random_.Seed(5);
        const ComposedSlide slide = composer.LoadImage(mode, false);
        ASSERT_EQ(slide.Kind, SlideKind::Picture) << Why(slide);
        const MemImage& entry = composer.Cache[static_cast<size_t>(mode)];
        EXPECT_EQ(entry.FullWidth, 900);
        // The cached picture is reduced to at most one slide's worth of pixels, while FullWidth
        // keeps the original width so placement can still use full-size numbers.
        EXPECT_LE(int64_t{entry.Picture.Width()} * entry.Picture.Height(), int64_t{SW} * SH) << mode;

        random_.Seed(5);
        Raster32 expected = composer.Background.BackgroundRaster;
        Raster32 picture = full->Picture.ToRaster();
        // A null mask draws the whole picture, which gives the expected slide composed from the
        // full picture.
        DrawRasterMasked(picture, expected, PlacementRect(mode, SW, SH, 900, 500, random_), nullptr);
        for (int32_t y = 0; y < SH; ++y) {
            for (int32_t x = 0; x < SW; ++x) {
                const uint32_t a = slide.Slide.Pixel(x, y);
                const uint32_t b = expected.Pixel(x, y);
                // JPEG colours differ slightly between scales; the rectangle may not.
                ASSERT_EQ(a == Backdrop, b == Backdrop) << "mode " << mode << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(SlideComposerTest, CentredPictureKeepsExactlyTheVisibleCrop) {
    const QImage coded = CodedImage(301, 160);
    // Mode 2 with a picture larger than the slide keeps only the part that falls inside it.
    content.slides.push_back(Slide(Encoded(coded, "png"), ".png", 2));
    SlideComposer& composer = Open();
    const ComposedSlide slide = composer.LoadImage(0, false);
    ASSERT_EQ(slide.Kind, SlideKind::Picture) << Why(slide);
    const MemImage& entry = composer.Cache[0];
    // A cropped entry is exactly slide-sized, so nothing outside the visible area is kept.
    EXPECT_TRUE(entry.Cropped);
    EXPECT_EQ(entry.Picture.Width(), SW);
    EXPECT_EQ(entry.Picture.Height(), SH);
    // R = (-50, -5, 251, 155): slide pixel (x, y) is picture pixel (x + 50, y + 5).
    for (const Point p : {Point{0, 0}, Point{199, 149}, Point{77, 33}}) {
        // The checked points are both corners and one interior point, each shifted by the crop
        // offset.
        EXPECT_EQ(slide.Slide.Pixel(p.X, p.Y), 0xFF000000u | coded.pixel(p.X + 50, p.Y + 5))
            << p.X << "," << p.Y;
    }
}

TEST_F(SlideComposerTest, UnknownAndDamagedPicturesAreSkipped) {
    // An unknown extension is skipped before any decoding is tried.
    content.slides.push_back(Slide(Encoded(SolidImage(8, 8, qRgb(1, 2, 3)), "png"), ".xyz"));
    std::vector<uint8_t> damaged = Encoded(SolidImage(8, 8, qRgb(1, 2, 3)), "png");
    // Cutting the PNG to 20 bytes leaves a header with no usable image data.
    damaged.resize(20);
    content.slides.push_back(Slide(damaged, ".png"));
    SlideComposer& composer = Open();
    // Index 2 is beyond the two slides and -1 is negative; both are skipped with the same error
    // form as the bad files.
    for (int32_t index : {0, 1, 2, -1}) {
        const ComposedSlide slide = composer.LoadImage(index, false);
        EXPECT_EQ(slide.Kind, SlideKind::Skipped) << index;
        ASSERT_FALSE(slide.Outcome.ok()) << index;
        EXPECT_EQ(slide.Outcome.error().item, "slide " + std::to_string(index));
        EXPECT_FALSE(slide.Outcome.error().message.empty());
    }
    // A failed decode leaves no cache entry, and the extracted file is removed even when decoding
    // fails.
    EXPECT_FALSE(composer.Cache[1].Loaded);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TempPath("SSIMG.png"))));
    // A failed decode is tried again at the next showing.
    const int32_t decodes = composer.Decodes;
    (void)composer.LoadImage(1, false);
    EXPECT_EQ(composer.Decodes, decodes + 1);
}

TEST_F(SlideComposerTest, FlashVideoAndDesktopStart) {
    // The bytes only need to exist, since these kinds are handed over as files and are never
    // decoded.
    content.slides.push_back(Slide({'F', 'W', 'S'}, ".swf"));
    content.slides.push_back(Slide({'R', 'I', 'F', 'F'}, ".Avi"));
    content.slides.push_back(Slide(Encoded(SolidImage(8, 8, qRgb(9, 9, 9)), "png"), ".png"));
    SlideComposer& composer = Open();

    const ComposedSlide flash = composer.LoadImage(0, false);
    EXPECT_EQ(flash.Kind, SlideKind::Flash);
    // The media file has to stay on disk because a player still needs it after LoadImage returns.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(flash.MediaFile)));

    const ComposedSlide video = composer.LoadImage(1, false);
    EXPECT_EQ(video.Kind, SlideKind::Video);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(video.MediaFile)));

    // With desktopStart true, slide 2 shows the desktop picture instead of its own PNG.
    const ComposedSlide desktop = composer.LoadImage(2, true);
    EXPECT_EQ(desktop.Kind, SlideKind::Desktop);
    EXPECT_TRUE(desktop.DesktopCaptured);
    EXPECT_EQ(desktop.Slide.Pixel(5, 5), 0xFF777777u);
    // Where the screen cannot be read (Wayland), the background stands for the desktop.
    composer.DesktopPicture = [] { return QImage(); };
    const ComposedSlide unreadable = composer.LoadImage(2, true);
    EXPECT_EQ(unreadable.Kind, SlideKind::Desktop);
    EXPECT_TRUE(unreadable.DesktopCaptured);
    EXPECT_EQ(unreadable.Slide.Pixel(5, 5), Backdrop);
    EXPECT_EQ(unreadable.Slide.Pixel(SW - 1, SH - 1), Backdrop);
    // Neither desktop load decoded, cached or extracted slide 2's picture.
    EXPECT_EQ(composer.Decodes, 0);
    EXPECT_FALSE(composer.Cache[2].Loaded);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TempPath("SSIMG.png"))));
}

TEST_F(SlideComposerTest, NewBackgroundPerSlideDrawsColoursBlueGreenRedThenStyle) {
    content.header.NewBackgroundPerSlide = true;
    content.header.RandomColors = true;
    content.header.RandomStyle = true;
    content.slides.push_back(Slide(Encoded(SolidImage(8, 8, qRgb(9, 9, 9)), "png"), ".png", 2));
    SlideComposer& composer = Open();
    // Draws the same values the composer will draw after the same seed: six below 256 for the two
    // colours, then one below 8 for the style.
    random_.Seed(42);
    uint32_t draws[7];
    for (int i = 0; i < 7; ++i) {
        draws[i] = static_cast<uint32_t>(random_.Below(i < 6 ? 256 : 8));
    }
    random_.Seed(42);
    const ComposedSlide slide = composer.LoadImage(0, false);
    ASSERT_EQ(slide.Kind, SlideKind::Picture) << Why(slide);
    ASSERT_TRUE(composer.Background.Look.has_value());
    const BackgroundLook look = *composer.Background.Look;
    // The first three draws fill StartColor from its high byte down and the next three fill
    // EndColor; the seventh draw plus 1 gives a style from 1 to 8.
    EXPECT_EQ(look.StartColor, draws[0] << 16 | draws[1] << 8 | draws[2]);
    EXPECT_EQ(look.EndColor, draws[3] << 16 | draws[4] << 8 | draws[5]);
    EXPECT_EQ(look.Style, static_cast<int32_t>(draws[6]) + 1);
    // The random look is kept in Background.Look, and the header read from the package is left
    // unchanged.
    EXPECT_EQ(package_.header.StartColor, 0x00302010u) << "the package keeps what the author stored";
    // The 8 x 8 picture in mode 2 leaves the corner uncovered, so the corner shows the newly
    // painted background.
    EXPECT_EQ(slide.Slide.Pixel(0, 0), composer.Background.BackgroundRaster.Pixel(0, 0));
}

TEST_F(SlideComposerTest, MissingMaskHidesThePicture) {
    PackageItem item = Slide(Encoded(SolidImage(8, 8, qRgb(255, 255, 255)), "png"), ".png", 1);
    // The mask table is empty, so index 3 names no mask.
    item.record.MaskIndex = 3; // beyond the mask table
    content.slides.push_back(item);
    SlideComposer& composer = Open();
    const ComposedSlide slide = composer.LoadImage(0, false);
    ASSERT_EQ(slide.Kind, SlideKind::Picture) << Why(slide);
    // The picture is white and stretched over the whole slide, so the background showing at the
    // centre proves that the missing mask hid all of it.
    EXPECT_EQ(slide.Slide.Pixel(100, 75), Backdrop);
}

TEST_F(SlideComposerTest, MasksAreReducedAndFailuresNameTheMask) {
    content.masks.push_back(Mask(SolidImage(40, 30, qRgb(255, 255, 255))));
    PackageMask damaged = Mask(SolidImage(8, 8, qRgb(255, 255, 255)));
    damaged.data.resize(20);
    content.masks.push_back(damaged);
    SlideComposer& composer = Open();

    // The 40 x 30 mask is reduced to the requested 20 x 15.
    const Result<Raster32> mask = composer.LoadMask(0, 20, 15);
    ASSERT_TRUE(mask.ok()) << mask.error().Text();
    EXPECT_EQ(mask->Width(), 20);
    EXPECT_EQ(mask->Height(), 15);
    // Only the low byte is checked, which is the part a white mask has at full value.
    EXPECT_EQ(mask->Pixel(10, 7) & 0xFFu, 0xFFu);
    // Index 1 is the truncated mask, 2 is beyond the table and -1 is negative; each error names
    // the index it was asked for.
    for (int32_t index : {1, 2, -1}) {
        const Result<Raster32> failed = composer.LoadMask(index);
        ASSERT_FALSE(failed.ok()) << index;
        EXPECT_EQ(failed.error().item, "mask " + std::to_string(index));
        EXPECT_FALSE(failed.error().message.empty()) << index;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TempPath("SSMASK.png"))));
}

// A mask decodes within its slide's bounds: a slide no longer wanted, or out of time
// after its picture, does not go on to decode its mask.
TEST_F(SlideComposerTest, MaskStopsWithItsSlide) {
    content.masks.push_back(Mask(SolidImage(40, 30, qRgb(255, 255, 255))));
    Open();
    // The flag is already raised, so the cancelled case sees cancellation before any work starts.
    const std::atomic<bool> raised{true};
    struct Case {
        const char* name;
        DecodeRequest request;
    };
    Case cases[3] = {{"in time", {}}, {"cancelled", {}}, {"no time left", {}}};
    cases[1].request.Cancel = &raised;
    // A zero time limit is spent before the mask can be decoded.
    cases[2].request.MaxTime = std::chrono::milliseconds(0);
    for (const Case& c : cases) {
        const Result<Raster32> mask = DecodeMask(package_, MaskFile(package_, 0),
                                                 MaskExtension(package_.masks[0].MaskType), 0, 0, c.request);
        if (std::string_view(c.name) == "in time") {
            EXPECT_TRUE(mask.ok()) << c.name;
            continue;
        }
        ASSERT_FALSE(mask.ok()) << c.name;
        EXPECT_EQ(mask.error().item, "mask 0") << c.name;
    }
}

TEST_F(SlideComposerTest, BackgroundPictureThatCannotBeReadIsLeftOutAndNamed) {
    // The colours are painted in every case; only a readable picture comes over them.
    struct Case {
        const char* name;
        std::vector<uint8_t> picture;
        bool ok, hasPicture;
    };
    std::vector<uint8_t> damaged = Encoded(SolidImage(8, 8, qRgb(255, 0, 0)), "png");
    damaged.resize(30);
    // The fields after the name say whether preparing succeeds and whether a picture is kept.
    const Case cases[] = {
        {"none", {}, true, false},
        {"readable", Encoded(SolidImage(8, 8, qRgb(255, 0, 0)), "png"), true, true},
        {"damaged", damaged, false, false},
    };
    for (const Case& c : cases) {
        content.header.BackgroundExt = ".png";
        content.header.BackgroundPictureMode = BackgroundCentred;
        content.background = c.picture;
        // Open is called again in each case so the package is rewritten with that case's
        // background bytes.
        Open();
        // A fresh SlideBackground per case keeps no picture from an earlier case.
        SlideBackground background;
        const Status prepared = PrepareBackground(package_, background, SW, SH, random_);
        EXPECT_EQ(prepared.ok(), c.ok) << c.name;
        if (!prepared.ok()) {
            EXPECT_EQ(prepared.error().item, "background") << c.name;
        }
        EXPECT_EQ(background.BackgroundPicture.has_value(), c.hasPicture) << c.name;
        EXPECT_EQ(background.BackgroundRaster.Width(), SW) << c.name;
        // An 8 x 8 centred picture never reaches the corner, so the corner shows the colours in
        // every case.
        EXPECT_EQ(background.BackgroundRaster.Pixel(SW - 1, SH - 1), Backdrop) << c.name;
        // The centre is red only when the picture was read and drawn.
        EXPECT_EQ(background.BackgroundRaster.Pixel(SW / 2, SH / 2) == 0xFFFF0000u, c.hasPicture) << c.name;
    }
}

TEST_F(SlideComposerTest, PreviewPictureIsReadFromThePackage) {
    content.preview = Encoded(SolidImage(32, 24, qRgb(0, 128, 0)), "bmp");
    Open();
    // The preview is read from the package file by path alone, without a composer.
    const Result<Graphic> preview = LoadPreviewImage(package_.sourceName);
    ASSERT_TRUE(preview.ok()) << preview.error().Text();
    EXPECT_EQ(preview->Width(), 32);
    EXPECT_EQ(preview->Pixels.Pixel(3, 3), 0xFF008000u);
    // The preview is extracted to SSIMG.BMP for reading, and that file must be removed afterwards.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TempPath("SSIMG.BMP"))));
}

TEST_F(SlideComposerTest, PreviewFailuresNameThePreview) {
    for (const std::vector<uint8_t>& preview :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'B', 'M', 1, 2}}) {
        content.preview = preview;
        Open();
        const Result<Graphic> read = LoadPreviewImage(package_.sourceName);
        ASSERT_FALSE(read.ok()) << preview.size();
        EXPECT_EQ(read.error().item, "preview");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(TempPath("SSIMG.BMP"))));
    }
    // A path that does not exist fails as well.
    EXPECT_FALSE(LoadPreviewImage(package_.sourceName + ".missing").ok());
}

TEST_F(SlideComposerTest, DesktopThatCannotBeReadIsBlack) {
    Raster32 slide(40, 30);
    slide.Fill(0xFF00FF00u);
    // Filling the raster green first shows that the unreadable desktop overwrites every pixel.
    RasterSurface surface(slide);
    DrawDesktopPicture(surface, QImage());
    EXPECT_EQ(slide.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(slide.Pixel(39, 29), 0xFF000000u);
}

TEST(SlideBackground, ScaledBackgroundPictureMatchesThePlacementHelpers) {
    // Fitted, and centred but too large: repainting (as every slide may) gives what the
    // placement helpers draw, also after the colours changed.
    Graphic picture{Raster32(500, 120), true};
    for (int32_t y = 0; y < 120; ++y) {
        for (int32_t x = 0; x < 500; ++x) {
            // Every seventh column has zero alpha, so the check also covers how transparent pixels
            // are blended onto the gradient.
            picture.Pixels.SetPixel(x, y, Argb(x % 7 == 0 ? 0 : 255, x & 0xFF, y * 2, 90));
        }
    }
    for (int32_t mode : {1, 2}) {
        PackageHeader header;
        header.BackgroundStyle = 2;
        header.BackgroundPictureMode = mode;
        SlideBackground background;
        background.BackgroundPicture = picture;
        // Painting the same SlideBackground again with a new start colour checks that a repaint
        // starts over instead of drawing on top of the last result.
        for (uint32_t start : {0x00102030u, 0x00FFFFFFu}) {
            header.StartColor = start;
            background.Paint(header, 300, 200);
            Raster32 expected(300, 200);
            RasterSurface surface(expected);
            DrawGradient(surface, GradientStyleFor(2), header.StartColor, header.EndColor, {0, 0, 300, 200});
            // The expected raster is built with the gradient and placement helpers directly, and
            // must match Paint pixel for pixel.
            DrawBackgroundPicture(surface, 300, 200, mode, picture);
            EXPECT_EQ(background.BackgroundRaster.Image(), expected.Image()) << "mode " << mode;
        }
    }
}

TEST(IsFlashFile, ExtensionsIgnoreCase) {
    EXPECT_TRUE(IsFlashFile(".swf"));
    EXPECT_TRUE(IsFlashFile(".FlA"));
    // The leading dot is required; the bare word does not match.
    EXPECT_FALSE(IsFlashFile("swf"));
    EXPECT_FALSE(IsFlashFile(".jpg"));
    EXPECT_TRUE(IsVideoFile(".mpeg"));
    EXPECT_TRUE(IsVideoFile(".MPG"));
    // Only the listed video extensions count; .mp4 is not among them.
    EXPECT_FALSE(IsVideoFile(".mp4"));
}

} // namespace
} // namespace tessaviro
