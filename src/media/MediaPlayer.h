#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessaviro {

// How a playback ended: at its natural end, or failing while it played. A stop or a
// close is not an end and is never reported.
enum class PlaybackEnd { Finished, Failed };

// The natural size of a clip's picture, in square pixels.
struct VideoSize {
    int32_t Width = 0;
    int32_t Height = 0;
    friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// Where a player's video frames go: the view inside the display panel. Main thread.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    // The clip's next picture (RGB32), to be shown scaled over the whole view.
    virtual void ShowFrame(const QImage& frame) = 0;
};

// The one media player of the saver, shared by the melodies and the video slides.
// Main thread only; the end report arrives on the main thread, never from inside a
// call to the player.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    // Opens file for playing, closing what was open; false when it cannot be played.
    virtual bool Open(const std::string& file) = 0;
    // Stops and closes without a report.
    virtual void Close() = 0;
    // Plays the open file; onEnd runs once, when the playback ends by itself.
    virtual void Play(std::function<void(PlaybackEnd)> onEnd) = 0;
    // The file that is open; empty when none.
    virtual std::string FileName() const = 0;
    // The size of the open file's picture; nothing when it has none (a melody) or
    // nothing is open.
    virtual std::optional<VideoSize> NaturalSize() const = 0;
    // Where the frames of what plays go from now on; nullptr drops them.
    virtual void SetVideoSink(VideoSink* sink) = 0;
    // Holds what plays where it is, or goes on from there (the maker's preview pauses
    // with its melody). The saver never pauses; a player that cannot ignores it.
    virtual void SetPaused(bool paused) { (void)paused; }
};

// Stands in where no media player is built: it opens nothing, so melodies stay silent
// and video slides are skipped.
class NoMediaPlayer final : public MediaPlayer {
public:
    bool Open(const std::string&) override { return false; }
    void Close() override {}
    void Play(std::function<void(PlaybackEnd)>) override {}
    std::string FileName() const override { return {}; }
    std::optional<VideoSize> NaturalSize() const override { return std::nullopt; }
    void SetVideoSink(VideoSink*) override {}
};

} // namespace tessaviro
