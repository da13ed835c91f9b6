#pragma once

#include <functional>
#include <string>

namespace tessaviro {

// How a playback ended: at its natural end, or failing while it played. A stop or a
// close is not an end and is never reported.
enum class PlaybackEnd { Finished, Failed };

// The one media player of the saver, shared by the melodies and the video slides.
// Main thread only; the end report arrives on the main thread.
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
};

// Stands in where no media player is built: it opens nothing, so melodies stay silent
// and video slides are skipped.
class NoMediaPlayer final : public MediaPlayer {
public:
    bool Open(const std::string&) override { return false; }
    void Close() override {}
    void Play(std::function<void(PlaybackEnd)>) override {}
    std::string FileName() const override { return {}; }
};

} // namespace tessaviro
