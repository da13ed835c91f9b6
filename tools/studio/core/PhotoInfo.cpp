#include "core/PhotoInfo.h"

#include "draw/decode/Decode.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <libexif/exif-data.h>
#include <memory>
#include <span>
#include <turbojpeg.h>

namespace tessaviro::studio {
namespace {

// EXIF data sits in an APP1 segment near the start of a JPEG file; a segment holds at
// most 64 KiB, so this much of the file is enough unless other segments come first in
// bulk, and a photo of 24 megapixels is never read whole just for its orientation.
constexpr qint64 ExifSearchBytes = 256 * 1024;

constexpr uint8_t ExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t OrientationTag = 0x0112;

bool IsJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The payload of the JPEG's EXIF segment ("Exif\0\0" and the TIFF structure after it),
// found by walking the segments before the picture data; empty when there is none
// within the bytes.
std::span<const uint8_t> ExifSegment(std::span<const uint8_t> bytes) {
    if (!IsJpeg(bytes)) {
        return {};
    }
    size_t pos = 2;
    while (pos + 4 <= bytes.size()) {
        if (bytes[pos] != 0xFF) {
            return {};
        }
        const uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2; // markers without a length
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            return {}; // the picture data starts: no EXIF segment before it
        }
        const size_t length = (size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
        if (length < 2 || pos + 2 + length > bytes.size()) {
            return {};
        }
        const auto payload = bytes.subspan(pos + 4, length - 2);
        if (marker == 0xE1 && payload.size() >= sizeof(ExifSignature) &&
            std::memcmp(payload.data(), ExifSignature, sizeof(ExifSignature)) == 0) {
            return payload;
        }
        pos += 2 + length;
    }
    return {};
}

struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

std::optional<QDateTime> DateOf(ExifData* data, ExifTag tag) {
    ExifEntry* entry = exif_data_get_entry(data, tag);
    if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr) {
        return std::nullopt;
    }
    // "YYYY:MM:DD HH:MM:SS", local time of the camera; unset fields are written as
    // blanks or zeros, which gives no valid date.
    const QByteArray text(reinterpret_cast<const char*>(entry->data),
                          static_cast<qsizetype>(std::min<unsigned int>(entry->size, 19)));
    const QDateTime taken =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!taken.isValid()) {
        return std::nullopt;
    }
    return taken;
}

PhotoInfo PhotoInfoOf(std::span<const uint8_t> bytes) {
    PhotoInfo info;
    const auto segment = ExifSegment(bytes);
    if (segment.empty()) {
        return info;
    }
    const std::unique_ptr<ExifData, ExifDataFree> data(
        exif_data_new_from_data(segment.data(), static_cast<unsigned int>(segment.size())));
    if (!data) {
        return info;
    }
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->data != nullptr && entry->size >= 2) {
        const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
        if (orientation >= 1 && orientation <= 8) {
            info.Orientation = orientation;
        }
    }
    for (const ExifTag tag :
         {EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_TAG_DATE_TIME_DIGITIZED, EXIF_TAG_DATE_TIME}) {
        if (auto taken = DateOf(data.get(), tag)) {
            info.Taken = taken;
            break;
        }
    }
    return info;
}

std::span<const uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

// Sets the orientation entry of IFD0 in a JPEG's EXIF segment to 1 (as stored), in
// place. False when the entry is not where a plain walk of IFD0 finds it.
bool MarkUpright(std::vector<uint8_t>& jpeg) {
    const auto segment = ExifSegment(jpeg);
    if (segment.size() < sizeof(ExifSignature) + 8) {
        return false;
    }
    uint8_t* tiff = jpeg.data() + (segment.data() - jpeg.data()) + sizeof(ExifSignature);
    const size_t size = segment.size() - sizeof(ExifSignature);
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
        return false;
    }
    auto read16 = [&](size_t at) -> uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto read32 = [&](size_t at) -> uint32_t {
        return little ? read16(at) | (read16(at + 2) << 16) : (read16(at) << 16) | read16(at + 2);
    };
    const size_t ifd = read32(4);
    if (ifd + 2 > size) {
        return false;
    }
    const size_t count = read16(ifd);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (entry + 12 > size) {
            return false;
        }
        if (read16(entry) == OrientationTag) {
            if (read16(entry + 2) != 3 /* SHORT */ || read32(entry + 4) != 1) {
                return false;
            }
            tiff[entry + 8] = little ? 1 : 0;
            tiff[entry + 9] = little ? 0 : 1;
            return true;
        }
    }
    return false;
}

// The lossless operation that turns a picture stored with this orientation upright.
int UprightOperation(int orientation) {
    switch (orientation) {
    case 2:
        return TJXOP_HFLIP;
    case 3:
        return TJXOP_ROT180;
    case 4:
        return TJXOP_VFLIP;
    case 5:
        return TJXOP_TRANSPOSE;
    case 6:
        return TJXOP_ROT90;
    case 7:
        return TJXOP_TRANSVERSE;
    case 8:
        return TJXOP_ROT270;
    default:
        return TJXOP_NONE;
    }
}

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

Result<std::vector<uint8_t>> Transformed(const QByteArray& jpeg, int operation, int options) {
    const std::unique_ptr<void, TurboJpegFree> handle(tjInitTransform());
    if (!handle) {
        return Fail("cannot start the JPEG transformer");
    }
    // The transformer holds every coefficient of the picture at once: a small file that
    // declares a huge picture (a slide of a saver opened as a project) is refused as the
    // player's decoder refuses it, before any of that memory is taken.
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                            &colourspace) != 0) {
        return Fail(std::string("damaged JPEG picture: ") + tjGetErrorStr2(handle.get()));
    }
    if (static_cast<int64_t>(width) * height > MaxPicturePixels) {
        return Fail("JPEG picture too large: " + std::to_string(width) + "x" + std::to_string(height));
    }
    tjtransform transform{};
    transform.op = operation;
    transform.options = options;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int status = tjTransform(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                   static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &transform, 0);
    const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, &tjFree);
    // A warning (a damaged but readable stream) still gives a whole picture.
    if ((status != 0 && tjGetErrorCode(handle.get()) != TJERR_WARNING) || out == nullptr || outSize == 0) {
        return Fail(std::string("cannot turn the JPEG picture upright: ") + tjGetErrorStr2(handle.get()));
    }
    return std::vector<uint8_t>(out, out + outSize);
}

} // namespace

PhotoInfo ReadPhotoInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return PhotoInfoOf(Span(file.read(ExifSearchBytes)));
}

Result<std::vector<uint8_t>> PackedFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    const auto all = Span(bytes);
    const int orientation = PhotoInfoOf(all.first(std::min<size_t>(all.size(), ExifSearchBytes))).Orientation;
    if (orientation == 1) {
        return std::vector<uint8_t>(all.begin(), all.end());
    }
    // Whole blocks only: the edge blocks of a size that is not a multiple of the block
    // cannot be moved losslessly, so those few rows or columns are dropped.
    auto upright = Transformed(bytes, UprightOperation(orientation), TJXOPT_TRIM);
    if (!upright.ok()) {
        return std::move(upright).About(path.toStdString());
    }
    // The other markers (colour profile, date) are kept, with the orientation now 1; if
    // the tag cannot be rewritten, every marker goes, so that no viewer turns the
    // picture a second time.
    if (MarkUpright(*upright) && PhotoInfoOf(*upright).Orientation == 1) {
        return upright;
    }
    return Transformed(bytes, UprightOperation(orientation), TJXOPT_TRIM | TJXOPT_COPYNONE)
        .About(path.toStdString());
}

} // namespace tessaviro::studio
