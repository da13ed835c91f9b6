#include "draw/decode/Decode.h"

#include <QBuffer>
#include <QImageReader>

namespace tessaviro {

Result<DecodedPicture> DecodeWithQt(const QByteArray& bytes, const char* qtFormat,
                                    const DecodeRequest& request) {
    QByteArray data = bytes; // shares, no copy
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Qt's own guard against pictures that claim more memory than they should; our
    // pixel limit below is the tighter one for honest headers.
    reader.setAllocationLimit(
        static_cast<int>(std::min<int64_t>(request.MaxPixels * 4 / (1024 * 1024) + 1, 4096)));
    const QSize size = reader.size();
    if (size.isValid() && int64_t{size.width()} * size.height() > request.MaxPixels) {
        return Fail("picture of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                    " pixels is too large");
    }
    QImage image = reader.read(); // the first frame of an animation
    if (image.isNull()) {
        return Fail("cannot decode " + std::string(qtFormat) +
                    " picture: " + reader.errorString().toStdString());
    }
    if (int64_t{image.width()} * image.height() > request.MaxPixels) {
        return Fail("picture is too large");
    }
    DecodedPicture result;
    result.FullWidth = image.width();
    result.FullHeight = image.height();
    result.Picture.Pixels.Image() = image.convertToFormat(QImage::Format_ARGB32);
    if (result.Picture.Pixels.IsEmpty()) {
        return Fail("out of memory for the picture");
    }
    UpdateTransparency(result.Picture);
    return result;
}

} // namespace tessaviro
