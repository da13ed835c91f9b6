/*
 * Makes list thumbnails of slide files. Pictures are decoded at reduced size with the player's
 * decoder, turned upright by their photo orientation and fitted into a box in device pixels.
 * Clips, Flash movies, unsupported files and unreadable pictures get a drawn placeholder with a
 * label instead. A ThumbnailBox's logical size and device pixel ratio decide the pixel size of
 * every image made. The ratio is also set on each image so it paints at logical size.
 */
#include "core/Thumbnail.h"

#include "core/PhotoInfo.h"
#include "draw/decode/Decode.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace tessaviro::studio {
namespace {

// The size of w x h fitted into the box, keeping its shape; never enlarged, at least 1.
QSize FittedSize(QSize size, QSize box) {
    // Already fitting: 100x80 in a 160x120 box stays 100x80.
    if (size.width() <= box.width() && size.height() <= box.height()) {
        return size;
    }
    // Example: 4000x3000 into 160x160 gives 160x120. expandedTo keeps a thin picture from reaching
    // zero: 10000x1 into 100x100 gives 100x0, raised to 100x1.
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool SwapsSides(int orientation) {
    // Orientations 5 to 8 include a quarter turn, so width and height trade places once upright.
    return orientation >= 5 && orientation <= 8;
}

QString KindLabel(MediaKind kind, bool unreadable) {
    if (unreadable) {
        return QCoreApplication::translate("Thumbnail", "Cannot be read");
    }
    switch (kind) {
    case MediaKind::Clip:
        return QCoreApplication::translate("Thumbnail", "Video clip");
    case MediaKind::Movie:
        return QCoreApplication::translate("Thumbnail", "Flash movie");
    case MediaKind::Picture:
        return QCoreApplication::translate("Thumbnail", "Picture");
    case MediaKind::Unsupported:
        break;
    }
    return QCoreApplication::translate("Thumbnail", "Not a slide");
}

Thumbnail PictureThumbnail(const QString& path, const ThumbnailBox& box, const std::atomic<bool>* cancel) {
    Thumbnail thumb;
    thumb.Path = path;
    thumb.Kind = MediaKind::Picture;
    const int orientation = ReadPhotoInfo(path).Orientation;
    const QSize deviceBox = box.DevicePixels();

    DecodeRequest request;
    // Decoded no larger than the box needs, in the picture's stored orientation.
    request.WantFor = [&](int32_t width, int32_t height) {
        const bool swap = SwapsSides(orientation);
        const QSize upright = swap ? QSize(height, width) : QSize(width, height);
        const QSize fitted = FittedSize(upright, deviceBox);
        return swap ? std::pair{fitted.height(), fitted.width()} : std::pair{fitted.width(), fitted.height()};
    };
    request.ReduceToWant = true;
    request.Cancel = cancel;
    // The extension as the package will store it, so the decoder chosen is the player's.
    auto decoded = DecodePictureFile(path, PackageExtension(path), request);
    thumb.Verdict = VerdictOf(decoded.status());
    // A picture that fails to decode still gets a thumbnail: the unreadable placeholder, with the
    // reason in Verdict.
    if (!decoded.ok()) {
        thumb.Image = ThumbnailPlaceholder(MediaKind::Picture, box, true);
        thumb.Placeholder = true;
        return thumb;
    }
    const QSize full(decoded->FullWidth, decoded->FullHeight);
    // PictureSize is the full upright size, not the reduced decoded one.
    thumb.PictureSize = SwapsSides(orientation) ? full.transposed() : full;
    QImage image = TurnedUpright(decoded->Picture.Pixels.Image(), orientation);
    const QSize fitted = FittedSize(image.size(), deviceBox);
    // Decoding only reduces near the box; this scale makes it fit exactly and is skipped when it
    // already does.
    if (fitted != image.size()) {
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(box.DevicePixelRatio);
    thumb.Image = std::move(image);
    return thumb;
}

} // namespace

QSize ThumbnailBox::DevicePixels() const {
    // A ratio of zero or below counts as 1.
    const qreal ratio = DevicePixelRatio > 0 ? DevicePixelRatio : 1.0;
    // Rounded, and at least 1 on each side: 100x75 at ratio 1.5 gives 150x113.
    return QSize(std::max(1, static_cast<int>(std::lround(Logical.width() * ratio))),
                 std::max(1, static_cast<int>(std::lround(Logical.height() * ratio))));
}

Thumbnail MakeThumbnail(const QString& path, const ThumbnailBox& box, const std::atomic<bool>* cancel) {
    const MediaKind kind = SlideKindOfFile(path);
    // Only pictures are decoded; other kinds never open the file.
    if (kind == MediaKind::Picture) {
        return PictureThumbnail(path, box, cancel);
    }
    Thumbnail thumb;
    thumb.Path = path;
    thumb.Kind = kind;
    thumb.Image = ThumbnailPlaceholder(kind, box);
    thumb.Placeholder = true;
    if (kind == MediaKind::Unsupported) {
        // Only an unsupported file gets a failing verdict; clips and movies keep the default.
        thumb.Verdict = {false,
                         QCoreApplication::translate("Thumbnail", "not a picture, clip or Flash movie")};
    }
    return thumb;
}

QImage TurnedUpright(const QImage& image, int orientation) {
    // What brings each stored orientation upright: a turn clockwise, then a mirror left
    // to right.
    struct Turn {
        int Degrees;
        bool Mirror;
    };
    static constexpr Turn Turns[] = {
        {0, false},   // 1: as stored
        {0, true},    // 2: mirrored left to right
        {180, false}, // 3: upside down
        {180, true},  // 4: mirrored top to bottom
        {90, true},   // 5: transposed
        {90, false},  // 6: wants a quarter turn clockwise
        {270, true},  // 7: transversed
        {270, false}, // 8: wants a quarter turn counter-clockwise
    };
    // Orientation 1 and any value outside 1 to 8 return the image unchanged.
    if (orientation < 2 || orientation > 8) {
        return image;
    }
    // The table starts at orientation 1: 6 picks the sixth entry, a 90-degree turn with no mirror.
    const Turn turn = Turns[orientation - 1];
    QImage turned = turn.Degrees == 0 ? image : image.transformed(QTransform().rotate(turn.Degrees));
    // The mirror comes after the turn. For 5, a quarter turn clockwise then a left-right flip
    // moves each pixel (x, y) to (y, x).
    return turn.Mirror ? turned.mirrored(true, false) : turned;
}

QImage ThumbnailPlaceholder(MediaKind kind, const ThumbnailBox& box, bool unreadable) {
    // The image is sized in device pixels while drawing uses logical units. With the ratio set,
    // the painter scales the logical area to fill the image.
    QImage image(box.DevicePixels(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(box.DevicePixelRatio);
    image.fill(unreadable ? QColor(96, 40, 40) : QColor(48, 48, 52));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(box.Logical));
    painter.setPen(QPen(QColor(150, 150, 156), 1.0));
    // The half-pixel inset keeps the one-unit outline inside the image.
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    if (kind == MediaKind::Clip && !unreadable) {
        // The holes of a film strip along the top and bottom edges.
        painter.setBrush(QColor(150, 150, 156));
        painter.setPen(Qt::NoPen);
        // Each hole is a fourteenth of the height, at least 2, repeated every 2.5 holes while a
        // whole one fits. At height 112 the holes are 8 wide at x 8, 28, 48 and so on, with tops
        // at 4.8 and 99.2.
        const qreal hole = std::max<qreal>(2.0, area.height() / 14.0);
        for (qreal x = hole; x + hole <= area.width(); x += hole * 2.5) {
            painter.drawRect(QRectF(x, hole * 0.6, hole, hole));
            painter.drawRect(QRectF(x, area.height() - hole * 1.6, hole, hole));
        }
    }
    QFont font = painter.font();
    // The label is a seventh of the height, at least 8 pixels: height 112 gives 16.
    font.setPixelSize(std::max(8, static_cast<int>(area.height() / 7)));
    painter.setFont(font);
    painter.setPen(QColor(225, 225, 230));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, KindLabel(kind, unreadable));
    return image;
}

} // namespace tessaviro::studio
