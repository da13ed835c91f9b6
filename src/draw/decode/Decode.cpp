/*
 * Maps a file extension to a decoder and runs it on bytes held in memory or on a range of an open
 * file. DecodePicture and DecodePictureFile check the size limit and look up the format in the
 * Formats table through FormatForExtension. Every result passes through Reported, so each failure
 * is logged once. Bitmap, icon, GIF, PNG and TIFF go to Qt's readers, and JPEG goes to its own
 * reader; both get the PictureBytes as they are. Metafiles are first read whole into memory by
 * DecodeDrawing. The file also holds the PictureBytes builders and reader, and the scale at which
 * a metafile is rendered.
 */
#include "draw/decode/Decode.h"

#include "draw/Log.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace tessaviro {
namespace {

struct FormatRow {
    std::string_view extension;
    PictureFormat format;
};

// Lookups compare against these entries after lower-casing, so entries must be lower case and have
// no dot. Several extensions share one format, and PictureExtensions returns them in this order.
constexpr FormatRow Formats[] = {
    {"bmp", PictureFormat::Bitmap},   {"dib", PictureFormat::Bitmap},
    {"rle", PictureFormat::Bitmap},   {"ico", PictureFormat::Icon},
    {"wmf", PictureFormat::Metafile}, {"emf", PictureFormat::EnhancedMetafile},
    {"gif", PictureFormat::Gif},      {"jpg", PictureFormat::Jpeg},
    {"jpeg", PictureFormat::Jpeg},    {"jpe", PictureFormat::Jpeg},
    {"jfif", PictureFormat::Jpeg},    {"tif", PictureFormat::Tiff},
    {"tiff", PictureFormat::Tiff},    {"fax", PictureFormat::Tiff},
    {"png", PictureFormat::Png},
};

// The metafile readers want the whole file in memory.
Result<DecodedPicture> DecodeDrawing(const PictureBytes& bytes, const DecodeRequest& request,
                                     Result<DecodedPicture> (*decoder)(const QByteArray&,
                                                                       const DecodeRequest&)) {
    // For a file range this reads the bytes; for memory it returns them as held.
    Result<QByteArray> all = bytes.ReadAll();
    if (!all) {
        return all.status();
    }
    return decoder(*all, request);
}

Result<DecodedPicture> DecodeByFormat(const PictureBytes& bytes, std::string_view extension,
                                      const DecodeRequest& request) {
    // Length is the file range's Size or the memory size, and it is checked before any byte is
    // read.
    if (bytes.Length() > MaxPictureFileBytes) {
        return Fail("picture file too large (" + std::to_string(bytes.Length()) + " bytes)");
    }
    // Unknown leaves the switch and reaches the failure below.
    switch (FormatForExtension(extension)) {
    case PictureFormat::Bitmap:
        return DecodeWithQt(bytes, "bmp", request);
    case PictureFormat::Icon:
        return DecodeWithQt(bytes, "ico", request);
    case PictureFormat::Gif:
        return DecodeWithQt(bytes, "gif", request);
    case PictureFormat::Png:
        return DecodeWithQt(bytes, "png", request);
    case PictureFormat::Tiff:
        return DecodeWithQt(bytes, "tiff", request);
    case PictureFormat::Jpeg:
        return DecodeJpeg(bytes, request);
    case PictureFormat::Metafile:
        return DecodeDrawing(bytes, request, &DecodeWmf);
    case PictureFormat::EnhancedMetafile:
        return DecodeDrawing(bytes, request, &DecodeEmf);
    case PictureFormat::Unknown:
        break;
    }
    return Fail("no picture decoder for the extension \"" + std::string(extension) + "\"");
}

// Every refusal passes here once, so a debugging run sees each picture that did not
// decode, whoever asked for it.
Result<DecodedPicture> Reported(Result<DecodedPicture> decoded, std::string_view extension) {
    if (!decoded) {
        // The precision argument bounds the print, since a string_view need not end with a null
        // character.
        qCDebug(lcDraw, "picture \"%.*s\" refused: %s", static_cast<int>(extension.size()), extension.data(),
                decoded.error().Text().c_str());
    }
    return decoded;
}

} // namespace

std::vector<std::string_view> PictureExtensions() {
    std::vector<std::string_view> list;
    for (const FormatRow& row : Formats) {
        list.push_back(row.extension);
    }
    return list;
}

PictureFormat FormatForExtension(std::string_view extension) {
    // Only one leading dot is stripped: ".png" and "PNG" both give Png, but "..png" gives Unknown.
    if (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    std::string lower(extension);
    // The cast to unsigned char keeps negative char values away from tolower, which is undefined
    // for them.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FormatRow& row : Formats) {
        if (row.extension == lower) {
            return row.format;
        }
    }
    return PictureFormat::Unknown;
}

PictureBytes PictureBytes::InMemory(QByteArray bytes) {
    PictureBytes b;
    // Fd keeps its default of -1, so IsFileRange is false.
    b.Memory = std::move(bytes);
    return b;
}

PictureBytes PictureBytes::InFile(int fd, int64_t offset, int64_t size) {
    PictureBytes b;
    b.Fd = fd;
    b.Offset = offset;
    b.Size = size;
    return b;
}

Result<QByteArray> PictureBytes::ReadAll() const {
    if (!IsFileRange()) {
        return Memory;
    }
    // A negative size is refused along with an oversized one, before the buffer is allocated.
    if (Size < 0 || Size > MaxPictureFileBytes) {
        return Fail("picture file too large (" + std::to_string(Size) + " bytes)");
    }
    // The buffer starts uninitialised; the loop fills every byte or the function fails.
    QByteArray all(static_cast<qsizetype>(Size), Qt::Uninitialized);
    int64_t done = 0;
    while (done < Size) {
        // pread reads at an absolute offset and does not move the descriptor's position. A short
        // read continues from done.
        const ssize_t n = ::pread(Fd, all.data() + done, static_cast<size_t>(Size - done), Offset + done);
        // An interrupted read is retried without counting it as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes before Size is reached means the file is shorter than the range it was given.
        if (n <= 0) {
            return Fail(n < 0 ? "cannot read the picture: " + std::string(std::strerror(errno))
                              : std::string("the picture's file ends early"));
        }
        done += n;
    }
    return all;
}

Result<DecodedPicture> DecodePicture(const PictureBytes& bytes, std::string_view extension,
                                     const DecodeRequest& request) {
    return Reported(DecodeByFormat(bytes, extension, request), extension);
}

Result<DecodedPicture> DecodePicture(const QByteArray& bytes, std::string_view extension,
                                     const DecodeRequest& request) {
    return DecodePicture(PictureBytes::InMemory(bytes), extension, request);
}

Result<DecodedPicture> DecodePictureFile(const QString& path, std::string_view extension,
                                         const DecodeRequest& request) {
    // An unknown extension goes through the in-memory path with no bytes, so the failure text and
    // its log line come from DecodeByFormat without opening the file.
    if (FormatForExtension(extension) == PictureFormat::Unknown) {
        return DecodePicture(QByteArray(), extension, request);
    }
    // file stays in scope until the decode returns, so the handle passed below stays open while
    // the decoder reads it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Reported(Fail("cannot open " + path.toStdString() + ": " + file.errorString().toStdString()),
                        extension);
    }
    // The size is checked here too, before a decoder is chosen.
    if (file.size() > MaxPictureFileBytes) {
        return Reported(Fail("picture file too large: " + path.toStdString()), extension);
    }
    // Read where it lies: the decoders that can read as they go need no copy of it.
    return DecodePicture(PictureBytes::InFile(file.handle(), 0, file.size()), extension, request);
}

// Example: a 4000 x 2000 drawing wanted at 1000 x 1000 gives max(0.25, 0.5) = 0.5, which renders
// at 2000 x 1000 and covers the wanted size in both directions. With MaxPixels at 1,000,000, the
// 2,000,000 pixels that result shrink the scale by sqrt(0.5) to about 0.354.
double DecodeRequest::DrawingScale(int32_t width, int32_t height) const {
    const double w = width;
    const double h = height;
    double scale = 1.0;
    const auto [wantWidth, wantHeight] = Want(width, height);
    // A zero or negative wanted side leaves the scale at 1, full size.
    if (wantWidth > 0 && wantHeight > 0) {
        // min with 1.0 keeps a drawing from being rendered larger than its own size.
        scale = std::min(1.0, std::max(wantWidth / w, wantHeight / h));
    }
    const double pixels = scale * scale * w * h;
    if (pixels > static_cast<double>(MaxPixels)) {
        // Both sides shrink by the same factor, so the pixel count drops exactly to MaxPixels.
        scale *= std::sqrt(static_cast<double>(MaxPixels) / pixels);
    }
    return scale;
}

} // namespace tessaviro
