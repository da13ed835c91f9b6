#pragma once

#include "base/Result.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tessaviro::studio {

// Sizes of the pictures a build makes when the project has none: the configuration
// dialog's banner and the preview window.
inline constexpr int kBannerWidth = 468, kBannerHeight = 60;
inline constexpr int kPreviewWidth = 152, kPreviewHeight = 112;

// A Windows bitmap (.bmp file bytes) of width x height: the picture at `path`, upright
// as packed, scaled to cover it and centred.
Result<std::vector<uint8_t>> MakeBitmapFromPicture(const QString& path, int width, int height);

} // namespace tessaviro::studio
