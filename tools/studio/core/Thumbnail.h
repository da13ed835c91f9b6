#pragma once

#include "core/MediaKinds.h"
#include "core/PictureCheck.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace tessaviro::studio {

// The box a thumbnail fits in: its size on the screen in logical pixels and the
// screen's device pixel ratio, so a thumbnail is sharp on a high-density screen.
struct ThumbnailBox {
    QSize Logical{160, 90};
    qreal DevicePixelRatio = 1.0;

    // The box in device pixels (at least 1 x 1).
    QSize DevicePixels() const;
    bool operator==(const ThumbnailBox&) const = default;
};

// A slide file as the window shows it in a list.
struct Thumbnail {
    QString Path;
    MediaKind Kind = MediaKind::Unsupported;
    // Fits the box in device pixels, keeping the picture's shape, with the box's device
    // pixel ratio set on it. Pictures are turned upright by the photo's orientation.
    // Clips, Flash movies, unreadable pictures and other files get a drawn placeholder
    // that names their kind; Placeholder says so.
    QImage Image;
    bool Placeholder = false;
    // For a picture: whether the player can read it (the same decode made the image).
    // Clips and movies are not checked here and count as readable; other files are not.
    PictureVerdict Verdict;
    // The picture's own size, upright; empty for anything else than a readable picture.
    QSize PictureSize;
};

// Makes the thumbnail of one file, in the calling thread (the loader calls it from its
// pool). Pictures are decoded by the player's decoders at the smallest size that still
// covers the box. When cancel is raised the decode stops early; the result is then of no
// use.
Thumbnail MakeThumbnail(const QString& path, const ThumbnailBox& box,
                        const std::atomic<bool>* cancel = nullptr);

// The image turned as an EXIF orientation (1..8) says, so that it is upright; other
// values leave it as it is.
QImage TurnedUpright(const QImage& image, int orientation);

// The placeholder drawn for a file of this kind that has no picture to show (the box's
// size in device pixels, its device pixel ratio set). unreadable marks a picture the
// player cannot read.
QImage ThumbnailPlaceholder(MediaKind kind, const ThumbnailBox& box, bool unreadable = false);

} // namespace tessaviro::studio
