#pragma once

#include "media/MediaPlayer.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaviro {

// A video slide's clip, decoded picture by picture.
class ClipDecoder {
public:
    struct Frame {
        QImage Image;        // any format QPainter draws
        int64_t StartMs = 0; // from the clip's start
    };
    virtual ~ClipDecoder() = default;
    // False when the clip cannot be played; the slide is then skipped.
    virtual bool Open(const std::string& file) = 0;
    virtual std::optional<VideoSize> NaturalSize() const = 0;
    // The next picture; nothing at the clip's end.
    virtual std::optional<Frame> Next() = 0;
    // Where the clip ends, from its start; valid once Next has given nothing.
    virtual int64_t EndMs() const = 0;
    virtual void Close() = 0;
};

} // namespace tessaviro
