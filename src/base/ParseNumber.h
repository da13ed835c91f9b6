#pragma once

// Numbers and sizes typed by a person (command lines, text fields): the whole text is
// the number or nothing is. No spaces, no '+', no sign on an unsigned type, nothing
// after the last digit, and a value outside [min, max] or outside the type (an
// overflow) is refused rather than clamped or wrapped, so a typo never runs as a
// different number.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessaviro {

template <typename T>
std::optional<T> ParseNumber(std::string_view text, T min = std::numeric_limits<T>::lowest(),
                             T max = std::numeric_limits<T>::max()) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Written so that a NaN ("nan" parses as a double) fails both comparisons.
    if (text.empty() || ec != std::errc() || ptr != end || !(value >= min && value <= max)) {
        return std::nullopt;
    }
    return value;
}

// A width and a height in pixels.
struct PixelSize {
    int32_t Width = 0;
    int32_t Height = 0;
    friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

// "WxH" (a lower-case x): the width a whole number from min.Width to max.Width, the
// height one from min.Height to max.Height.
std::optional<PixelSize> ParseSize(std::string_view text, PixelSize min, PixelSize max);

} // namespace tessaviro
