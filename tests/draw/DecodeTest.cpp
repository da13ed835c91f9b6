/*
 * Exercises DecodePicture and its helpers over raster formats, GIF and WMF/EMF metafiles, taking
 * the input from memory, from a byte range inside a file or from a path. Test pictures come from
 * testing_support helpers, and the tests then damage, inflate or embed them. Every decode returns
 * a Result<DecodedPicture>: a success is checked for size, full size, pixels and transparency, and
 * a failure for words in its error text. DecodeRequest fields steer a decode through a wanted
 * size, a visible-part callback, scan and time limits and a cancel flag. EMF text needs a
 * QGuiApplication, which is created once on demand and kept for the whole run.
 */
#include "draw/decode/Decode.h"

#include "draw/decode/GifFrame.h"
#include "draw/support/PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using namespace testing_support;

// Opaque red and blue with the alpha in the top byte, as Raster32 pixels hold them.
constexpr uint32_t Red = 0xFFFF0000u;
constexpr uint32_t Blue = 0xFF0000FFu;

// What a failed decode said, for the test's own failure messages.
std::string Why(const Result<DecodedPicture>& result) {
    // Gives an empty string on success, so the result can be streamed into any assertion message.
    return result.ok() ? std::string() : result.error().Text();
}

// True when all four bytes, alpha included, differ by at most tolerance; for example, 0xFFFE0000
// is within 1 of Red.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance) {
            return false;
        }
    }
    return true;
}

// One parameter set: the extension passed to DecodePicture, the Qt writer format that produces the
// bytes, and the per-channel tolerance given to Near.
struct FormatCase {
    const char* extension;
    const char* qtFormat;
    int tolerance; // lossy formats only approximate the colours
};

class EachFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(EachFormat, DecodesASmallPicture) {
    const FormatCase& c = GetParam();
    // The test expects red at (1, 1) and blue at (14, 6) of the 16 x 8 picture.
    const QByteArray bytes = Encode(TwoColourImage(16, 8), c.qtFormat);
    ASSERT_FALSE(bytes.isEmpty());
    const Result<DecodedPicture> result = DecodePicture(bytes, c.extension);
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_EQ(result->Picture.Width(), 16);
    EXPECT_EQ(result->Picture.Height(), 8);
    // Without a wanted size, the full width equals the decoded width.
    EXPECT_EQ(result->FullWidth, 16);
    EXPECT_TRUE(Near(result->Picture.Pixels.Pixel(1, 1), Red, c.tolerance));
    EXPECT_TRUE(Near(result->Picture.Pixels.Pixel(14, 6), Blue, c.tolerance));
    EXPECT_FALSE(result->Picture.Transparent);
}

TEST_P(EachFormat, DamagedFileIsAnErrorNotACrash) {
    const FormatCase& c = GetParam();
    const QByteArray good = Encode(TwoColourImage(16, 8), c.qtFormat);
    // The damaged inputs are empty bytes, plain text, a third of the file followed by 40 0xFF
    // bytes, and only the first 10 bytes.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("garbage that is no picture at all"),
        good.left(good.size() / 3) + QByteArray(40, '\xFF'),
        good.left(10),
    };
    for (const QByteArray& damaged : cases) {
        const Result<DecodedPicture> result = DecodePicture(damaged, c.extension);
        if (result.ok()) {
            // A truncated body may still decode partly; it must keep its declared size.
            EXPECT_EQ(result->Picture.Width(), 16);
        } else {
            // A failure must always carry a non-empty message.
            EXPECT_FALSE(result.error().message.empty());
        }
    }
}

// Extensions vary in letter case, leading dot and alias, which tests the extension table; several
// of them share one writer format.
INSTANTIATE_TEST_SUITE_P(Formats, EachFormat,
                         testing::Values(FormatCase{"png", "png", 0}, FormatCase{".BMP", "bmp", 0},
                                         FormatCase{"dib", "bmp", 0}, FormatCase{"Rle", "bmp", 0},
                                         FormatCase{"ico", "ico", 0}, FormatCase{"jpg", "jpg", 40},
                                         FormatCase{".JPEG", "jpg", 40}, FormatCase{"jpe", "jpg", 40},
                                         FormatCase{"jfif", "jpg", 40}, FormatCase{"tif", "tiff", 0},
                                         FormatCase{"TIFF", "tiff", 0}, FormatCase{"fax", "tiff", 0}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             // A test name may contain no dots, so the name is the extension with
                             // its dots removed; for example, ".BMP" becomes BMP.
                             std::string name;
                             for (const char* p = info.param.extension; *p; ++p) {
                                 if (*p != '.') {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

TEST(Decode, ExtensionTableIgnoresCaseAndDot) {
    EXPECT_EQ(FormatForExtension(".JpG"), PictureFormat::Jpeg);
    EXPECT_EQ(FormatForExtension("jpg"), PictureFormat::Jpeg);
    EXPECT_EQ(FormatForExtension(".wmf"), PictureFormat::Metafile);
    EXPECT_EQ(FormatForExtension(".emf"), PictureFormat::EnhancedMetafile);
    EXPECT_EQ(FormatForExtension(".xyz"), PictureFormat::Unknown);
    EXPECT_EQ(FormatForExtension(""), PictureFormat::Unknown);
    // An unknown extension fails even though the bytes are a valid PNG.
    EXPECT_FALSE(DecodePicture(Encode(TwoColourImage(4, 4), "png"), ".xyz").ok());
}

TEST(Decode, GifGivesItsFirstFrame) {
    const Result<DecodedPicture> result = DecodePicture(TwoFrameGif(), ".GIF");
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_EQ(result->Picture.Pixels.Pixel(0, 0), Red);
}

// Qt's GIF reader expands every code of a frame's data, also past the full frame: a
// frame whose data goes on describing billions of pixels is cut where it is full, and
// gives the same picture as its honest twin, interlaced or not, transparent or not.
TEST(Decode, GifFrameDataIsReadOnlyUntilTheFrameIsFull) {
    for (const bool interlaced : {false, true}) {
        for (const bool transparent : {false, true}) {
            const std::string name = std::string(interlaced ? "interlaced" : "progressive") +
                                     (transparent ? ", transparent" : ", opaque");
            // The third argument makes the endless file's frame data run on far past the full
            // frame; the size check below confirms that it does.
            const QByteArray honest = StripedGif(interlaced, transparent);
            const QByteArray endless = StripedGif(interlaced, transparent, 200'000);
            ASSERT_GT(endless.size(), 250'000) << name;

            QBuffer honestBytes(const_cast<QByteArray*>(&honest));
            ASSERT_TRUE(honestBytes.open(QIODevice::ReadOnly));
            // nullopt means the honest frame's data never ran past full, so nothing is cut.
            EXPECT_EQ(GifFirstFrameFull(honestBytes), std::nullopt) << name << ": read whole";
            QBuffer endlessBytes(const_cast<QByteArray*>(&endless));
            ASSERT_TRUE(endlessBytes.open(QIODevice::ReadOnly));
            const std::optional<int64_t> cut = GifFirstFrameFull(endlessBytes);
            ASSERT_TRUE(cut.has_value()) << name;
            // The frame (256 codes of at most 9 bits) is full within its first blocks;
            // what the reader is given ends in the block it is full in.
            EXPECT_LT(*cut, 1000) << name;

            // The bottom half is blue when opaque and is expected to be fully transparent
            // otherwise.
            const uint32_t bottom = transparent ? 0u : Blue;
            for (const QByteArray* gif : {&honest, &endless}) {
                const Result<DecodedPicture> result = DecodePicture(*gif, "gif");
                ASSERT_TRUE(result.ok()) << name << ": " << Why(result);
                const Raster32& pixels = result->Picture.Pixels;
                ASSERT_EQ(pixels.Width(), 16);
                ASSERT_EQ(pixels.Height(), 16);
                EXPECT_EQ(result->Picture.Transparent, transparent) << name;
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) {
                        const uint32_t want = y < 8 ? Red : bottom;
                        const uint32_t got = pixels.Pixel(x, y);
                        // Where the wanted pixel is transparent, only the alpha byte is compared,
                        // since the colour under zero alpha is not checked.
                        ASSERT_EQ(want == 0 ? got >> 24 : got, want) << name << " at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST(Decode, PngKeepsItsTransparency) {
    // Transparent green everywhere except one opaque pixel.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(qRgba(0, 255, 0, 0));
    image.setPixel(1, 1, qRgba(0, 255, 0, 255));
    const Result<DecodedPicture> result = DecodePicture(Encode(image, "png"), "png");
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_TRUE(result->Picture.Transparent);
    // The opaque pixel must come back exactly; for the others only the zero alpha byte is checked.
    EXPECT_EQ(result->Picture.Pixels.Pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(result->Picture.Pixels.Pixel(0, 0) >> 24, 0u);
}

TEST(Decode, HugeDeclaredPictureIsRefused) {
    // The PNG, and the JPEG below, are given claimed sizes far above their real 16 x 8; the error
    // text must say "too large".
    const QByteArray png = PngClaimingSize(Encode(TwoColourImage(16, 8), "png"), 20000, 20000);
    const Result<DecodedPicture> fromPng = DecodePicture(png, "png");
    EXPECT_FALSE(fromPng.ok());
    EXPECT_NE(Why(fromPng).find("too large"), std::string::npos) << Why(fromPng);

    const QByteArray jpeg = JpegClaimingSize(Encode(TwoColourImage(16, 8), "jpg"), 30000, 30000);
    const Result<DecodedPicture> fromJpeg = DecodePicture(jpeg, "jpg");
    EXPECT_FALSE(fromJpeg.ok());
    EXPECT_NE(Why(fromJpeg).find("too large"), std::string::npos) << Why(fromJpeg);
}

TEST(Decode, JpegScaleIsTheSmallestThatCoversTheWantedSize) {
    struct Case {
        int32_t w, h, wantW, wantH, scale;
    };
    // The scale is in eighths: the smallest s from 1 to 8 for which the picture scaled by s/8,
    // rounded up, reaches both wanted sides. For example, 800 x 600 wanting 201 wide needs 3,
    // since 2/8 gives only 200. A wanted size of 0 x 0 gives 8, the full size.
    const Case cases[] = {
        {6000, 4000, 1920, 1280, 3}, // 2250 x 1500
        {6000, 4000, 1620, 1080, 3}, // 2/8 would give 1500 wide
        {6000, 4000, 750, 500, 1},   {800, 600, 200, 150, 2},   {800, 600, 201, 150, 3},
        {800, 600, 0, 0, 8},         {800, 600, 4000, 3000, 8}, // never larger than the picture
        {801, 601, 101, 76, 1},                                 // ceil(801 / 8) = 101
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JpegScaleFor(c.w, c.h, c.wantW, c.wantH), c.scale)
            << c.w << "x" << c.h << " -> " << c.wantW;
    }
}

TEST(Decode, JpegIsDecodedAtTheReducedScale) {
    // At scale 2/8 the 800 x 600 JPEG comes out exactly at the wanted 200 x 150, while FullWidth
    // and FullHeight keep the file's size.
    const QByteArray jpeg = Encode(TwoColourImage(800, 600), "jpg");
    DecodeRequest request;
    request.WantWidth = 200;
    request.WantHeight = 150;
    const Result<DecodedPicture> result = DecodePicture(jpeg, "jpg", request);
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_EQ(result->Picture.Width(), 200);
    EXPECT_EQ(result->Picture.Height(), 150);
    EXPECT_EQ(result->FullWidth, 800);
    EXPECT_EQ(result->FullHeight, 600);
    EXPECT_TRUE(Near(result->Picture.Pixels.Pixel(10, 10), Red, 40));
    EXPECT_TRUE(Near(result->Picture.Pixels.Pixel(190, 140), Blue, 40));
}

TEST(Decode, GreyscaleJpegBecomesOpaqueGrey) {
    // A one-channel grey source, expected to decode to opaque pixels with equal colour channels.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    const Result<DecodedPicture> result = DecodePicture(Encode(grey, "jpg"), "jpg");
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_TRUE(Near(result->Picture.Pixels.Pixel(3, 3), 0xFF808080u, 3));
}

TEST(Decode, MetafileIsDrawn) {
    // The colour argument 0x000000FF is expected to come back as Red in the left half, and the
    // right half must not be red.
    const Result<DecodedPicture> result = DecodePicture(HalfFilledWmf(100, 50, 0x000000FFu), ".WMF");
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_EQ(result->Picture.Width(), 100);
    EXPECT_EQ(result->Picture.Height(), 50);
    EXPECT_TRUE(Near(result->Picture.Pixels.Pixel(25, 25), Red, 0));
    EXPECT_NE(result->Picture.Pixels.Pixel(75, 25) & 0x00FFFFFFu, 0x00FF0000u);
}

TEST(Decode, DamagedMetafileIsRefused) {
    QByteArray wmf = HalfFilledWmf(100, 50, 0x000000FFu);
    for (const QByteArray& damaged :
         {QByteArray("not a metafile at all, really"), wmf.left(30), wmf.left(60)}) {
        const Result<DecodedPicture> result = DecodePicture(damaged, "wmf");
        // Passes when the decode fails or, if it succeeds, keeps the width of 100.
        EXPECT_FALSE(result.ok() && result->Picture.Width() != 100);
    }
    // A header claiming a record of gigabytes (after the 22-byte placeable header, the
    // largest record's size in words at 12): refused before libwmf allocates for it.
    // Found by fuzzing.
    QByteArray claiming = wmf;
    // Byte 15 is the highest byte of the little-endian 32-bit field at 12, so setting it makes the
    // claimed record size far larger than the file.
    claiming[22 + 15] = '\x57';
    const Result<DecodedPicture> refused = DecodePicture(claiming, "wmf");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(Why(refused).find("larger than the file"), std::string::npos) << Why(refused);
}

TEST(Decode, EnhancedMetafileIsDrawnAndLeavesTheRestTransparent) {
    const Result<DecodedPicture> result = DecodePicture(HalfFilledEmf(80, 40, 0x0000FF00u), ".EMF");
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_EQ(result->Picture.Width(), 80);
    EXPECT_EQ(result->Picture.Height(), 40);
    // The left half must be exactly opaque green, the right half alpha 0, and the picture flagged
    // transparent.
    EXPECT_EQ(result->Picture.Pixels.Pixel(10, 20), 0xFF00FF00u);
    EXPECT_EQ(result->Picture.Pixels.Pixel(70, 20) >> 24, 0u);
    EXPECT_TRUE(result->Picture.Transparent);
}

TEST(Decode, DamagedEnhancedMetafileIsRefusedOrCut) {
    const QByteArray emf = HalfFilledEmf(80, 40, 0x0000FF00u);
    // 100 zero bytes and the first 60 bytes of a real file must both fail.
    EXPECT_FALSE(DecodePicture(QByteArray(100, '\0'), "emf").ok());
    EXPECT_FALSE(DecodePicture(emf.left(60), "emf").ok());
    // Records cut short or with lying sizes and counts: drawn as far as they go.
    for (int cut : {90, 100, 130, 150}) {
        QByteArray damaged = emf.left(cut);
        (void)DecodePicture(damaged, "emf");
    }
    QByteArray lying = emf;
    lying[88 + 4] = '\x7F'; // the first record claims more than the file holds
    (void)DecodePicture(lying, "emf");
    // A polygon record whose point count runs far past its end draws nothing.
    QByteArray polygon = emf.left(88);
    const char record[] = {86, 0, 0, 0, 36, 0, 0,      0,      0,      0,    0, 0, 0, 0, 0, 0, 0, 0,
                           0,  0, 0, 0, 0,  0, '\xFF', '\xFF', '\xFF', 0x0F, 1, 0, 1, 0, 2, 0, 2, 0};
    polygon.append(record, sizeof(record));
    const Result<DecodedPicture> result = DecodePicture(polygon, "emf");
    // The decode must still succeed; the drawn pixels are not checked.
    EXPECT_TRUE(result.ok()) << Why(result);
}

// A font (LOGFONTW: height, width, escapement, orientation, weight, italic and three
// more bytes, four bytes, then the face name) and text at (x, y) after the fixed fields
// of its record (bounds, graphics mode, scales, then the reference point, count,
// string offset, options, rectangle and spacing offset).
QByteArray EmfText(int32_t fontHeight, int32_t x, int32_t y, const QString& text) {
    // The face name is written as UTF-16LE, each character's low byte followed by a zero, which
    // holds only for characters below 256. It is padded to 64 bytes, the 32 UTF-16 units of the
    // name field.
    QByteArray face;
    for (const QChar c : QStringLiteral("DejaVu Sans")) {
        face.append(static_cast<char>(c.unicode())).append('\0');
    }
    face.resize(64, '\0');
    // The text is written the same way, two bytes per character.
    QByteArray chars;
    for (const QChar c : text) {
        chars.append(static_cast<char>(c.unicode())).append('\0');
    }
    // Turns signed values into the record's 32-bit words, so negative heights keep their bit
    // pattern.
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    return EmfRecord(82, {7, u(fontHeight), 0, 0, 0, 400, 0, 0}, face) + EmfRecord(37, {7}) +
           EmfRecord(24, {0x0000FF00u}) + EmfRecord(22, {0}) +
           EmfRecord(
               84,
               {0, 0, 0, 0, 1, 0, 0, u(x), u(y), u(static_cast<int32_t>(text.size())), 76, 0, 0, 0, 0, 0, 0},
               chars);
}

// Text needs fonts, and fonts an application; it lives for the whole test run.
void NeedGuiApplication() {
    // The application is created only once, and later calls find the instance. It is never
    // deleted, and its argc and argv are static because Qt requires them to stay valid for as long
    // as the application exists.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "draw_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

// Counts pixels with a non-zero alpha byte in the half-open rectangle [x0, x1) x [y0, y1).
int OpaquePixels(const Raster32& pixels, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += (pixels.Pixel(x, y) >> 24) != 0 ? 1 : 0;
        }
    }
    return n;
}

TEST(Decode, EnhancedMetafileTextIsDrawnAtItsReferencePoint) {
    NeedGuiApplication();
    const Result<DecodedPicture> result =
        DecodePicture(EmfWithRecords(200, 60, EmfText(-24, 100, 20, "HHHH")), "emf");
    ASSERT_TRUE(result.ok()) << Why(result);
    const Raster32& pixels = result->Picture.Pixels;
    // Both checks together show that the text is placed by its reference point, not at the origin.
    EXPECT_GT(OpaquePixels(pixels, 100, 20, 200, 50), 40) << "the text, right of and below its point";
    EXPECT_EQ(OpaquePixels(pixels, 0, 0, 100, 60), 0) << "nothing left of it";
}

// Pens and fonts millions of pixels large and points a billion pixels away, as a
// damaged or hostile file may ask for: drawn no larger than the canvas shows, so the
// picture costs no more than others.
TEST(Decode, EnhancedMetafileRecordsAskingForHugeSizesAreDrawnAtCanvasSize) {
    NeedGuiApplication();
    QByteArray records;
    records += EmfRecord(38, {2, 1, 8'000'000, 0, 0x00FF0000u}); // CreatePen #2, dashed, 8 million wide
    records += EmfRecord(37, {2});
    records += EmfRecord(43, {4, 4, 60, 40});
    records += EmfRecord(42, {20, 20, 90, 70});
    records +=
        EmfRecord(95, {3, 0, 0, 0, 0, 1, 0xFFFFFFFFu, 0, 0x0000FF00u, 0, 0}); // ExtCreatePen, 4 billion wide
    records += EmfRecord(37, {3});
    records += EmfRecord(54, {100, 80});
    records += EmfRecord(19, {2}); // winding fill
    records +=
        EmfRecord(3, {0, 0, 0, 0, 4, 10, 10, 600'000'000, 20, 30, 600'000'000, 0xC0000000u, 5}); // Polygon
    // Font heights at the int32 maximum and minimum.
    records += EmfText(0x7FFFFFFF, 10, 10, "W");
    records += EmfText(static_cast<int32_t>(0x80000000u), 10, 10, "W");
    const Result<DecodedPicture> result = DecodePicture(EmfWithRecords(120, 90, records), "emf");
    ASSERT_TRUE(result.ok()) << Why(result);
    // Only success and the width are checked; the point is that such records finish drawing.
    EXPECT_EQ(result->Picture.Width(), 120);
}

// The limits are for bombs, not for big drawings: a million records still draw.
TEST(Decode, EnhancedMetafileOfAMillionRecordsIsDrawn) {
    QByteArray records = EmfRecord(39, {1, 0, 0x000000FFu, 0}) + EmfRecord(37, {1});
    // Each pass appends four records, so 250000 passes make a million; the coordinates wrap within
    // the 800 x 600 canvas.
    for (uint32_t i = 0; i < 250'000; ++i) {
        const uint32_t x = i % 780;
        const uint32_t y = (i / 780) % 580;
        records += EmfRecord(27, {x, y}) + EmfRecord(54, {x + 5, y + 3}) +
                   EmfRecord(37, {i % 2 == 0 ? 0x80000007u : 0x80000006u});
        records += i % 8 == 0 ? EmfRecord(43, {x, y, x + 20, y + 20}) : EmfRecord(24, {i});
    }
    const Result<DecodedPicture> result = DecodePicture(EmfWithRecords(800, 600, records), "emf");
    ASSERT_TRUE(result.ok()) << Why(result);
    EXPECT_EQ(result->Picture.Width(), 800);
}

// A file with the picture somewhere in its middle, as a package holds its slides.
class EmbeddedPicture {
public:
    // Writes 1234 bytes before the picture and 77 after it into a temporary file, so the picture
    // starts at offset 1234 and lies between bytes that are not picture data.
    explicit EmbeddedPicture(const QByteArray& picture) {
        const QByteArray before(1234, '\xD8'), after(77, '\xFF');
        file_.setFileName(dir_.filePath("package.bin"));
        EXPECT_TRUE(file_.open(QIODevice::ReadWrite));
        file_.write(before + picture + after);
        file_.flush();
        offset_ = before.size();
        size_ = picture.size();
    }
    // cut shortens the range from its end while the file stays whole; the file stays open as long
    // as this object lives, so the handle remains valid.
    PictureBytes Bytes(int64_t cut = 0) const {
        return PictureBytes::InFile(file_.handle(), offset_, size_ - cut);
    }

private:
    // Declared before file_, so members are destroyed in reverse order and the file is closed
    // before the directory is removed.
    QTemporaryDir dir_;
    QFile file_;
    int64_t offset_ = 0;
    int64_t size_ = 0;
};

TEST(Decode, PicturesInsideAFileDecodeAsFromMemory) {
    QImage photo(301, 203, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x & 0xFF, (y * 3) & 0xFF, (x * y) & 0xFF));
        }
    }
    struct Case {
        const char* extension;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"jpg", Encode(photo, "jpg")},
        {"png", Encode(photo, "png")},
        {"bmp", Encode(photo, "bmp")},
        {"tif", Encode(photo, "tiff")},
        {"gif", TwoFrameGif()},
        {"wmf", HalfFilledWmf(100, 50, 0x000000FFu)},
        {"emf", HalfFilledEmf(80, 40, 0x0000FF00u)},
    };
    for (const Case& c : cases) {
        const EmbeddedPicture embedded(c.bytes);
        const Result<DecodedPicture> inFile = DecodePicture(embedded.Bytes(), c.extension);
        const Result<DecodedPicture> inMemory = DecodePicture(c.bytes, c.extension);
        ASSERT_TRUE(inFile.ok()) << c.extension << ": " << Why(inFile);
        ASSERT_TRUE(inMemory.ok()) << c.extension << ": " << Why(inMemory);
        // Decoding from the file range and from memory must give identical pixels.
        EXPECT_TRUE(inFile->Picture.Pixels.Image() == inMemory->Picture.Pixels.Image()) << c.extension;
        // Cut short: the decoder reads no further than the range, and does not crash.
        const Result<DecodedPicture> cut = DecodePicture(embedded.Bytes(c.bytes.size() / 2), c.extension);
        if (cut.ok()) {
            // If half the range still decodes, it must report the same full width.
            EXPECT_EQ(cut->FullWidth, inMemory->FullWidth) << c.extension;
        }
    }
}

TEST(Decode, JpegDecodesOnlyTheVisiblePartAndItIsThePartOfTheWhole) {
    // Parts that start and end inside blocks, at the edges and in the middle, of
    // baseline and progressive files whose chroma is subsampled.
    QImage photo(331, 217, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb((x * 5) & 0xFF, (y * 7) & 0xFF, ((x + y) * 3) & 0xFF));
        }
    }
    const QByteArray progressive = EncodeProgressiveJpeg(photo);
    // Parts are given as left, top, right and bottom, with right and bottom exclusive: {1, 1, 2,
    // 2} is one pixel, and {250, 150, 331, 217} reaches the far corner.
    const Rect parts[] = {
        {13, 9, 300, 200}, {0, 0, 100, 50}, {250, 150, 331, 217}, {1, 1, 2, 2}, {64, 0, 72, 217}};
    for (const QByteArray& jpeg : {Encode(photo, "jpg", 90), progressive}) {
        const Result<DecodedPicture> whole = DecodePicture(jpeg, "jpg");
        ASSERT_TRUE(whole.ok()) << Why(whole);
        // A decode without VisibleFor reports an empty Part.
        EXPECT_TRUE(whole->Part.IsEmpty());
        for (const Rect& part : parts) {
            DecodeRequest request;
            // VisibleFor is called with the full picture size and returns the part to decode.
            request.VisibleFor = [&](int32_t w, int32_t h) {
                EXPECT_EQ(w, 331);
                EXPECT_EQ(h, 217);
                return part;
            };
            const EmbeddedPicture embedded(jpeg);
            const Result<DecodedPicture> cropped = DecodePicture(embedded.Bytes(), "jpg", request);
            ASSERT_TRUE(cropped.ok()) << Why(cropped);
            EXPECT_EQ(cropped->Part, part);
            EXPECT_EQ(cropped->FullWidth, 331);
            ASSERT_EQ(cropped->Picture.Width(), part.Width());
            ASSERT_EQ(cropped->Picture.Height(), part.Height());
            Raster32 expected(part.Width(), part.Height());
            // The expected pixels are cut from the whole decode, so the part must match it
            // exactly, not approximately.
            expected.CopyFrom(whole->Picture.Pixels, part, expected.Bounds());
            EXPECT_TRUE(cropped->Picture.Pixels.Image() == expected.Image())
                << part.Left << "," << part.Top << " " << part.Width() << "x" << part.Height();
        }
    }
}

TEST(Decode, ProgressMonitorRefusesTooManyScansAndStopsAnUnwantedDecode) {
    const QByteArray progressive = EncodeProgressiveJpeg(TwoColourImage(64, 48));
    DecodeRequest request;
    EXPECT_TRUE(DecodePicture(progressive, "jpg", request).ok());
    // The file needs more than two scans, since the default request decoded it, so a limit of 2
    // must refuse it with a message naming scans.
    request.MaxScans = 2;
    const Result<DecodedPicture> refused = DecodePicture(progressive, "jpg", request);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(Why(refused).find("scans"), std::string::npos) << Why(refused);

    // The flag is already set before the decode starts, so both a progressive and a baseline JPEG
    // must fail with "cancelled".
    const std::atomic<bool> stop{true};
    DecodeRequest unwanted;
    unwanted.Cancel = &stop;
    for (const QByteArray& jpeg : {progressive, Encode(TwoColourImage(64, 48), "jpg")}) {
        const Result<DecodedPicture> stopped = DecodePicture(jpeg, "jpg", unwanted);
        ASSERT_FALSE(stopped.ok());
        EXPECT_NE(Why(stopped).find("cancelled"), std::string::npos) << Why(stopped);
    }
}

// Every decoder has a time ceiling: one that has run out stops and fails like an
// unreadable picture (here a ceiling of none at all; the real one is for bombs).
TEST(Decode, EveryDecoderStopsWhenItsTimeIsUp) {
    NeedGuiApplication();
    const QImage picture = TwoColourImage(64, 48);
    const std::pair<const char*, QByteArray> cases[] = {
        {"jpg", Encode(picture, "jpg")},
        {"png", Encode(picture, "png")},
        {"bmp", Encode(picture, "bmp")},
        {"tif", Encode(picture, "tiff")},
        {"gif", TwoFrameGif()},
        {"ico", Encode(picture, "ico")},
        {"emf", HalfFilledEmf(64, 48, 0)},
        {"wmf", HalfFilledWmf(64, 48, 0)},
    };
    for (const auto& [ext, bytes] : cases) {
        SCOPED_TRACE(ext);
        // Each picture first decodes with the default limits, so a later failure is due to the
        // zero time limit alone.
        ASSERT_TRUE(DecodePicture(bytes, ext).ok()) << Why(DecodePicture(bytes, ext));
        DecodeRequest none;
        none.MaxTime = std::chrono::milliseconds(0);
        const Result<DecodedPicture> late = DecodePicture(bytes, ext, none);
        ASSERT_FALSE(late.ok());
        // Either wording of the timeout message is accepted.
        EXPECT_TRUE(Why(late).find("longer than 0 ms") != std::string::npos ||
                    Why(late).find("took too long") != std::string::npos)
            << Why(late);
        // The same from a file the picture lies inside.
        if (std::string_view(ext) != "emf" && std::string_view(ext) != "wmf") {
            const EmbeddedPicture embedded(bytes);
            EXPECT_FALSE(DecodePicture(embedded.Bytes(), ext, none).ok());
        }
    }
}

TEST(Decode, FromFileAndMissingFile) {
    QTemporaryDir dir;
    // The path only has to be a writable file; the format is chosen by the extension argument.
    const QString path = dir.filePath("SSIMG.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Encode(TwoColourImage(6, 4), "png"));
    file.close();
    EXPECT_TRUE(DecodePictureFile(path, ".PNG").ok());
    // A path that does not exist must give an error, not a crash.
    EXPECT_FALSE(DecodePictureFile(dir.filePath("missing.png"), ".png").ok());
}

} // namespace
} // namespace tessaviro
