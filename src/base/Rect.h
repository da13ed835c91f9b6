#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessaviro {

// (Left, Top, Right, Bottom); Left and Top inclusive, Right and Bottom exclusive.
struct Rect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    constexpr Rect Translated(int32_t dx, int32_t dy) const {
        return {Left + dx, Top + dy, Right + dx, Bottom + dy};
    }
    constexpr Rect Intersected(const Rect& o) const {
        return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
                std::min(Bottom, o.Bottom)};
    }
    // The same rectangle with Left <= Right and Top <= Bottom.
    constexpr Rect Normalized() const {
        return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {left, top, right, bottom};
}

// The smallest rectangle of whole pixels that covers r scaled by factor: from a
// raster's pixels to a window's logical pixels (factor 1 / ratio) and back (ratio),
// where one logical pixel is ratio device pixels. A product a hair off a whole
// number (6 * (1 / 3.0)) counts as that number.
inline Rect CoveringRect(const Rect& r, double factor) {
    constexpr double Slack = 1e-6;
    auto down = [&](int32_t v) { return static_cast<int32_t>(std::floor(v * factor + Slack)); };
    auto up = [&](int32_t v) { return static_cast<int32_t>(std::ceil(v * factor - Slack)); };
    return {down(r.Left), down(r.Top), up(r.Right), up(r.Bottom)};
}

struct Point {
    int32_t X = 0;
    int32_t Y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

} // namespace tessaviro
