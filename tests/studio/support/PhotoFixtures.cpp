/*
 * Builds test photos byte by byte. EXIF TIFF blocks are written in either byte order, wrapped in
 * an APP1 segment and placed right after a JPEG's start marker. ExifTiff puts IFD0 at offset 8.
 * When any EXIF date is given, it adds an EXIF IFD straight after IFD0, and IFD0 points to it.
 * WriteIfd places each entry's ASCII data right behind its IFD. QuarterImage, ShowsQuartersUpright
 * and StoredForOrientation give a picture whose turn is visible, a check of it, and the stored
 * form a camera would write for each orientation.
 */
#include "studio/support/PhotoFixtures.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageWriter>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace tessaviro::studio::testing {
namespace {

// Bytes in the block's byte order.
class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}

    void U16(uint32_t v) {
        if (big_) {
            // The comma operator runs the two writes in order: high byte first for MM, low byte
            // first for II.
            Byte(v >> 8), Byte(v);
        } else {
            Byte(v), Byte(v >> 8);
        }
    }
    void U32(uint32_t v) {
        if (big_) {
            U16(v >> 16), U16(v & 0xFFFF);
        } else {
            U16(v & 0xFFFF), U16(v >> 16);
        }
    }
    // Keeps the low 8 bits only, which U16 relies on when it passes v >> 8 unmasked.
    void Byte(uint32_t v) { bytes_.append(static_cast<char>(v & 0xFF)); }
    void Raw(const QByteArray& bytes) { bytes_.append(bytes); }
    qsizetype Size() const { return bytes_.size(); }
    QByteArray Bytes() const { return bytes_; }

private:
    bool big_;
    QByteArray bytes_;
};

struct Entry {
    uint16_t Tag;
    uint16_t Type; // 2 ASCII, 3 SHORT, 4 LONG
    uint32_t Count;
    uint32_t Value;     // SHORT or LONG held in the entry itself
    QByteArray Outside; // ASCII data stored after the IFD
};

// An IFD at `offset` with its out-of-line data right behind it.
void WriteIfd(TiffWriter& out, const std::vector<Entry>& entries) {
    // This is the offset where the out-of-line data starts: the current size, plus 2 for the
    // count, 12 for each entry and 4 for the next-IFD link. For IFD0 at 8 with two entries, it is
    // 8+2+24+4 = 38. The offsets count from the TIFF header, because out begins with it.
    uint32_t data = static_cast<uint32_t>(out.Size() + 2 + entries.size() * 12 + 4);
    out.U16(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        out.U16(e.Tag);
        out.U16(e.Type);
        out.U32(e.Count);
        if (!e.Outside.isEmpty()) {
            out.U32(data);
            data += static_cast<uint32_t>(e.Outside.size());
        } else if (e.Type == 3) {
            out.U16(e.Value);
            out.U16(e.Count > 1 ? e.Value : 0);
        } else {
            out.U32(e.Value);
        }
    }
    out.U32(0); // no next IFD
    for (const Entry& e : entries) {
        out.Raw(e.Outside);
    }
}

Entry Ascii(uint16_t tag, const QByteArray& text) {
    // The ASCII count includes the terminating NUL.
    QByteArray z = text + '\0';
    return {tag, 2, static_cast<uint32_t>(z.size()), 0, z};
}

// A tolerance of 60 on each channel, room for JPEG's loss.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 &&
           std::abs(a.blue() - b.blue()) < 60;
}

} // namespace

QByteArray ExifTiff(const ExifFields& f) {
    std::vector<Entry> exif;
    if (!f.DateTimeOriginal.isEmpty()) {
        exif.push_back(Ascii(0x9003, f.DateTimeOriginal));
    }
    if (!f.DateTimeDigitized.isEmpty()) {
        exif.push_back(Ascii(0x9004, f.DateTimeDigitized));
    }
    // IFD0 first, at offset 8, then the EXIF IFD after it: its offset is known once
    // IFD0's size is.
    std::vector<Entry> ifd0;
    // OrientationCount is written as given, so a test can write a count other than 1.
    if (f.Orientation) {
        ifd0.push_back({0x0112, 3, f.OrientationCount, *f.Orientation, {}});
    }
    if (!f.DateTime.isEmpty()) {
        ifd0.push_back(Ascii(0x0132, f.DateTime));
    }
    const bool hasExif = !exif.empty();
    if (hasExif) {
        // The pointer to the EXIF IFD; its value is filled in once IFD0's size is known.
        ifd0.push_back({0x8769, 4, 1, 0, {}});
    }
    auto ifdSize = [](const std::vector<Entry>& entries) {
        uint32_t size = static_cast<uint32_t>(2 + entries.size() * 12 + 4);
        for (const Entry& e : entries) {
            size += static_cast<uint32_t>(e.Outside.size());
        }
        return size;
    };
    if (hasExif) {
        // IFD0 with an orientation and this pointer, and no DateTime, is 2+24+4 = 30 bytes, so the
        // EXIF IFD starts at 38.
        ifd0.back().Value = 8 + ifdSize(ifd0);
    }
    TiffWriter out(f.BigEndian);
    out.Raw(f.BigEndian ? QByteArray("MM") : QByteArray("II"));
    out.U16(42);
    out.U32(8);
    WriteIfd(out, ifd0);
    if (hasExif) {
        WriteIfd(out, exif);
    }
    return out.Bytes();
}

QByteArray App1Segment(const QByteArray& payload) {
    // Built with an explicit length, because the literal holds NUL bytes.
    const QByteArray body = QByteArray("Exif\0\0", 6) + payload;
    // The segment length is big-endian and counts its own two bytes and the body, but not the FF
    // E1 marker.
    const qsizetype length = body.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>((length >> 8) & 0xFF));
    segment.append(static_cast<char>(length & 0xFF));
    return segment + body;
}

QByteArray WithSegment(const QByteArray& jpeg, const QByteArray& segment) {
    // The first two bytes are the JPEG start marker.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray WithExif(const QByteArray& jpeg, const ExifFields& fields) {
    return WithSegment(jpeg, App1Segment(ExifTiff(fields)));
}

QColor QuarterColour(int quarter) {
    static const QColor colours[] = {QColor(230, 20, 20), QColor(20, 200, 20), QColor(20, 20, 230),
                                     QColor(245, 245, 245)};
    // quarter must be 0 to 3.
    return colours[quarter];
}

QImage QuarterImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // For example, in a 640x480 picture, pixel (400, 100) lies right of 320 and above 240,
            // so it is quarter 1, green.
            image.setPixelColor(x, y, QuarterColour((y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)));
        }
    }
    return image;
}

bool ShowsQuartersUpright(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    // Samples the centre of each quarter, away from the borders, where JPEG blurs the colours
    // together.
    const QPoint middles[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; ++q) {
        if (!Near(image.pixelColor(middles[q]), QuarterColour(q))) {
            ADD_FAILURE() << "quarter " << q << " is " << image.pixelColor(middles[q]).name().toStdString()
                          << " instead of " << QuarterColour(q).name().toStdString();
            return false;
        }
    }
    return true;
}

QImage StoredForOrientation(const QImage& upright, int orientation) {
    const int uw = upright.width();
    const int uh = upright.height();
    // Orientations 5 to 8 swap width and height: a 640x480 upright picture is stored as 480x640.
    const bool sideways = orientation >= 5;
    const int w = sideways ? uh : uw;
    const int h = sideways ? uw : uh;
    QImage stored(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where the stored pixel is shown, by the EXIF definition of each value:
            // which side the stored first row and first column are shown at.
            QPoint shown;
            switch (orientation) {
            case 1:
                shown = {x, y};
                break; // row 0 top, column 0 left
            case 2:
                shown = {w - 1 - x, y};
                break; // row 0 top, column 0 right
            case 3:
                shown = {w - 1 - x, h - 1 - y};
                break; // row 0 bottom, column 0 right
            case 4:
                shown = {x, h - 1 - y};
                break; // row 0 bottom, column 0 left
            case 5:
                shown = {y, x};
                break; // row 0 left, column 0 top
            case 6:
                shown = {h - 1 - y, x};
                break; // row 0 right, column 0 top
            case 7:
                shown = {h - 1 - y, w - 1 - x};
                break; // row 0 right, column 0 bottom
            case 8:
                shown = {y, w - 1 - x};
                break; // row 0 left, column 0 bottom
            }
            // Each stored pixel takes the upright pixel at its shown position, so a reader that
            // applies the orientation gets the upright picture back.
            stored.setPixel(x, y, upright.pixel(shown));
        }
    }
    return stored;
}

// Encodes into memory. A failed write is recorded as a test failure, and whatever bytes were
// written are returned.
QByteArray Jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

} // namespace tessaviro::studio::testing
