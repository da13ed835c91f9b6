// A small renderer for enhanced metafiles (.emf): no library on this system reads
// them. It plays the records that drawings commonly use onto a QPainter:
// header, mapping (map mode, window and viewport origin and extent), pens, brushes,
// fonts and stock objects, save/restore of the drawing state, rectangles, rounded
// rectangles, ellipses, lines, polylines, polygons, poly-polygons, Béziers (16- and
// 32-bit points), paths (begin/end, fill, stroke, stroke-and-fill), fill mode, text
// colour and alignment, and Unicode text. Other records (bitmaps, clipping, ROPs)
// are skipped. Everything read is checked against the record it comes from.

#include "draw/decode/Decode.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace tessaviro {
namespace {

// The header record carries this value at offset 40; it is compared as a 32-bit word read from
// there.
constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"
// Bounds the record loop even for a file made of many minimal 8-byte records.
constexpr int64_t MaxRecords = 4'000'000;
// The high bit of a handle marks a stock object, and Select picks it by the handle's low byte.
constexpr uint32_t StockObject = 0x80000000u;

// Record type numbers as the first word of each record holds them. Types not listed here fall to
// the default case and are skipped.
enum Record : uint32_t {
    Header = 1,
    PolyBezier = 2,
    Polygon = 3,
    Polyline = 4,
    PolyPolygon = 8,
    SetWindowExtEx = 9,
    SetWindowOrgEx = 10,
    SetViewportExtEx = 11,
    SetViewportOrgEx = 12,
    Eof = 14,
    SetMapMode = 17,
    SetPolyFillMode = 19,
    SetTextAlign = 22,
    SetTextColor = 24,
    MoveToEx = 27,
    SaveDc = 33,
    RestoreDc = 34,
    SelectObject = 37,
    CreatePen = 38,
    CreateBrushIndirect = 39,
    DeleteObject = 40,
    Ellipse = 42,
    Rectangle = 43,
    RoundRect = 44,
    LineTo = 54,
    BeginPath = 59,
    EndPath = 60,
    CloseFigure = 61,
    FillPath = 62,
    StrokeAndFillPath = 63,
    StrokePath = 64,
    ExtCreateFontIndirectW = 82,
    ExtTextOutW = 84,
    PolyBezier16 = 85,
    Polygon16 = 86,
    Polyline16 = 87,
    PolyBezierTo16 = 88,
    PolylineTo16 = 89,
    PolyPolygon16 = 91,
    ExtCreatePen = 95,
};

// The low byte is red, the next green, the third blue, and the top byte is ignored. For example,
// 0x000000FF is pure red.
QColor FromColorRef(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Reads little-endian values from one record, refusing anything past its end.
class RecordReader {
public:
    // Reads within one record: offsets count from the record's start.
    RecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Checks offset <= size_ before subtracting, so offset + bytes never overflows size_t.
    bool Has(size_t offset, size_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
    uint32_t U32(size_t offset) const {
        // A read past the end returns 0 and clears ok_. The flag is mutable so const reads can
        // clear it.
        if (!Has(offset, 4)) {
            ok_ = false;
            return 0;
        }
        uint32_t v = 0;
        // memcpy reads the word whatever the alignment of the offset.
        std::memcpy(&v, data_ + offset, 4);
        return v;
    }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    int16_t I16(size_t offset) const {
        if (!Has(offset, 2)) {
            ok_ = false;
            return 0;
        }
        int16_t v = 0;
        std::memcpy(&v, data_ + offset, 2);
        return v;
    }
    bool Ok() const { return ok_; }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    mutable bool ok_ = true;
};

// An object created by a record, kept by its handle; kind says which of pen, brush or font is
// meaningful.
struct GdiObject {
    enum Kind { Pen, Brush, Font } kind = Pen;
    QPen pen;
    QBrush brush;
    QFont font;
};

// The drawing state that SaveDc copies and RestoreDc brings back. Until records change it, the pen
// is black with width 0, the brush is white, and map mode 1 maps one logical unit to one device
// unit.
struct DrawState {
    int32_t mapMode = 1; // MM_TEXT
    QPointF windowOrg{0, 0}, viewportOrg{0, 0};
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QPen pen{Qt::black, 0};
    QBrush brush{Qt::white};
    QFont font;
    QColor textColor{Qt::black};
    uint32_t textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPointF current{0, 0};
};

class EmfPlayer {
public:
    // Example: a 100 x 50 canvas gives reach_ = 2 * 150 + 16 = 316, so Map clamps coordinates to
    // -632..632.
    EmfPlayer(QPainter& painter, const QRect& bounds, double scale, QSize canvas)
        : painter_(painter), bounds_(bounds), scale_(scale),
          reach_(2.0 * (canvas.width() + canvas.height()) + 16) {}

    void Play(uint32_t type, const RecordReader& r);

private:
    QPointF Map(double x, double y) const {
        double dx = x;
        double dy = y;
        // The two scaled modes multiply by the viewport-to-window extent ratio. Any other mode
        // only shifts by the origins. Example: window extent 1000, viewport extent 100 and x = 500
        // give 50 device units; with bounds left 0 and scale_ 0.5 that is 25 canvas pixels.
        if (state_.mapMode == 7 || state_.mapMode == 8) { // anisotropic, isotropic
            const double sx =
                state_.windowExt.width() != 0 ? state_.viewportExt.width() / state_.windowExt.width() : 1;
            const double sy =
                state_.windowExt.height() != 0 ? state_.viewportExt.height() / state_.windowExt.height() : 1;
            dx = (x - state_.windowOrg.x()) * sx + state_.viewportOrg.x();
            dy = (y - state_.windowOrg.y()) * sy + state_.viewportOrg.y();
        } else {
            dx = x - state_.windowOrg.x() + state_.viewportOrg.x();
            dy = y - state_.windowOrg.y() + state_.viewportOrg.y();
        }
        // Points far beyond the canvas are pulled in to a margin around it: the
        // rasterizer's time grows with the span of what it fills, and a point a
        // billion pixels away costs it minutes for nothing that shows.
        const double far = 2 * reach_;
        return {std::clamp((dx - bounds_.left()) * scale_, -far, far),
                std::clamp((dy - bounds_.top()) * scale_, -far, far)};
    }
    double MapLength(double v) const {
        double s = 1;
        if ((state_.mapMode == 7 || state_.mapMode == 8) && state_.windowExt.width() != 0) {
            // abs keeps lengths positive when an extent is negative, which flips the axis. Only
            // the width ratio is used, for both directions.
            s = std::abs(state_.viewportExt.width() / state_.windowExt.width());
        }
        return v * s * scale_;
    }
    QRectF MapRect(const RecordReader& r, size_t at) const {
        const QPointF a = Map(r.I32(at), r.I32(at + 4));
        const QPointF b = Map(r.I32(at + 8), r.I32(at + 12));
        // Normalising gives a positive size even when the mapping flipped the corners.
        return QRectF(a, b).normalized();
    }
    // Points after the bounds rectangle and the count: 16- or 32-bit pairs.
    std::vector<QPointF> Points(const RecordReader& r, size_t at, uint32_t count, bool wide) const {
        std::vector<QPointF> points;
        const size_t each = wide ? 8 : 4;
        // The whole run is checked before any point is mapped. A record too short for its count
        // gives no points, and the callers then draw nothing.
        if (!r.Has(at, size_t{count} * each)) {
            return points;
        }
        // The reservation comes only after the range check, so a huge count in a short record
        // allocates nothing.
        points.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t p = at + i * each;
            points.push_back(wide ? Map(r.I32(p), r.I32(p + 4)) : Map(r.I16(p), r.I16(p + 2)));
        }
        return points;
    }
    void Fill(const QPainterPath& path) {
        // Between BeginPath and EndPath, shapes and lines are collected into path_ instead of
        // being drawn; a later FillPath, StrokePath or StrokeAndFillPath draws them.
        if (inPath_) {
            path_.addPath(path);
            return;
        }
        // Closed shapes get both an outline from the pen and an interior from the brush.
        painter_.setPen(state_.pen);
        painter_.setBrush(state_.brush);
        painter_.drawPath(path);
    }
    void Stroke(const QPainterPath& path) {
        if (inPath_) {
            path_.addPath(path);
            return;
        }
        // Lines use the pen only; the brush never fills them.
        painter_.strokePath(path, state_.pen);
    }
    void Select(uint32_t handle);
    void Text(const RecordReader& r);

    // A pen width or a font size on the canvas, no larger than the canvas can show: a
    // record may ask for millions of pixels, and stroking or drawing text at that
    // size takes minutes for nothing visible beyond the canvas.
    double OnCanvas(double length) const { return std::clamp(length, 0.0, reach_); }

    QPainter& painter_;
    QRect bounds_;
    double scale_;
    double reach_;
    DrawState state_;
    std::vector<DrawState> saved_;
    std::map<uint32_t, GdiObject> objects_;
    bool inPath_ = false;
    QPainterPath path_;
};

void EmfPlayer::Select(uint32_t handle) {
    // The stock brushes run from white through three greys to black, then a hollow brush. Low
    // bytes 6 to 8 are the white pen, the black pen and no pen, and any other stock index changes
    // nothing.
    if ((handle & StockObject) != 0) {
        switch (handle & 0xFF) {
        case 0:
            state_.brush = QBrush(Qt::white);
            break;
        case 1:
            state_.brush = QBrush(QColor(192, 192, 192));
            break;
        case 2:
            state_.brush = QBrush(QColor(128, 128, 128));
            break;
        case 3:
            state_.brush = QBrush(QColor(64, 64, 64));
            break;
        case 4:
            state_.brush = QBrush(Qt::black);
            break;
        case 5:
            state_.brush = Qt::NoBrush;
            break;
        case 6:
            state_.pen = QPen(Qt::white, 0);
            break;
        case 7:
            state_.pen = QPen(Qt::black, 0);
            break;
        case 8:
            state_.pen = Qt::NoPen;
            break;
        default:
            break;
        }
        return;
    }
    const auto it = objects_.find(handle);
    // A handle never created, or already deleted, leaves the state as it is.
    if (it == objects_.end()) {
        return;
    }
    switch (it->second.kind) {
    case GdiObject::Pen:
        state_.pen = it->second.pen;
        break;
    case GdiObject::Brush:
        state_.brush = it->second.brush;
        break;
    case GdiObject::Font:
        state_.font = it->second.font;
        break;
    }
}

QPen PenFrom(uint32_t style, double width, uint32_t color) {
    // The low four bits hold the dash style, and 5 means no pen at all.
    if ((style & 0x0F) == 5) { // PS_NULL
        return Qt::NoPen;
    }
    QPen pen(FromColorRef(color), width);
    static constexpr Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine};
    // Styles 0 to 4 index the table; style 6 and above are drawn solid.
    pen.setStyle((style & 0x0F) < 5 ? Styles[style & 0x0F] : Qt::SolidLine);
    return pen;
}

void EmfPlayer::Text(const RecordReader& r) {
    // EMREXTTEXTOUTW: type and size (8), bounds (16), graphics mode, x and y scale (12),
    // then EMRTEXT at 36: reference point (8), character count, string offset (from the
    // record's start), options, rectangle (16), dx offset.
    const QPointF at = Map(r.I32(36), r.I32(40));
    const uint32_t count = r.U32(44);
    const uint32_t offset = r.U32(48);
    // Up to 65536 characters are read, and only if the whole string lies inside the record.
    if (count == 0 || count > 65536 || !r.Has(offset, size_t{count} * 2)) {
        return;
    }
    QString text;
    for (uint32_t i = 0; i < count; ++i) {
        // Each 16-bit unit becomes one QChar, so surrogate pairs pass through as two units.
        text.append(QChar(static_cast<char16_t>(r.I16(offset + i * 2))));
    }
    painter_.setFont(state_.font);
    painter_.setPen(state_.textColor);
    const QFontMetricsF metrics(state_.font);
    double x = at.x();
    double y = at.y();
    // With neither bit set, the reference point is the text's left end.
    const uint32_t horizontal = state_.textAlign & 6; // TA_CENTER 6, TA_RIGHT 2
    if (horizontal == 6) {
        x -= metrics.horizontalAdvance(text) / 2;
    } else if (horizontal == 2) {
        x -= metrics.horizontalAdvance(text);
    }
    // A top-aligned point is moved down by the ascent and a bottom-aligned point up by the
    // descent, because drawText places the baseline at the point. Other values draw at the point
    // as given.
    if ((state_.textAlign & 24) == 0) { // TA_TOP
        y += metrics.ascent();
    } else if ((state_.textAlign & 24) == 8) { // TA_BOTTOM
        y -= metrics.descent();
    }
    painter_.drawText(QPointF(x, y), text);
}

void EmfPlayer::Play(uint32_t type, const RecordReader& r) {
    switch (type) {
    case SetWindowExtEx:
        // Each of these records holds its two values right after the type and size words, at 8 and
        // 12.
        state_.windowExt = QSizeF(r.I32(8), r.I32(12));
        break;
    case SetWindowOrgEx:
        state_.windowOrg = QPointF(r.I32(8), r.I32(12));
        break;
    case SetViewportExtEx:
        state_.viewportExt = QSizeF(r.I32(8), r.I32(12));
        break;
    case SetViewportOrgEx:
        state_.viewportOrg = QPointF(r.I32(8), r.I32(12));
        break;
    case SetMapMode:
        // Stored as given; only values 7 and 8 change how Map scales.
        state_.mapMode = r.I32(8);
        break;
    case SetPolyFillMode:
        // 2 selects winding and any other value selects alternate (odd-even).
        state_.fillRule = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case SetTextAlign:
        state_.textAlign = r.U32(8);
        break;
    case SetTextColor:
        state_.textColor = FromColorRef(r.U32(8));
        break;
    case SaveDc:
        // At most 1024 states are kept; further saves are dropped, so a later restore brings back
        // an older state.
        if (saved_.size() < 1024) {
            saved_.push_back(state_);
        }
        break;
    case RestoreDc:
        // A negative count goes that many states back; a positive one (absolute
        // numbering) is not followed. Counting up from the negative side never overflows.
        for (int32_t n = r.I32(8); n < 0 && !saved_.empty(); ++n) {
            state_ = saved_.back();
            saved_.pop_back();
        }
        break;
    case CreatePen:
        // Once 65536 objects exist, creation records are ignored, even for a handle already in
        // use, until DeleteObject frees entries.
        if (objects_.size() < 65536) {
            // Layout: handle at 8, style at 12, width (x) at 16, colour at 24. The width goes
            // through the mapping and is clamped to the canvas.
            objects_[r.U32(8)] = {
                GdiObject::Pen, PenFrom(r.U32(12), OnCanvas(MapLength(r.I32(16))), r.U32(24)), {}, {}};
        }
        break;
    case ExtCreatePen:
        if (objects_.size() < 65536) {
            // The extended pen keeps its style at 28, width at 32 and colour at 40.
            objects_[r.U32(8)] = {
                GdiObject::Pen, PenFrom(r.U32(28), OnCanvas(MapLength(r.U32(32))), r.U32(40)), {}, {}};
        }
        break;
    case CreateBrushIndirect:
        if (objects_.size() < 65536) {
            // Style 1 is a hollow brush; every other style is drawn as a solid brush in the colour
            // at 16.
            const uint32_t style = r.U32(12);
            objects_[r.U32(8)] = {
                GdiObject::Brush, {}, style == 1 ? QBrush(Qt::NoBrush) : QBrush(FromColorRef(r.U32(16))), {}};
        }
        break;
    case ExtCreateFontIndirectW:
        if (objects_.size() < 65536) {
            // LOGFONTW: height, width, escapement, orientation, weight, italic, underline,
            // strike-out, charset, four more bytes, then the face name (32 UTF-16 units).
            QFont font;
            QString face;
            // Reads at most 32 units, stopping at a zero unit or at the record's end.
            for (size_t i = 0; i < 32 && r.Has(40 + i * 2, 2); ++i) {
                const auto c = static_cast<char16_t>(r.I16(40 + i * 2));
                if (c == 0) {
                    break;
                }
                face.append(QChar(c));
            }
            if (!face.isEmpty()) {
                font.setFamily(face);
            }
            // The absolute height is mapped, clamped to the canvas and rounded, to at least 1
            // pixel. For example, -12 at scale 0.5 gives 6 pixels.
            const double height = OnCanvas(MapLength(std::abs(static_cast<double>(r.I32(12)))));
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(height))));
            // A weight of 600 or more is drawn bold; anything lighter is drawn normal.
            font.setWeight(r.I32(28) >= 600 ? QFont::Bold : QFont::Normal);
            // The low byte at 32 is the italic flag.
            font.setItalic(r.Has(32, 1) && r.I16(32) & 0xFF);
            objects_[r.U32(8)] = {GdiObject::Font, {}, {}, font};
        }
        break;
    case SelectObject:
        Select(r.U32(8));
        break;
    case DeleteObject:
        // The state holds its own copies, so deleting the selected object does not change what is
        // drawn next.
        objects_.erase(r.U32(8));
        break;
    case MoveToEx:
        // The current position is where LineTo and the ...To16 records start.
        state_.current = Map(r.I32(8), r.I32(12));
        break;
    case LineTo: {
        // Strokes from the current position and then moves the current position to the end point.
        const QPointF to = Map(r.I32(8), r.I32(12));
        QPainterPath line(state_.current);
        line.lineTo(to);
        Stroke(line);
        state_.current = to;
        break;
    }
    case Rectangle:
    case Ellipse:
    case RoundRect: {
        QPainterPath shape;
        // The rectangle's four 32-bit values start at offset 8.
        const QRectF rect = MapRect(r, 8);
        if (type == Rectangle) {
            shape.addRect(rect);
        } else if (type == Ellipse) {
            shape.addEllipse(rect);
        } else {
            // The corner ellipse's width and height sit at 24 and 28; halving them gives Qt's
            // radii.
            shape.addRoundedRect(rect, MapLength(r.I32(24)) / 2, MapLength(r.I32(28)) / 2);
        }
        Fill(shape);
        break;
    }
    case Polygon:
    case Polyline:
    case PolyBezier:
    case Polygon16:
    case Polyline16:
    case PolyBezier16:
    case PolylineTo16:
    case PolyBezierTo16: {
        // The three non-16 variants hold 32-bit coordinates; the rest hold 16-bit ones.
        const bool wide = type == Polygon || type == Polyline || type == PolyBezier;
        // Bounds occupy 8 to 23, the count is at 24 and the points start at 28.
        const std::vector<QPointF> points = Points(r, 28, r.U32(24), wide);
        if (points.empty()) {
            break;
        }
        const bool continues = type == PolylineTo16 || type == PolyBezierTo16;
        const bool bezier = type == PolyBezier || type == PolyBezier16 || type == PolyBezierTo16;
        // The ...To variants start at the current position and use every point as a target. The
        // others start at their first point.
        QPainterPath path(continues ? state_.current : points[0]);
        size_t i = continues ? 0 : 1;
        if (bezier) {
            // Each curve takes three points, and fewer than three left over are dropped. Example:
            // 7 points that do not continue give curves from points 1-3 and 4-6.
            for (; i + 2 < points.size(); i += 3) {
                path.cubicTo(points[i], points[i + 1], points[i + 2]);
            }
        } else {
            for (; i < points.size(); ++i) {
                path.lineTo(points[i]);
            }
        }
        // Only the continuing variants move the current position.
        if (continues) {
            state_.current = points.back();
        }
        // Polygons are closed and filled; polylines and Béziers are stroked only.
        if (type == Polygon || type == Polygon16) {
            path.closeSubpath();
            path.setFillRule(state_.fillRule);
            Fill(path);
        } else {
            Stroke(path);
        }
        break;
    }
    case PolyPolygon:
    case PolyPolygon16: {
        const bool wide = type == PolyPolygon;
        const uint32_t polygons = r.U32(24);
        const uint32_t total = r.U32(28);
        // The counts array, one word per polygon from offset 32, must fit in the record. More than
        // a million polygons skips the record.
        if (polygons == 0 || polygons > 1'000'000 || !r.Has(32, size_t{polygons} * 4)) {
            break;
        }
        // The points follow the counts array. If they do not fit, points is empty and the loop
        // below stops at once.
        const std::vector<QPointF> points = Points(r, 32 + size_t{polygons} * 4, total, wide);
        QPainterPath path;
        path.setFillRule(state_.fillRule);
        size_t next = 0;
        for (uint32_t p = 0; p < polygons; ++p) {
            const uint32_t n = r.U32(32 + size_t{p} * 4);
            // Stops at a zero count or at one that runs past the points read; the polygons built
            // so far are still filled.
            if (n == 0 || n > points.size() - next) {
                break;
            }
            path.moveTo(points[next]);
            for (uint32_t k = 1; k < n; ++k) {
                path.lineTo(points[next + k]);
            }
            path.closeSubpath();
            next += n;
        }
        Fill(path);
        break;
    }
    case BeginPath:
        // Starting a path discards any path collected before.
        inPath_ = true;
        path_ = QPainterPath();
        break;
    case EndPath:
        // Ending a path keeps path_ for the fill and stroke records that follow.
        inPath_ = false;
        break;
    case CloseFigure:
        path_.closeSubpath();
        break;
    case FillPath:
    case StrokeAndFillPath:
    case StrokePath:
        path_.setFillRule(state_.fillRule);
        // FillPath draws no outline, StrokePath no interior, and StrokeAndFillPath both. The path
        // is emptied afterwards, so drawing it a second time paints nothing.
        painter_.setPen(type == FillPath ? QPen(Qt::NoPen) : state_.pen);
        painter_.setBrush(type == StrokePath ? QBrush(Qt::NoBrush) : state_.brush);
        painter_.drawPath(path_);
        path_ = QPainterPath();
        break;
    case ExtTextOutW:
        Text(r);
        break;
    default:
        break;
    }
}

} // namespace

Result<DecodedPicture> DecodeEmf(const QByteArray& bytes, const DecodeRequest& request) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    const RecordReader header(data, size);
    // Needs at least 88 bytes, a first record of type 1 and the signature at offset 40.
    if (size < 88 || header.U32(0) != Header || header.U32(40) != EmfSignature) {
        return Fail("damaged enhanced metafile: no header");
    }
    // The bounds are in device pixels, right and bottom inclusive.
    const QRect bounds(QPoint(header.I32(8), header.I32(12)), QPoint(header.I32(16), header.I32(20)));
    // Example: bounds (0, 0) to (99, 49) give 100 x 50. 64-bit arithmetic keeps extreme corner
    // values from overflowing.
    const int64_t width = int64_t{bounds.right()} - bounds.left() + 1;
    const int64_t height = int64_t{bounds.bottom()} - bounds.top() + 1;
    if (width <= 0 || height <= 0 || width > 1'000'000 || height > 1'000'000) {
        return Fail("enhanced metafile has no usable size");
    }
    DecodedPicture result;
    result.FullWidth = static_cast<int32_t>(width);
    result.FullHeight = static_cast<int32_t>(height);
    const double scale = request.DrawingScale(result.FullWidth, result.FullHeight);
    // floor can give 0 for a tiny scale, so each side is kept at least 1.
    const int outW = std::max(1, static_cast<int>(std::floor(width * scale)));
    const int outH = std::max(1, static_cast<int>(std::floor(height * scale)));
    QImage canvas(outW, outH, QImage::Format_ARGB32_Premultiplied);
    // A null image means the pixels could not be allocated.
    if (canvas.isNull()) {
        return Fail("out of memory for the picture");
    }
    canvas.fill(Qt::transparent); // what the drawing leaves alone stays transparent
    {
        // The painter lives only in this block, so painting has finished before the canvas is
        // converted below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        EmfPlayer player(painter, bounds, scale, canvas.size());
        // Playing starts at the header record itself, which falls to the default case and draws
        // nothing.
        size_t offset = 0;
        // Records cheap to read can be slow to draw (large filled paths, many of them):
        // the drawing is given up as unreadable when its time is up.
        const auto deadline = request.Deadline();
        for (int64_t count = 0; offset + 8 <= size && count < MaxRecords; ++count) {
            // Cancellation and the deadline are checked once every 64 records.
            if (count % 64 == 0) {
                if (request.Cancel != nullptr && request.Cancel->load(std::memory_order_relaxed)) {
                    return Fail("decoding cancelled");
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    return Fail("enhanced metafile takes longer than " +
                                std::to_string(request.MaxTime.count()) + " ms to draw");
                }
            }
            const RecordReader head(data + offset, size - offset);
            const uint32_t type = head.U32(0);
            const uint32_t length = head.U32(4);
            // A length must be at least the 8-byte record head, a multiple of 4, and within the
            // remaining bytes.
            if (length < 8 || length % 4 != 0 || length > size - offset) {
                // A bad first record fails the whole file. A bad later one ends playback and keeps
                // what has been drawn.
                if (count == 0) {
                    return Fail("damaged enhanced metafile");
                }
                break; // a damaged tail: show what was drawn so far
            }
            if (type == Eof) {
                break;
            }
            // Each record gets a reader bounded by its own length, so it cannot read into the next
            // record.
            player.Play(type, RecordReader(data + offset, length));
            offset += length;
        }
    }
    // The premultiplied canvas becomes straight-alpha ARGB32 pixels for the result.
    result.Picture.Pixels.Image() = canvas.convertToFormat(QImage::Format_ARGB32);
    if (result.Picture.IsEmpty()) {
        return Fail("out of memory for the picture");
    }
    UpdateTransparency(result.Picture);
    return result;
}

} // namespace tessaviro
