#include "draw/decode/Decode.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace tessaviro {
namespace {

struct FormatRow {
    std::string_view extension;
    PictureFormat format;
};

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

DecodeResult Failure(std::string message) {
    DecodeResult result;
    result.Error = std::move(message);
    return result;
}

} // namespace

PictureFormat FormatForExtension(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FormatRow& row : Formats) {
        if (row.extension == lower) {
            return row.format;
        }
    }
    return PictureFormat::Unknown;
}

DecodeResult DecodePicture(const QByteArray& bytes, std::string_view extension,
                           const DecodeRequest& request) {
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
        return DecodeWmf(bytes, request);
    case PictureFormat::EnhancedMetafile:
        return DecodeEmf(bytes, request);
    case PictureFormat::Unknown:
        break;
    }
    return Failure("no picture decoder for the extension \"" + std::string(extension) + "\"");
}

DecodeResult DecodePictureFile(const QString& path, std::string_view extension,
                               const DecodeRequest& request) {
    if (FormatForExtension(extension) == PictureFormat::Unknown) {
        return DecodePicture({}, extension, request);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Failure("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    if (file.size() > MaxPictureFileBytes) {
        return Failure("picture file too large: " + path.toStdString());
    }
    return DecodePicture(file.readAll(), extension, request);
}

double DecodeRequest::DrawingScale(int32_t width, int32_t height) const {
    const double w = width;
    const double h = height;
    double scale = 1.0;
    const auto [wantWidth, wantHeight] = Want(width, height);
    if (wantWidth > 0 && wantHeight > 0) {
        scale = std::min(1.0, std::max(wantWidth / w, wantHeight / h));
    }
    const double pixels = scale * scale * w * h;
    if (pixels > static_cast<double>(MaxPixels)) {
        scale *= std::sqrt(static_cast<double>(MaxPixels) / pixels);
    }
    return scale;
}

} // namespace tessaviro
