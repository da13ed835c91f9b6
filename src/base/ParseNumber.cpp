/*
 * Splits "WxH" at its first 'x' and checks each side against its own bounds.
 */
#include "base/ParseNumber.h"

namespace tessaviro {

std::optional<PixelSize> ParseSize(std::string_view text, PixelSize min, PixelSize max) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    // A second 'x' stays in the height text, so "3x4x5" fails.
    const auto w = ParseNumber<int32_t>(text.substr(0, x), min.Width, max.Width);
    const auto h = ParseNumber<int32_t>(text.substr(x + 1), min.Height, max.Height);
    if (!w || !h) {
        return std::nullopt;
    }
    return PixelSize{*w, *h};
}

} // namespace tessaviro
