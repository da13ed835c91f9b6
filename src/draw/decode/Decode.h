#pragma once

#include "base/Rect.h"
#include "base/Result.h"
#include "draw/Graphic.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tessaviro {

// Picture decoders, chosen by the file's extension (with or without its dot, letter
// case ignored), as slides, masks and background pictures name them.
enum class PictureFormat { Unknown, Bitmap, Icon, Metafile, EnhancedMetafile, Gif, Jpeg, Tiff, Png };

PictureFormat FormatForExtension(std::string_view extension);
// Every extension the decoders take (lower case, no dot), in the table's order.
std::vector<std::string_view> PictureExtensions();

// Pictures above this many pixels are refused before any pixel memory is taken: a
// small file can declare a huge picture.
inline constexpr int64_t MaxPicturePixels = 200'000'000;
// Files above this size are not read at all.
inline constexpr int64_t MaxPictureFileBytes = 512LL * 1024 * 1024;
// A progressive JPEG passes over the whole picture once per scan; ordinary files have
// about ten, and a file with thousands would keep the decoder busy for minutes.
inline constexpr int32_t MaxJpegScans = 500;
// A decode in this process may take this long; past it the picture fails like an
// unreadable one. A crafted stream can keep a reader busy for minutes (a drawing that
// fills huge paths, a stream that decodes slowly); honest pictures up to the pixel
// limit take a few seconds.
inline constexpr std::chrono::milliseconds MaxDecodeTime{30'000};

// Where a picture's bytes are: in memory, or a range of an open file that the decoder
// reads as it goes, so a picture stored plain inside the package is decoded where it
// lies, without being copied out first.
struct PictureBytes {
    QByteArray Memory;
    int Fd = -1; // not owned; must stay open while the decoder runs
    int64_t Offset = 0;
    int64_t Size = 0;

    static PictureBytes InMemory(QByteArray bytes);
    static PictureBytes InFile(int fd, int64_t offset, int64_t size);

    bool IsFileRange() const { return Fd >= 0; }
    int64_t Length() const { return IsFileRange() ? Size : Memory.size(); }
    // The bytes in memory, read from the file when they are there (decoders that need
    // them all at once).
    Result<QByteArray> ReadAll() const;
};

struct DecodeRequest {
    // The picture is needed at no more than this size on the screen (0 = full size).
    // JPEG pictures are decoded at the smallest DCT scale whose result still covers
    // it, which is several times faster for photos far larger than the screen. The
    // result may then be larger than wanted; it is never smaller unless the picture is.
    int32_t WantWidth = 0;
    int32_t WantHeight = 0;
    // When set, gives the wanted size from the picture's own size once that is known
    // (it then takes the place of WantWidth and WantHeight).
    std::function<std::pair<int32_t, int32_t>(int32_t width, int32_t height)> WantFor;
    // The bounds of an in-process decode: the pixels a picture may declare (libjpeg's
    // working memory and Qt's allocation limit follow from it) and the scans of a
    // progressive JPEG.
    int64_t MaxPixels = MaxPicturePixels;
    int32_t MaxScans = MaxJpegScans;
    // The time ceiling of an in-process decode (JPEG between rows, Qt's readers as they
    // read, the metafile renderer between records).
    std::chrono::milliseconds MaxTime = MaxDecodeTime;
    // The wanted size is a limit, not a floor: a decoder may reduce the picture to
    // exactly that size (smoothly) as it decodes, which saves holding it larger.
    bool ReduceToWant = false;
    // When set and raised, the decode is no longer wanted: a decoder that can stop early
    // stops and fails (JPEG, between rows).
    const std::atomic<bool>* Cancel = nullptr;
    // When set, gives the part of the picture (in its own pixels) that will be seen,
    // once its size is known: a decoder that can decode a part decodes only that one,
    // and says so in DecodedPicture::Part. Pictures shown at their own size only.
    std::function<Rect(int32_t width, int32_t height)> VisibleFor;

    // When a decode that starts now runs out of time.
    std::chrono::steady_clock::time_point Deadline() const {
        return std::chrono::steady_clock::now() + MaxTime;
    }

    std::pair<int32_t, int32_t> Want(int32_t width, int32_t height) const {
        return WantFor ? WantFor(width, height) : std::pair{WantWidth, WantHeight};
    }

    // The scale at which to render a drawing (a metafile) of this size: it has no
    // pixels of its own, so it is rendered no larger than wanted and never above the
    // pixel limit.
    double DrawingScale(int32_t width, int32_t height) const;
};

// A decoded picture. Never empty: a decoder that has no pixels to give fails instead.
struct DecodedPicture {
    Graphic Picture;
    // The picture's own size, also when it was decoded at a reduced scale.
    int32_t FullWidth = 0;
    int32_t FullHeight = 0;
    // The part of the picture the pixels hold, one to one, when only a part was
    // decoded (DecodeRequest::VisibleFor); empty when they hold the whole picture.
    Rect Part;
};

// Failures name the fault only ("damaged JPEG picture: ..."); the caller knows the
// item and adds it with About("slide 3").
Result<DecodedPicture> DecodePicture(const PictureBytes& bytes, std::string_view extension,
                                     const DecodeRequest& request = {});
Result<DecodedPicture> DecodePicture(const QByteArray& bytes, std::string_view extension,
                                     const DecodeRequest& request = {});
Result<DecodedPicture> DecodePictureFile(const QString& path, std::string_view extension,
                                         const DecodeRequest& request = {});

// Individual decoders (the extension table's rows).
Result<DecodedPicture> DecodeJpeg(const PictureBytes& bytes, const DecodeRequest& request);
Result<DecodedPicture> DecodeJpeg(const QByteArray& bytes, const DecodeRequest& request);
Result<DecodedPicture> DecodeWithQt(const PictureBytes& bytes, const char* qtFormat,
                                    const DecodeRequest& request);
Result<DecodedPicture> DecodeWmf(const QByteArray& bytes, const DecodeRequest& request);
Result<DecodedPicture> DecodeEmf(const QByteArray& bytes, const DecodeRequest& request);

// The DCT scale numerator (of 8) that libjpeg should use for a picture of w x h so
// the result still covers want (0 = full size).
int32_t JpegScaleFor(int32_t w, int32_t h, int32_t wantWidth, int32_t wantHeight);

} // namespace tessaviro
