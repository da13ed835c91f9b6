/*
 * Makes a fixed-size Windows bitmap from a picture file. It reads the bytes as they would be
 * packed and decodes them with the player's decoder, asking for about the target size. It then
 * scales the result to cover the box and cuts out the middle.
 */
#include "core/SaverBuildPictures.h"

#include "core/PhotoInfo.h"
#include "draw/decode/Decode.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

namespace tessaviro::studio {

Result<std::vector<uint8_t>> MakeBitmapFromPicture(const QString& path, int width, int height) {
    // Sizes of zero or below are refused before anything is read; 0 by 60 fails as "no picture of
    // 0x60".
    if (width <= 0 || height <= 0) {
        return Fail("no picture of " + std::to_string(width) + "x" + std::to_string(height));
    }
    // The bytes as the saver will hold them, so that a photo taken on its side gives
    // an upright banner too.
    Result<std::vector<uint8_t>> bytes = PackedFileBytes(path);
    if (!bytes) {
        return bytes.error();
    }
    DecodeRequest request;
    request.WantWidth = width;
    request.WantHeight = height;
    Result<DecodedPicture> decoded =
        DecodePicture(QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())),
                      QFileInfo(path).suffix().toStdString(), request);
    if (!decoded) {
        return std::move(decoded).About(path.toStdString()).error();
    }
    const QImage picture = decoded->Picture.ToRaster().Image();
    // Example: a 400x300 picture for the 468x60 banner scales to 468x351. The copy then keeps rows
    // 145 to 204 of it.
    const QImage covering =
        picture.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage bitmap =
        covering.copy((covering.width() - width) / 2, (covering.height() - height) / 2, width, height)
            .convertToFormat(QImage::Format_RGB888);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "BMP")) {
        return Fail(path.toStdString(), "cannot make a bitmap of it");
    }
    // The whole .bmp file, header included.
    return std::vector<uint8_t>(file.begin(), file.end());
}

} // namespace tessaviro::studio
