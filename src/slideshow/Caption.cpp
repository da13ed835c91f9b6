#include "slideshow/Caption.h"

#include "base/MulDiv.h"
#include "draw/Shapes.h"
#include "package/Cp1252.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tessaviro {
namespace {

constexpr int32_t PackageDpi = 96;
// The record's default caption size, in points (ItemRecord::CaptionFontSize).
constexpr int32_t DefaultCaptionPoints = 12;
// Large enough for any caption of 251 characters; the layout only measures in it.
constexpr int32_t MeasureExtent = 1 << 20;

QColor ColorFromRef(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop;

// The stored size is a font height as the platform's font mapper takes it: 0 asks
// for the default size and a negative size means its absolute value.
int32_t CaptionPoints(int32_t stored) {
    if (stored == 0) {
        return DefaultCaptionPoints;
    }
    return static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{stored}), INT32_MAX));
}

} // namespace

QFont CaptionFont(const ItemRecord& item, bool smooth) {
    QFont font(item.CaptionFontName.empty() ? QStringLiteral("Verdana")
                                            : QString::fromStdString(Cp1252ToUtf8(item.CaptionFontName)));
    // Points at the package's 96 pixels per inch, whatever the screen here reports.
    font.setPixelSize(std::max(1, MulDiv(CaptionPoints(item.CaptionFontSize), PackageDpi, 72)));
    font.setUnderline((item.CaptionFontStyle & CaptionUnderline) != 0);
    font.setBold((item.CaptionFontStyle & CaptionBold) != 0);
    font.setItalic((item.CaptionFontStyle & CaptionItalic) != 0);
    font.setStrikeOut((item.CaptionFontStyle & CaptionStrikeOut) != 0);
    font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

QString CaptionText(const ItemRecord& item) {
    QString text = QString::fromStdString(Cp1252ToUtf8(item.Caption));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

Point CaptionOrigin(int32_t position, int32_t margin, int32_t Wscr, int32_t Hscr, int32_t w, int32_t h) {
    const int32_t m = margin + 5;
    int32_t x = (Wscr - w) / 2;
    if (position == 0 || position == 3) {
        x = m;
    } else if (position == 1 || position == 4) {
        x = Wscr - w - m;
    }
    int32_t y = (Hscr - h) / 2;
    if (position >= 0 && position <= 2) {
        y = m;
    } else if (position >= 3 && position <= 5) {
        y = Hscr - h - m;
    }
    return {x, y};
}

CaptionLayout LayOutCaption(const ItemRecord& item, int32_t Wscr, int32_t Hscr) {
    const QFontMetrics metrics(CaptionFont(item, item.CaptionMultiLine != 0));
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, MeasureExtent, MeasureExtent), TextFlags, CaptionText(item));
    const int32_t w = bounds.width();
    const int32_t h = bounds.height();
    const Point at = CaptionOrigin(item.CaptionPosition, item.CaptionMargin, Wscr, Hscr, w, h);
    // The line height is the height of the text "A": the font's full line, not the glyph.
    return {{at.X, at.Y, at.X + w, at.Y + h}, metrics.height()};
}

void DrawCaption(Raster32& slide, const ItemRecord& item, double scale) {
    if (item.Caption.empty() || slide.IsEmpty() || !(scale > 0)) {
        return;
    }
    const bool smooth = item.CaptionMultiLine != 0;
    // Laid out on the screen's logical size, as on an unscaled screen, and drawn
    // magnified.
    const CaptionLayout layout = LayOutCaption(item, static_cast<int32_t>(std::lround(slide.Width() / scale)),
                                               static_cast<int32_t>(std::lround(slide.Height() / scale)));
    const Rect& B = layout.Text;
    if (item.CaptionTransparent == 0) {
        FillRect(slide, CoveringRect(CaptionBox(B), scale), PixelFromColorRef(item.CaptionBackColor));
    }
    const QString text = CaptionText(item);
    const QColor color = ColorFromRef(item.CaptionColor);
    QPainter painter(&slide.Image());
    painter.scale(scale, scale);
    painter.setFont(CaptionFont(item, smooth));
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    if (smooth) {
        // Line by line, each line from the top of its own row of height LH.
        int32_t y = B.Top;
        const int32_t lh = QFontMetrics(painter.font()).height();
        for (const QString& line : text.split(QChar('\n'))) {
            if (item.CaptionShadow != 0) {
                painter.setPen(Qt::black);
                painter.drawText(QRect(B.Left + 1, y + 1, MeasureExtent, lh), TextFlags, line);
            }
            painter.setPen(color);
            painter.drawText(QRect(B.Left, y, MeasureExtent, lh), TextFlags, line);
            y += layout.LineHeight;
        }
        return;
    }
    const QRect box(B.Left, B.Top, B.Width(), B.Height());
    if (item.CaptionShadow != 0) {
        painter.setPen(Qt::black);
        painter.drawText(box.translated(1, 1), TextFlags, text);
    }
    painter.setPen(color);
    painter.drawText(box, TextFlags, text);
}

} // namespace tessaviro
