/*
 * Implements a widget that keeps two rasters: bitmap_, which callers draw slides into, and shown_,
 * what the window displays right now. Changed and RepaintFromBitmap copy bitmap_ into shown_ and
 * repaint at once, while WindowSurface writes transition frames straight into shown_ and leaves
 * bitmap_ alone. paintEvent maps the window's logical rectangle to raster pixels through ratio_,
 * draws them one to one and fills anything beyond the raster with black. BeginUpdate and EndUpdate
 * only hold back the repaint that Changed would do.
 */
#include "slideshow/DisplayImage.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace tessaviro {

// Each side is rounded on its own: a 1366 x 768 window at ratio 1.5 gives 2049 x 1152.
QSize DevicePixelSize(QSize logical, qreal ratio) {
    return {qRound(logical.width() * ratio), qRound(logical.height() * ratio)};
}

int32_t WindowSurface::Width() const {
    return image_.shown_.Width();
}
int32_t WindowSurface::Height() const {
    return image_.shown_.Height();
}

void WindowSurface::CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) {
    if (srcRect.IsEmpty() || dstRect.IsEmpty()) {
        return;
    }
    // Only shown_ changes, so the next RepaintFromBitmap replaces these transition pixels with the
    // bitmap.
    image_.shown_.CopyFrom(source, srcRect, dstRect);
    image_.ShowRect(dstRect);
}

void WindowSurface::ReadInto(const Rect& rect, Raster32& target) const {
    target.CopyFrom(image_.shown_, rect, {0, 0, rect.Width(), rect.Height()});
}

Raster32* WindowSurface::Canvas() {
    // Null while the raster has not been sized yet.
    return image_.shown_.IsEmpty() ? nullptr : &image_.shown_;
}

void WindowSurface::ShowCanvas(const Rect& rect) {
    image_.ShowRect(rect);
}

DisplayImage::DisplayImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

void DisplayImage::SetRasterSize(int32_t width, int32_t height) {
    // Zero or negative sizes still give a raster of at least one pixel per side.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == bitmap_.Width() && height == bitmap_.Height()) {
        return;
    }
    Raster32 bitmap(width, height);
    if (!bitmap_.IsEmpty()) {
        const Rect kept = bitmap_.Bounds().Intersected(bitmap.Bounds());
        bitmap.CopyFrom(bitmap_, kept, kept);
    }
    bitmap_ = std::move(bitmap);
    Raster32 shown(width, height);
    // The new screen raster starts opaque black, and the overlap with the old one is copied at the
    // same place so what still fits keeps showing.
    shown.Fill(0xFF000000u);
    if (!shown_.IsEmpty()) {
        shown.CopyFrom(shown_, shown_.Bounds().Intersected(shown.Bounds()),
                       shown_.Bounds().Intersected(shown.Bounds()));
    }
    shown_ = std::move(shown);
}

void DisplayImage::ShowNotice(const QString& text, qreal scale) {
    {
        // The painter lives in this block so its drawing is finished before RepaintFromBitmap
        // copies the bitmap.
        QPainter painter(&bitmap_.Image());
        painter.scale(scale, scale);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(QApplication::font());
        const QFontMetrics metrics(painter.font());
        // The baseline lies one ascent below y 200, so the text's top stands at (100, 200) before
        // scaling; the opaque mode paints white behind the glyphs.
        painter.drawText(QPoint(100, 200 + metrics.ascent()), text);
    }
    RepaintFromBitmap();
}

void DisplayImage::SetPixelRatio(qreal ratio) {
    // A ratio of zero or less is ignored, and update() only queues a repaint, unlike ShowRect.
    if (ratio > 0 && ratio != ratio_) {
        ratio_ = ratio;
        update();
    }
}

void DisplayImage::Changed() {
    if (!Updating()) {
        RepaintFromBitmap();
    }
}

void DisplayImage::RepaintFromBitmap() {
    shown_.CopyFrom(bitmap_, bitmap_.Bounds(), bitmap_.Bounds());
    ShowRect(bitmap_.Bounds());
}

void DisplayImage::ShowRect(const Rect& rect) {
    // Nothing is painted for an empty or off-raster rectangle or a hidden widget.
    const Rect r = rect.Normalized().Intersected(shown_.Bounds());
    if (r.IsEmpty() || !isVisible()) {
        return;
    }
    // Synchronous: a transition frame must reach the screen before the worker goes on.
    const Rect w = CoveringRect(r, 1.0 / ratio_);
    repaint(QRect(w.Left, w.Top, w.Width(), w.Height()));
}

void DisplayImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (shown_.IsEmpty()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // The alpha byte means nothing on screen: show the pixels as opaque RGB.
    const QImage& img = shown_.Image();
    // Wraps the same pixel memory without copying; read as RGB32, the alpha byte is ignored.
    const QImage opaque(img.constBits(), img.width(), img.height(), img.bytesPerLine(), QImage::Format_RGB32);
    // Source mode replaces the window's pixels rather than blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect r = event->rect();
    // The raster's pixels under the logical rectangle, drawn to the same place: where
    // the ratio is the screen's, each lands on one device pixel.
    const Rect px = CoveringRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, ratio_)
                        .Intersected({0, 0, img.width(), img.height()});
    if (!px.IsEmpty()) {
        painter.drawImage(
            QRectF(px.Left / ratio_, px.Top / ratio_, px.Width() / ratio_, px.Height() / ratio_), opaque,
            QRectF(px.Left, px.Top, px.Width(), px.Height()));
    }
    // Outside the raster (a window larger than it) stays black.
    const Rect covered = CoveringRect({0, 0, img.width(), img.height()}, 1.0 / ratio_);
    // The part of the damaged area that the raster's logical extent does not reach.
    const QRegion outside = QRegion(r) - QRegion(0, 0, covered.Width(), covered.Height());
    for (const QRect& o : outside) {
        painter.fillRect(o, Qt::black);
    }
}

} // namespace tessaviro
