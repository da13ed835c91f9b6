#pragma once

#include <QIODevice>
#include <cstdint>
#include <optional>

namespace tessaviro {

// Where a GIF's first frame is complete. Qt's GIF reader expands every code of a
// frame's data, also long after the frame is full, and a code expands to as many as
// 4096 pixels: a few megabytes of codes describe billions of pixels of a 16 x 16
// frame and keep the reader busy for minutes. This follows the frame's data from the
// device's position, counting the pixels its codes expand to without making them,
// and gives the offset just past the data block in which the frame is full (or its
// end code comes) when more of its data follows. Nothing when the data ends by
// itself there or is not understood: the reader then sees the file whole.
std::optional<int64_t> GifFirstFrameFull(QIODevice& device);

} // namespace tessaviro
