#pragma once

#include "draw/DrawSurface.h"
#include "draw/Raster32.h"

#include <QSize>
#include <QWidget>
#include <cstdint>

namespace tessaviro {

class DisplayImage;

// The size in device pixels of a window of a logical size, where one logical pixel is
// ratio device pixels (the screen's scale: 2 on a doubled screen).
QSize DevicePixelSize(QSize logical, qreal ratio);

// The window surface of a display image: painting on it is on screen at once (the
// widget repaints synchronously, so every transition frame is shown) and is not kept
// in the display image's raster.
class WindowSurface final : public DrawSurface {
public:
    explicit WindowSurface(DisplayImage& image) : image_(image) {}

    int32_t Width() const override;
    int32_t Height() const override;
    void CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) override;
    void ReadInto(const Rect& rect, Raster32& target) const override;
    // The pixels the window shows from: a fade composes its frames straight into them.
    Raster32* Canvas() override;
    void ShowCanvas(const Rect& rect) override;

private:
    DisplayImage& image_;
};

// A control that holds a raster of its window's size and shows it. Writing into the
// raster and calling Changed() repaints the window unless an update is begun. On a
// scaled screen the raster has the window's size in device pixels and is shown one
// to one, so a slide keeps the screen's own resolution.
class DisplayImage : public QWidget {
    Q_OBJECT

public:
    explicit DisplayImage(QWidget* parent = nullptr);

    Raster32& Bitmap() { return bitmap_; }
    const Raster32& Bitmap() const { return bitmap_; }
    // Resizes the raster and what the screen shows; both keep what still fits, the
    // rest is new (zero in the raster, black on the screen).
    void SetRasterSize(int32_t width, int32_t height);
    // How many raster pixels make one of the control's logical pixels (1 unless the
    // raster is sized in device pixels on a scaled screen).
    void SetPixelRatio(qreal ratio);
    qreal PixelRatio() const { return ratio_; }

    // A line written over the picture at once, black on white, where it stands on an
    // unscaled screen (scale: raster pixels per pixel there). It stays until the next
    // picture.
    void ShowNotice(const QString& text, qreal scale);

    void BeginUpdate() { ++updateDepth_; }
    // Ending an update does not repaint.
    void EndUpdate() {
        if (updateDepth_ > 0) {
            --updateDepth_;
        }
    }
    bool Updating() const { return updateDepth_ > 0; }

    // Call after writing into Bitmap(): shows the raster unless an update is begun.
    void Changed();
    // Shows the raster, whatever the screen showed.
    void RepaintFromBitmap();

    DrawSurface& Surface() { return surface_; }
    // What the window shows right now (the raster or the last surface paints).
    const Raster32& Shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class WindowSurface;
    void ShowRect(const Rect& rect);

    Raster32 bitmap_;
    Raster32 shown_;
    WindowSurface surface_{*this};
    int updateDepth_ = 0;
    qreal ratio_ = 1.0;
};

} // namespace tessaviro
