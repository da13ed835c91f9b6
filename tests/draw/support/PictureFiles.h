#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <initializer_list>

namespace tessaviro::testing_support {

// Small pictures in each stored format, made at test time.

// w x h, left half red and right half blue, opaque.
QImage TwoColourImage(int w, int h);

// The image written by Qt in the given format ("png", "bmp", "jpg", "tiff", "ico").
QByteArray Encode(const QImage& image, const char* format, int quality = 95);

// The image as a progressive JPEG at Qt's default quality.
QByteArray EncodeProgressiveJpeg(const QImage& image);

// A 1 x 1 GIF with two frames: the first red, the second black.
QByteArray TwoFrameGif();

// A 16 x 16 GIF, its top half red and its bottom half blue, written with a row at a
// time in interlaced order when asked, and with blue transparent when asked. With
// endlessCodes above 0, the frame's data goes on after the frame is full: codes that
// expand to ever longer runs, then that many codes of 4091 pixels each (three bytes
// for two of them), so a few hundred kilobytes describe billions of pixels.
QByteArray StripedGif(bool interlaced, bool transparent, int endlessCodes = 0);

// A placeable Windows metafile of w x h pixels (96 per inch) filled white with a solid
// rectangle in colorRef (0x00BBGGRR) over its left half.
QByteArray HalfFilledWmf(int16_t w, int16_t h, uint32_t colorRef);

// An enhanced metafile of w x h pixels with a rectangle in colorRef over its left half,
// drawn without outline; the rest is left undrawn.
QByteArray HalfFilledEmf(int32_t w, int32_t h, uint32_t colorRef);

// One metafile record: its type, its body as 32-bit words, then raw bytes (padded to
// whole words).
QByteArray EmfRecord(uint32_t type, std::initializer_list<uint32_t> words, QByteArray tail = {});

// An enhanced metafile of w x h pixels playing these records (an end record added).
QByteArray EmfWithRecords(int32_t w, int32_t h, const QByteArray& records);

// The PNG with its header's width and height replaced (the header checksum fixed).
QByteArray PngClaimingSize(const QByteArray& png, uint32_t width, uint32_t height);

// The baseline JPEG with its frame header's width and height replaced.
QByteArray JpegClaimingSize(const QByteArray& jpeg, uint16_t width, uint16_t height);

} // namespace tessaviro::testing_support
