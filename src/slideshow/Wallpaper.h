#pragma once

#include "package/PackageReader.h"
#include "base/Result.h"

#include <string>

namespace tessaviro {

// The wallpaper file's fixed name, in the user's data directory.
inline constexpr const char* WallpaperFileName = "Screen Saver Wallpaper.bmp";

// Writes the picture of slide `index` as a Windows bitmap to dir/WallpaperFileName:
// a bitmap is copied as it is, any other picture is decoded and saved as a bitmap.
// The extracted file goes through tempDir and is deleted afterwards. Returns the
// bitmap's path.
Result<std::string> WriteWallpaperBitmap(const Package& package, int32_t index, const std::string& tempDir,
                                         const std::string& dir);

} // namespace tessaviro
