/*
 * Paints two-colour gradients into a raster. DrawGradientInto first fills the raster with white,
 * then picks the painting function whose style number matches. Each painting function steps a band
 * index i up to a divisor d, sets BandPainter's pixel to GradientBandColor(i, d) and fills a shape
 * with it, so later bands cover earlier ones. DrawGradient paints into a temporary raster and
 * copies it to the target at (0, 0).
 */
#include "draw/Gradient.h"

#include "base/MulDiv.h"
#include "draw/Raster32.h"
#include "draw/Shapes.h"

#include <cmath>

namespace tessaviro {
namespace {

// The byte at the given shift; shifts 0, 8 and 16 pick the three colour channels.
constexpr int32_t Channel(uint32_t color, int shift) {
    return static_cast<int32_t>((color >> shift) & 0xFF);
}

// trunc() of a double: the conversion truncates toward zero.
inline int32_t Trunc(double v) {
    return static_cast<int32_t>(v);
}

// Holds the two end colours and the current band pixel; Brush must run before each band's shapes,
// since they all fill with pixel_.
class BandPainter {
public:
    BandPainter(Raster32& raster, uint32_t startColor, uint32_t endColor)
        : raster_(raster), start_(startColor), end_(endColor) {}

    void Brush(int32_t i, int32_t d) { pixel_ = PixelFromColorRef(GradientBandColor(start_, end_, i, d)); }
    void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) { FillRect(raster_, {l, t, r, b}, pixel_); }
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        FillEllipse(raster_, {x1, y1, x2, y2}, pixel_);
    }
    void Polygon(std::initializer_list<Point> points) {
        FillPolygon(raster_, std::span<const Point>(points.begin(), points.size()), pixel_);
    }

private:
    Raster32& raster_;
    uint32_t start_;
    uint32_t end_;
    uint32_t pixel_ = 0;
};

void VerticalBands(BandPainter& p, int32_t W, int32_t H) {
    for (int32_t i = 0; i <= 255; ++i) {
        p.Brush(i, 255);
        // The width is split into 256 columns; with W = 1024, band 3 covers x 12 to 16. Band 255
        // with d = 255 gets exactly the end colour.
        p.Rectangle(MulDiv(i, W, 256), 0, MulDiv(i + 1, W, 256), H);
    }
}

void HorizontalBands(BandPainter& p, int32_t W, int32_t H) {
    for (int32_t i = 0; i <= 255; ++i) {
        p.Brush(i, 255);
        p.Rectangle(0, MulDiv(i, H, 256), W, MulDiv(i + 1, H, 256));
    }
}

// The ellipses start a quarter of the size outside each edge and shrink toward the centre over 156
// steps. With w = 620, dx is 3, so the first ellipse spans x from -152 to 776. The divisor 155
// brings the last ring to the end colour.
void EllipticalRings(BandPainter& p, int32_t W, int32_t H) {
    const double w = W;
    const double h = H;
    double x1 = -w / 4;
    double x2 = w + w / 4 + 4;
    double y1 = -h / 4;
    double y2 = h + h / 4 + 4;
    const double dx = (w / 4 + w / 2) / 155;
    const double dy = (h / 4 + h / 2) / 155;
    for (int32_t i = 0; i <= 155; ++i) {
        x1 += dx;
        x2 -= dx;
        y1 += dy;
        y2 -= dy;
        p.Brush(i, 155);
        p.Ellipse(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2));
    }
}

// The first rectangle is the whole raster; each later one moves every edge in by W/510, so with W
// = 1020 ring i starts at x = 2i.
void RectangularRings(BandPainter& p, int32_t W, int32_t H) {
    double x1 = 0;
    double y1 = 0;
    double x2 = W;
    double y2 = H;
    const double dx = static_cast<double>(W) / 2 / 255;
    const double dy = static_cast<double>(H) / 2 / 255;
    for (int32_t i = 0; i <= 255; ++i) {
        p.Brush(i, 255);
        p.Rectangle(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2));
        x1 += dx;
        x2 -= dx;
        y1 += dy;
        y2 -= dy;
    }
}

void MirroredRows(BandPainter& p, int32_t W, int32_t H) {
    const int32_t R = H / 2;
    // With a height of 0 or 1 the divisor would be zero, so the raster stays white.
    if (R == 0) {
        return;
    }
    // Row i and its mirror H-1-i share a colour; with H = 5, rows 0 and 4 get the start colour and
    // row 2 the end colour.
    for (int32_t i = 0; i <= R; ++i) {
        p.Brush(i, R);
        p.Rectangle(0, i, W, i + 1);
        p.Rectangle(0, H - 1 - i, W, H - i);
    }
}

void MirroredColumns(BandPainter& p, int32_t W, int32_t H) {
    const int32_t R = W / 2;
    if (R == 0) {
        return;
    }
    for (int32_t i = 0; i <= R; ++i) {
        p.Brush(i, R);
        p.Rectangle(i, 0, i + 1, H);
        p.Rectangle(W - 1 - i, 0, W - i, H);
    }
}

void FourWayFan(BandPainter& p, int32_t W, int32_t H) {
    const Point c{W / 2, H / 2};
    for (int32_t i = 0; i <= 255; ++i) {
        const int32_t x1 = MulDiv(i, W, 255);
        const int32_t x2 = MulDiv(i + 1, W, 255);
        const int32_t y1 = MulDiv(i, H, 255);
        const int32_t y2 = MulDiv(i + 1, H, 255);
        p.Brush(i, 255);
        // Each band paints four triangles from the centre, one against each edge; the right and
        // bottom triangles count from the far end, so the bands mirror the left and top ones.
        p.Polygon({c, {0, y1}, {0, y2}});
        p.Polygon({c, {W, H - y1}, {W, H - y2}});
        p.Polygon({c, {x1, 0}, {x2, 0}});
        p.Polygon({c, {W - x1, H}, {W - x2, H}});
    }
}

// The quadrilateral keeps corners (0, H) and (W, 0) while its other two corners move from (0, 0)
// and (W, H) toward the centre, narrowing the shape onto that diagonal.
void DiagonalFold(BandPainter& p, int32_t W, int32_t H) {
    for (int32_t i = 0; i <= 255; ++i) {
        const int32_t x = MulDiv(i, W / 2, 255);
        const int32_t y = MulDiv(i, H / 2, 255);
        p.Brush(i, 255);
        p.Polygon({{x, y}, {0, H}, {W - x, H - y}, {W, 0}});
    }
}

// One row per style number the package can name, in the order of the style map.
struct GradientStyleRow {
    int32_t style;
    void (*paint)(BandPainter&, int32_t W, int32_t H);
};

// Style numbers absent here (6 to 9, 11 and others) match no row, so the raster keeps its white
// fill.
constexpr GradientStyleRow GradientStyles[] = {
    {0, VerticalBands}, {1, HorizontalBands}, {2, EllipticalRings}, {3, RectangularRings},
    {4, MirroredRows},  {5, MirroredColumns}, {10, FourWayFan},     {12, DiagonalFold},
};

} // namespace

uint32_t GradientBandColor(uint32_t startColor, uint32_t endColor, int32_t i, int32_t d) {
    uint32_t color = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t s = Channel(startColor, shift);
        const int32_t delta = Channel(endColor, shift) - s;
        // Example: start channel 0x10, end 0x30, i = 128, d = 255 gives 0x10 + 16 = 0x20. The mask
        // keeps the sum in one byte.
        const uint32_t c = static_cast<uint32_t>(s + MulDiv(i, delta, d)) & 0xFF;
        color |= c << shift;
    }
    return color;
}

void DrawGradientInto(Raster32& raster, int32_t style, uint32_t startColor, uint32_t endColor) {
    raster.Fill(0xFFFFFFFFu);
    if (raster.IsEmpty()) {
        return;
    }
    BandPainter painter(raster, startColor, endColor);
    for (const GradientStyleRow& row : GradientStyles) {
        if (row.style == style) {
            row.paint(painter, raster.Width(), raster.Height());
            break;
        }
    }
}

void DrawGradient(DrawSurface& target, int32_t style, uint32_t startColor, uint32_t endColor,
                  const Rect& area) {
    if (area.Right <= 0 || area.Bottom <= 0) {
        return;
    }
    Raster32 bands(area.Right, area.Bottom);
    if (bands.IsEmpty()) {
        return;
    }
    DrawGradientInto(bands, style, startColor, endColor);
    target.CopyFrom(bands, bands.Bounds(), bands.Bounds());
}

} // namespace tessaviro
