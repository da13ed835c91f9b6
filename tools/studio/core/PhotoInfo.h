#pragma once

#include "base/Result.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaviro::studio {

// What a camera records about a photo that the maker uses: which way up it was held
// (EXIF orientation 1..8, 1 = as stored) and when it was taken.
struct PhotoInfo {
    int Orientation = 1;
    std::optional<QDateTime> Taken;
};

// Never fails: a file without EXIF data, or with damaged data, is upright and undated.
PhotoInfo ReadPhotoInfo(const QString& path);

// The bytes a picture file is packed as: the file itself, or, for a photo taken on its
// side, the picture turned upright with its orientation tag gone, so that every player
// shows it upright.
Result<std::vector<uint8_t>> PackedFileBytes(const QString& path);

} // namespace tessaviro::studio
