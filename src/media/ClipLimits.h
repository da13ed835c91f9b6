#pragma once

#include <cstdint>

namespace tessaviro {

// The largest clip picture the player and the exporter take. Every frame is copied
// out of GStreamer and scaled as a whole picture, and a clip's header may claim any
// size: past these a clip is refused like an unplayable one.
inline constexpr int64_t MaxClipSide = 16384;
inline constexpr int64_t MaxClipPixels = int64_t{8192} * 8192;

constexpr bool ClipSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= MaxClipSide && height <= MaxClipSide &&
           width * height <= MaxClipPixels;
}

} // namespace tessaviro
