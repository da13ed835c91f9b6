#include "draw/Placement.h"

#include "draw/RowOps.h"

#include <QPainter>
#include <cmath>

namespace tessaviro {
namespace {

// A view of a raster's pixels as an opaque Qt image (no copy). Qt's opaque paths are
// several times faster than its straight-alpha ones, and every stretch here is opaque.
QImage OpaqueView(const Raster32& raster) {
    const QImage& image = raster.Image();
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_RGB32);
}

QImage WritableOpaqueView(Raster32& raster) {
    QImage& image = raster.Image();
    return QImage(image.bits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
}

// Round half to even, as the placement arithmetic asks.
int32_t RoundEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

void StretchOpaque(const QImage& source, Raster32& target, const Rect& R) {
    const Rect clipped = R.Intersected(target.Bounds());
    if (clipped.IsEmpty() || source.isNull()) {
        return;
    }
    QImage out = WritableOpaqueView(target);
    if (R.Width() == source.width() && R.Height() == source.height()) {
        // One to one: a plain copy of the visible part.
        for (int32_t y = clipped.Top; y < clipped.Bottom; ++y) {
            const auto* in =
                reinterpret_cast<const uint32_t*>(source.constScanLine(y - R.Top)) + (clipped.Left - R.Left);
            uint32_t* row = target.Row(y) + clipped.Left;
            for (int32_t x = 0; x < clipped.Width(); ++x) {
                row[x] = in[x] | 0xFF000000u;
            }
        }
        return;
    }
    if (R.Width() <= source.width() && R.Height() <= source.height()) {
        // A reduction: average down to R's size, then copy the visible part. The
        // scaled copy is never larger than the source.
        const QImage reduced =
            source.scaled(R.Width(), R.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!reduced.isNull()) {
            StretchOpaque(reduced.format() == QImage::Format_RGB32
                              ? reduced
                              : reduced.convertToFormat(QImage::Format_RGB32),
                          target, R);
            return;
        }
    }
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setClipRect(QRect(clipped.Left, clipped.Top, clipped.Width(), clipped.Height()));
    painter.drawImage(QRectF(R.Left, R.Top, R.Width(), R.Height()), source);
}

// The mask as the composition sees it: composed over opaque black, so a mask pixel's
// own alpha darkens it. Most masks are opaque and need no copy.
Raster32 MaskOnBlack(const Raster32& mask) {
    bool opaque = true;
    for (int32_t y = 0; y < mask.Height() && opaque; ++y) {
        opaque = RowIsOpaque(mask.Row(y), mask.Width());
    }
    if (opaque) {
        return mask;
    }
    Raster32 flat(mask.Width(), mask.Height());
    for (int32_t y = 0; y < flat.Height(); ++y) {
        FlattenOnBlackRow(flat.Row(y), mask.Row(y), mask.Width());
    }
    return flat;
}

} // namespace

Rect FitRect(int32_t W, int32_t H, int32_t w, int32_t h) {
    if (W == 0 || H == 0 || w == 0 || h == 0) {
        return {0, 0, W, H};
    }
    int32_t width = 0;
    int32_t height = 0;
    if (static_cast<double>(w) / h >= static_cast<double>(W) / H) {
        width = W;
        height = RoundEven(static_cast<double>(int64_t{h} * W) / w);
    } else {
        height = H;
        width = RoundEven(static_cast<double>(int64_t{w} * H) / h);
    }
    const int32_t dx = (W - width) / 2;
    const int32_t dy = (H - height) / 2;
    return {dx, dy, dx + width, dy + height};
}

void ApplyMaskAlpha(Raster32& target, const Raster32& maskScaled) {
    if (target.Width() != maskScaled.Width() || target.Height() != maskScaled.Height()) {
        return;
    }
    for (int32_t y = 0; y < target.Height(); ++y) {
        AlphaFromBlueRow(target.Row(y), maskScaled.Row(y), target.Width());
    }
}

void StretchSmooth(const Raster32& source, Raster32& target, const Rect& R) {
    StretchOpaque(OpaqueView(source), target, R);
}

void DrawRasterMasked(Raster32& picture, Raster32& target, const Rect& R, const Raster32* mask) {
    DrawRasterMasked(picture, target, R, mask, R);
}

void DrawRasterMasked(Raster32& picture, Raster32& target, const Rect& R, const Raster32* mask,
                      const Rect& pictureRect) {
    for (int32_t y = 0; y < picture.Height(); ++y) {
        // Cached pictures are opaque already; reading is cheaper than writing them again.
        if (!RowIsOpaque(picture.Row(y), picture.Width())) {
            SetOpaqueRow(picture.Row(y), picture.Width());
        }
    }
    const Rect visible = R.Intersected(target.Bounds());
    if (visible.IsEmpty() || picture.IsEmpty()) {
        return;
    }
    if (mask == nullptr) {
        // Blending an opaque picture is a plain replacement inside R.
        StretchSmooth(picture, target, pictureRect);
        return;
    }
    // Only the visible part of R is worked on: outside it, the temporary picture and
    // mask of the full-size method are transparent and black and change nothing.
    const Rect local = R.Translated(-visible.Left, -visible.Top);
    Raster32 stretched(visible.Width(), visible.Height());
    Raster32 maskStretched(visible.Width(), visible.Height());
    if (stretched.IsEmpty() || maskStretched.IsEmpty()) {
        StretchSmooth(picture, target, pictureRect);
        return;
    }
    StretchSmooth(picture, stretched, pictureRect.Translated(-visible.Left, -visible.Top));
    if (!mask->IsEmpty()) {
        StretchSmooth(MaskOnBlack(*mask), maskStretched, local);
    } else {
        // An empty mask (one that could not be read) hides the picture entirely.
        maskStretched.Fill(0xFF000000u);
    }
    for (int32_t y = 0; y < visible.Height(); ++y) {
        BlendByMaskRow(target.Row(visible.Top + y) + visible.Left, stretched.Row(y), maskStretched.Row(y),
                       visible.Width());
    }
}

void DrawGraphicMasked(const Graphic& graphic, Raster32& target, const Rect& R, const Raster32* mask) {
    Raster32 raster = graphic.ToRaster();
    DrawRasterMasked(raster, target, R, mask);
}

void DrawGraphicScaled(const Graphic& graphic, DrawSurface& surface, const Rect& R, int32_t W, int32_t H) {
    if (W <= 0 || H <= 0) {
        return;
    }
    Raster32 area(W, H);
    if (area.IsEmpty()) {
        return;
    }
    surface.ReadInto({0, 0, W, H}, area);
    if (R.Left < R.Right && R.Top < R.Bottom) {
        DrawGraphicMasked(graphic, area, R, nullptr);
    }
    surface.CopyFrom(area, area.Bounds(), area.Bounds());
}

void TileGraphic(DrawSurface& surface, int32_t W, int32_t H, const Graphic& graphic) {
    const int32_t w = graphic.Width();
    const int32_t h = graphic.Height();
    if (w <= 0 || h <= 0) {
        return;
    }
    for (int32_t y = 0; y < H; y += h) {
        for (int32_t x = 0; x < W; x += w) {
            graphic.DrawAt(surface, x, y);
        }
    }
}

void FitGraphic(DrawSurface& surface, int32_t W, int32_t H, const Graphic& graphic) {
    DrawGraphicScaled(graphic, surface, FitRect(W, H, graphic.Width(), graphic.Height()), W, H);
}

void CenterGraphic(DrawSurface& surface, int32_t W, int32_t H, const Graphic& graphic) {
    const int32_t x = (W - graphic.Width()) / 2;
    const int32_t y = (H - graphic.Height()) / 2;
    if (x >= 0 && y >= 0) {
        graphic.DrawAt(surface, x, y);
        return;
    }
    DrawGraphicScaled(graphic, surface, FitRect(W, H, graphic.Width(), graphic.Height()), W, H);
}

void DrawBackgroundPicture(DrawSurface& surface, int32_t W, int32_t H, int32_t mode, const Graphic& graphic) {
    switch (mode) {
    case BackgroundTiled:
        TileGraphic(surface, W, H, graphic);
        break;
    case BackgroundFitted:
        FitGraphic(surface, W, H, graphic);
        break;
    default:
        CenterGraphic(surface, W, H, graphic);
        break;
    }
}

} // namespace tessaviro
