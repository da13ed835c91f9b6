#include "config/SamplePictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace tessaviro {
namespace {

// A puff of a cloud: centre and radius as fractions of the cloud's box.
struct Puff {
    double x, y, r;
};

// A cloud's box, as fractions of the picture.
struct CloudBox {
    double left, top, width, height;
};

constexpr Puff CloudPuffs[] = {
    {0.18, 0.66, 0.20}, {0.36, 0.46, 0.27}, {0.58, 0.40, 0.30}, {0.78, 0.60, 0.22}, {0.50, 0.70, 0.25},
};

constexpr CloudBox Clouds[] = {
    {0.04, 0.16, 0.58, 0.34},  // the big one, left of the middle
    {0.62, 0.05, 0.34, 0.20},  // a small one high on the right
    {0.40, 0.52, 0.66, 0.30},  // a long one low on the right
    {-0.08, 0.76, 0.36, 0.16}, // a wisp at the bottom left
};

QPainterPath CloudShape(const QRectF& box) {
    QPainterPath path;
    // The puffs overlap: with the winding rule their union is one outline.
    path.setFillRule(Qt::WindingFill);
    const double unit = std::min(box.width(), box.height() * 1.6);
    for (const Puff& p : CloudPuffs) {
        const QPointF c(box.left() + p.x * box.width(), box.top() + p.y * box.height());
        path.addEllipse(c, p.r * unit, p.r * unit * 0.9);
    }
    // A flat, soft base.
    path.addRoundedRect(QRectF(box.left() + 0.08 * box.width(), box.top() + 0.58 * box.height(),
                               0.84 * box.width(), 0.30 * box.height()),
                        0.15 * box.height(), 0.15 * box.height());
    return path.simplified();
}

void DrawCloud(QPainter& painter, const QRectF& box) {
    const QPainterPath shape = CloudShape(box);
    // A soft rim first, then the body: lit from above, grey-blue underneath.
    painter.setPen(QPen(QColor(255, 255, 255, 70), std::max(1.0, box.height() * 0.08)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0.0, QColor(255, 255, 255));
    body.setColorAt(0.55, QColor(246, 249, 253));
    body.setColorAt(1.0, QColor(190, 207, 228));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawPath(shape);
}

} // namespace

Raster32 DrawCloudySky(int32_t width, int32_t height) {
    Raster32 raster(width, height);
    raster.Fill(0xFF000000u);
    QPainter painter(&raster.Image());
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width;
    const double h = height;

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(22, 84, 178));
    sky.setColorAt(0.55, QColor(76, 146, 226));
    sky.setColorAt(1.0, QColor(184, 220, 248));
    painter.fillRect(QRectF(0, 0, w, h), sky);

    // Sunlight from the upper right.
    QRadialGradient glow(QPointF(0.88 * w, 0.08 * h), 0.55 * w);
    glow.setColorAt(0.0, QColor(255, 255, 240, 150));
    glow.setColorAt(1.0, QColor(255, 255, 240, 0));
    painter.fillRect(QRectF(0, 0, w, h), glow);

    for (const CloudBox& c : Clouds) {
        DrawCloud(painter, QRectF(c.left * w, c.top * h, c.width * w, c.height * h));
    }
    return raster;
}

Raster32 DrawSunsetOverWater(int32_t width, int32_t height) {
    Raster32 raster(width, height);
    raster.Fill(0xFF000000u);
    QPainter painter(&raster.Image());
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width;
    const double h = height;
    const double horizon = std::round(0.58 * h);
    const QPointF sun(0.52 * w, horizon + 0.01 * h);
    const double sunRadius = 0.13 * w;

    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0.0, QColor(40, 26, 82));
    sky.setColorAt(0.38, QColor(150, 60, 110));
    sky.setColorAt(0.75, QColor(238, 118, 58));
    sky.setColorAt(1.0, QColor(255, 205, 110));
    painter.fillRect(QRectF(0, 0, w, horizon), sky);

    QRadialGradient glow(sun, 0.6 * w);
    glow.setColorAt(0.0, QColor(255, 226, 140, 190));
    glow.setColorAt(0.35, QColor(255, 170, 90, 70));
    glow.setColorAt(1.0, QColor(255, 170, 90, 0));
    painter.fillRect(QRectF(0, 0, w, horizon), glow);

    // Thin clouds lit from below, fading out at their ends.
    painter.setPen(Qt::NoPen);
    const struct {
        double x, y, len, thick;
    } streaks[] = {{0.02, 0.20, 0.50, 0.035}, {0.50, 0.28, 0.46, 0.03}, {0.16, 0.40, 0.36, 0.025}};
    for (const auto& st : streaks) {
        const QRectF r(st.x * w, st.y * h, st.len * w, std::max(1.5, st.thick * h));
        QLinearGradient g(r.left(), 0, r.right(), 0);
        g.setColorAt(0.0, QColor(255, 150, 120, 0));
        g.setColorAt(0.3, QColor(255, 160, 120, 150));
        g.setColorAt(0.7, QColor(250, 140, 130, 150));
        g.setColorAt(1.0, QColor(255, 150, 120, 0));
        painter.setBrush(g);
        painter.drawEllipse(r);
    }

    // The sun, half set.
    painter.save();
    painter.setClipRect(QRectF(0, 0, w, horizon));
    QRadialGradient disc(sun, sunRadius);
    disc.setColorAt(0.0, QColor(255, 252, 225));
    disc.setColorAt(0.7, QColor(255, 232, 140));
    disc.setColorAt(1.0, QColor(255, 190, 80));
    painter.setBrush(disc);
    painter.drawEllipse(sun, sunRadius, sunRadius);
    painter.restore();

    // A far headland on the left.
    QPainterPath land;
    land.moveTo(0, horizon);
    land.lineTo(0, horizon - 0.07 * h);
    land.cubicTo(0.08 * w, horizon - 0.10 * h, 0.16 * w, horizon - 0.05 * h, 0.30 * w, horizon - 0.015 * h);
    land.lineTo(0.34 * w, horizon);
    land.closeSubpath();
    painter.setBrush(QColor(52, 22, 58));
    painter.drawPath(land);

    QLinearGradient sea(0, horizon, 0, h);
    sea.setColorAt(0.0, QColor(150, 70, 96));
    sea.setColorAt(0.3, QColor(72, 40, 92));
    sea.setColorAt(1.0, QColor(18, 20, 52));
    painter.fillRect(QRectF(0, horizon, w, h - horizon), sea);

    // The sun's glitter on the water: short bright strokes, narrow at the horizon and
    // wider towards us, fading at their ends and with the distance from the sun.
    const int ripples = std::max(8, height / 5);
    for (int i = 0; i < ripples; ++i) {
        const double t = static_cast<double>(i + 1) / ripples;
        const double y = horizon + 1 + (h - horizon - 2) * std::pow(t, 1.5);
        const double thick = std::max(1.0, 0.008 * h * (1 + 1.5 * t));
        // A fixed jitter per stroke keeps the picture the same at every size.
        const double jitter = ((i * 37) % 11) / 10.0;
        const double half = w * (0.03 + 0.12 * t) * (0.6 + 0.5 * jitter);
        const double centre = sun.x() + (jitter - 0.5) * 0.04 * w;
        QLinearGradient glitter(centre - half, 0, centre + half, 0);
        const int alpha = static_cast<int>(230 * (1.0 - 0.65 * t));
        glitter.setColorAt(0.0, QColor(255, 210, 120, 0));
        glitter.setColorAt(0.5, QColor(255, 226, 150, alpha));
        glitter.setColorAt(1.0, QColor(255, 210, 120, 0));
        painter.setBrush(glitter);
        painter.drawRect(QRectF(centre - half, y, 2 * half, thick));
        // Faint crests further out.
        for (const double at : {0.12 + 0.25 * jitter, 0.78 + 0.15 * jitter}) {
            const double len = (0.08 + 0.08 * t) * w;
            QLinearGradient crest(at * w - len / 2, 0, at * w + len / 2, 0);
            crest.setColorAt(0.0, QColor(230, 160, 190, 0));
            crest.setColorAt(0.5, QColor(230, 160, 190, static_cast<int>(70 * (1.0 - 0.5 * t))));
            crest.setColorAt(1.0, QColor(230, 160, 190, 0));
            painter.setBrush(crest);
            painter.drawRect(QRectF(at * w - len / 2, y + thick * 1.5, len, std::max(1.0, thick * 0.7)));
        }
    }
    return raster;
}

} // namespace tessaviro
