#pragma once

#include "ProjectFixtures.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

namespace tessaviro::studio::testing {

// What a camera writes into a photo's EXIF block, written by hand so that a test
// controls every byte. Dates are the 19 characters of "YYYY:MM:DD HH:MM:SS".
struct ExifFields {
    std::optional<uint16_t> Orientation;
    uint32_t OrientationCount = 1; // values in the orientation entry
    QByteArray DateTime;           // IFD0
    QByteArray DateTimeOriginal;   // EXIF IFD
    QByteArray DateTimeDigitized;  // EXIF IFD
    bool BigEndian = false;
};

// The TIFF structure of an EXIF block (what follows "Exif\0\0").
QByteArray ExifTiff(const ExifFields& fields);
// A whole APP1 segment: marker, length, "Exif\0\0" and the payload.
QByteArray App1Segment(const QByteArray& payload);
// The JPEG with the segment placed right after its start marker.
QByteArray WithSegment(const QByteArray& jpeg, const QByteArray& segment);
// The JPEG with an EXIF block of these fields.
QByteArray WithExif(const QByteArray& jpeg, const ExifFields& fields);

// A picture of w x h whose quarters are red (top left), green (top right), blue
// (bottom left) and white (bottom right), so that any turn or mirror shows.
QImage QuarterImage(int w, int h);
// The colour a quarter of QuarterImage has, by its position: 0 top left, 1 top right,
// 2 bottom left, 3 bottom right.
QColor QuarterColour(int quarter);
// Whether the image shows the four quarters of QuarterImage in their places (judged at
// the middle of each quarter, with room for JPEG's loss).
bool ShowsQuartersUpright(const QImage& image);

// How a camera stores a picture that is upright on the screen when read with this EXIF
// orientation: the pixel stored at (x, y) is shown where the orientation says.
QImage StoredForOrientation(const QImage& upright, int orientation);

// A JPEG file's bytes of the image, as Qt writes it.
QByteArray Jpeg(const QImage& image, int quality = 95);


} // namespace tessaviro::studio::testing
