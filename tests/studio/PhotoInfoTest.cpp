/*
 * Tests how photos are read and packed. ReadPhotoInfo should take the EXIF orientation and date
 * taken in either byte order, and should fall back to orientation 1 with no date whenever the EXIF
 * is missing or damaged. PackedFileBytes should turn a rotated JPEG upright and rewrite its
 * orientation to 1 while keeping the other markers. It drops the markers when the entry can't be
 * rewritten, returns files that need no turn unchanged, and fails with the file name when the turn
 * itself is impossible. Every case writes into one temporary folder and reuses file names, so each
 * case overwrites the one before it.
 */
#include "core/PhotoInfo.h"

#include "draw/support/PictureFiles.h"
#include "studio/support/PhotoFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

using namespace testing;

// A 32x16 picture encoded as JPEG with no EXIF block, used as the body that EXIF blocks are added
// to.
QByteArray SmallJpeg() {
    return Jpeg(QuarterImage(32, 16));
}

class PhotoInfoTest : public ::testing::Test {
protected:
    // Writes the bytes under the temporary folder and returns the full path; the same name
    // overwrites the earlier file.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    QTemporaryDir dir_;
};

// The fields are given positionally: orientation, the number of orientation values, then the file
// date, original date and digitised date. The expectation is the orientation read back and the
// date in ISO form.
struct ExifCase {
    const char* name;
    ExifFields fields;
    int orientation;
    const char* taken; // ISO form, or null for none
};

// Date order: the original date wins over the digitised date, which wins over the file date. In
// the first case, all three are set and the original is read. Orientations of 0, 9 or none read as
// 1, while an unparseable date is dropped and the orientation is still kept.
TEST_F(PhotoInfoTest, ReadsOrientationAndTheDateTakenInEitherByteOrder) {
    const ExifCase cases[] = {
        {"sideways, every date",
         {6, 1, "2019:01:01 00:00:01", "2018:05:06 07:08:09", "2018:05:06 07:08:10"},
         6,
         "2018-05-06T07:08:09"},
        {"digitized when no original",
         {3, 1, "2019:01:01 00:00:01", {}, "2017:12:31 23:59:58"},
         3,
         "2017-12-31T23:59:58"},
        {"file date last", {8, 1, "2016:02:29 12:00:00", {}, {}}, 8, "2016-02-29T12:00:00"},
        {"blank original falls through",
         {2, 1, {}, "0000:00:00 00:00:00", "2015:03:04 05:06:07"},
         2,
         "2015-03-04T05:06:07"},
        {"no dates", {5, 1, {}, {}, {}}, 5, nullptr},
        {"no orientation", {std::nullopt, 1, "2014:01:02 03:04:05", {}, {}}, 1, "2014-01-02T03:04:05"},
        {"orientation out of range", {9, 1, {}, {}, {}}, 1, nullptr},
        {"orientation zero", {0, 1, {}, {}, {}}, 1, nullptr},
        {"garbage date", {7, 1, "yesterday at noon!!", {}, {}}, 7, nullptr},
    };
    for (const ExifCase& c : cases) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? " (big-endian)" : " (little-endian)"));
            ExifFields fields = c.fields;
            // The same fields are written in both byte orders, and the expectations must not
            // depend on the order.
            fields.BigEndian = big;
            const PhotoInfo info = ReadPhotoInfo(Write("photo.jpg", WithExif(SmallJpeg(), fields)));
            EXPECT_EQ(info.Orientation, c.orientation);
            if (c.taken == nullptr) {
                EXPECT_FALSE(info.Taken.has_value());
            } else {
                ASSERT_TRUE(info.Taken.has_value());
                EXPECT_EQ(info.Taken->toString(Qt::ISODate).toStdString(), c.taken);
            }
        }
    }
}

TEST_F(PhotoInfoTest, DamagedOrMissingExifGivesAnUprightUndatedPhoto) {
    const QByteArray jpeg = SmallJpeg();
    // The bare TIFF block, so it can be cut or patched before App1Segment wraps it into a JPEG
    // segment.
    const QByteArray tiff = ExifTiff({6, 1, "2019:01:01 00:00:01", "2018:05:06 07:08:09", {}});
    QByteArray farIfd = tiff;
    farIfd[4] = '\x00'; // IFD0 said to start far past the block
    farIfd[7] = '\x7F';
    QByteArray longSegment = App1Segment(tiff);
    longSegment[2] = '\xFF'; // the segment claims to run past the file's end
    longSegment[3] = '\xF0';
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"no EXIF block", jpeg},
        {"TIFF header cut short", WithSegment(jpeg, App1Segment(tiff.left(5)))},
        {"EXIF block cut in its entries", WithSegment(jpeg, App1Segment(tiff.left(20)))},
        {"not TIFF after the signature", WithSegment(jpeg, App1Segment(QByteArray(200, 'x')))},
        {"IFD0 past the block", WithSegment(jpeg, App1Segment(farIfd))},
        {"segment longer than the file", jpeg.left(2) + longSegment},
        {"empty file", {}},
        {"not a JPEG at all", QByteArray("GIF89a") + tiff},
    };
    // ReadPhotoInfo gives a PhotoInfo rather than an error, so every kind of damage, even an empty
    // file or a GIF header, must show up as upright and undated.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoInfo info = ReadPhotoInfo(Write("damaged.jpg", c.bytes));
        EXPECT_EQ(info.Orientation, 1);
        EXPECT_FALSE(info.Taken.has_value());
    }
    // A file that doesn't exist also reads as upright.
    const PhotoInfo missing = ReadPhotoInfo(dir_.filePath("missing.jpg"));
    EXPECT_EQ(missing.Orientation, 1);
}

// Views the packed bytes without copying them and decodes them as JPEG. The Result must hold a
// value, and undecodable data gives a null image.
QImage DecodedPacked(const Result<std::vector<uint8_t>>& packed) {
    return QImage::fromData(QByteArrayView(packed->data(), static_cast<qsizetype>(packed->size())), "JPEG");
}

// For each orientation from 1 to 8 in both byte orders, the picture is stored as it would lie for
// that orientation. 64x48 is whole 16-pixel blocks, while 136x104 is not: 136 = 8*16 + 8.
TEST_F(PhotoInfoTest, PackedPhotoIsTurnedUprightWithoutItsOrientation) {
    // Whole blocks and a size that leaves partial blocks at the edges (trimmed).
    const QSize uprightSizes[] = {{64, 48}, {136, 104}};
    for (const QSize size : uprightSizes) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (const bool big : {false, true}) {
                SCOPED_TRACE("orientation " + std::to_string(orientation) + " upright " +
                             std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                             (big ? " big-endian" : ""));
                const QImage stored =
                    StoredForOrientation(QuarterImage(size.width(), size.height()), orientation);
                const QByteArray file =
                    WithExif(Jpeg(stored), {orientation, 1, {}, "2020:02:03 04:05:06", {}, big});
                const QString path = Write("photo.jpg", file);
                const auto packed = PackedFileBytes(path);
                ASSERT_TRUE(packed.ok()) << packed.error().Text();
                const QImage image = DecodedPacked(packed);
                ASSERT_FALSE(image.isNull());
                // Trimming drops less than one block (16 pixels with chroma halved).
                EXPECT_LE(image.width(), size.width());
                // Example: for 136 columns, up to 8 may be trimmed, and the check accepts any
                // width from 121 to 136.
                EXPECT_GT(image.width(), size.width() - 16);
                EXPECT_LE(image.height(), size.height());
                EXPECT_GT(image.height(), size.height() - 16);
                EXPECT_TRUE(ShowsQuartersUpright(image));

                // The packed bytes are written back to disk so their EXIF can be read like any
                // photo's.
                const QString packedPath =
                    Write("packed.jpg", QByteArray(reinterpret_cast<const char*>(packed->data()),
                                                   static_cast<qsizetype>(packed->size())));
                const PhotoInfo info = ReadPhotoInfo(packedPath);
                EXPECT_EQ(info.Orientation, 1);
                // The other markers stay: the date is still there.
                ASSERT_TRUE(info.Taken.has_value());
                EXPECT_EQ(info.Taken->date(), QDate(2020, 2, 3));
                // Orientation 1 needs no turn, so the packed bytes are the input file exactly.
                if (orientation == 1) {
                    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(packed->data()),
                                         static_cast<qsizetype>(packed->size())),
                              file);
                }
            }
        }
    }
}

TEST_F(PhotoInfoTest, PackedPhotoLosesItsMarkersWhenTheOrientationCannotBeRewritten) {
    // Two values in the orientation entry: readers take the first, the rewrite refuses.
    const QImage stored = StoredForOrientation(QuarterImage(64, 48), 6);
    // The second field of 2 gives the orientation entry two values.
    const QString path = Write("photo.jpg", WithExif(Jpeg(stored), {6, 2, {}, "2020:02:03 04:05:06", {}}));
    ASSERT_EQ(ReadPhotoInfo(path).Orientation, 6);
    const auto packed = PackedFileBytes(path);
    ASSERT_TRUE(packed.ok()) << packed.error().Text();
    // The turn still uses the first value, 6.
    EXPECT_TRUE(ShowsQuartersUpright(DecodedPacked(packed)));
    const PhotoInfo info =
        ReadPhotoInfo(Write("packed.jpg", QByteArray(reinterpret_cast<const char*>(packed->data()),
                                                     static_cast<qsizetype>(packed->size()))));
    // With the markers gone, the date is lost along with the orientation.
    EXPECT_EQ(info.Orientation, 1);
    EXPECT_FALSE(info.Taken.has_value());
}

// Each file comes back byte for byte, because its orientation reads as 1. The PNG is also named
// file.jpg, so the extension does not decide whether a file is turned.
TEST_F(PhotoInfoTest, FilesThatNeedNoTurnArePackedAsTheyAre) {
    const QByteArray png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QuarterImage(20, 10).save(&buffer, "PNG");
        return bytes;
    }();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a PNG", png},
        {"a JPEG without EXIF", SmallJpeg()},
        {"a JPEG with damaged EXIF", WithSegment(SmallJpeg(), App1Segment(QByteArray(40, '\x01')))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packed = PackedFileBytes(Write("file.jpg", c.bytes));
        ASSERT_TRUE(packed.ok());
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char*>(packed->data()), static_cast<qsizetype>(packed->size())),
            c.bytes);
    }
    // Unlike ReadPhotoInfo, packing a file that doesn't exist is an error.
    EXPECT_FALSE(PackedFileBytes(dir_.filePath("missing.jpg")).ok());
}

TEST_F(PhotoInfoTest, TurnedPhotoThatCannotBeTurnedIsAnError) {
    const QByteArray jpeg = Jpeg(QuarterImage(64, 48));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        // The frame header and everything after it replaced by noise.
        {"damaged picture data", jpeg.left(jpeg.indexOf("\xFF\xDB")) + QByteArray(300, '\x5A'), "JPEG"},
        // A few kilobytes that declare a picture of billions of pixels: refused before
        // the transformer asks for gigabytes.
        {"huge declared size", tessaviro::testing_support::JpegClaimingSize(jpeg, 60000, 60000), "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each body gets an orientation of 6, so a turn is needed and the failure has to be
        // reported. The error must name the file and the given reason.
        const auto packed = PackedFileBytes(Write("turned.jpg", WithExif(c.bytes, {6, 1, {}, {}, {}})));
        ASSERT_FALSE(packed.ok());
        EXPECT_NE(packed.error().Text().find("turned.jpg"), std::string::npos) << packed.error().Text();
        EXPECT_NE(packed.error().Text().find(c.says), std::string::npos) << packed.error().Text();
    }
}

} // namespace
} // namespace tessaviro::studio
