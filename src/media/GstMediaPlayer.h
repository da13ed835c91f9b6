#pragma once

#include "media/MediaPlayer.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

namespace tessaviro {

struct GstPlayerOptions {
    // The sound output, a GStreamer element name or launch line. autoaudiosink takes
    // PipeWire, PulseAudio or ALSA, and a silent stand-in where there is no device.
    std::string AudioSink = "autoaudiosink";
    // Play at the media's own pace. Off, files play as fast as they decode (tests).
    bool Realtime = true;
    // How long Open may take to make a file ready to play.
    int OpenTimeoutMs = 5000;
};

// The media player over GStreamer's playbin: any format its plugins recognise by
// content (wav, mp3, MIDI through a General MIDI soundfont, wma, ogg, avi, mpg, ...).
// Video frames are decoded to RGB32 and handed to the video sink on the main thread;
// the sound goes to the audio sink. One pipeline per opened file.
class GstMediaPlayer final : public MediaPlayer {
public:
    explicit GstMediaPlayer(GstPlayerOptions options = {});
    ~GstMediaPlayer() override;
    GstMediaPlayer(const GstMediaPlayer&) = delete;
    GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

    bool Open(const std::string& file) override;
    void Close() override;
    void Play(std::function<void(PlaybackEnd)> onEnd) override;
    std::string FileName() const override { return file_; }
    std::optional<VideoSize> NaturalSize() const override { return size_; }
    void SetVideoSink(VideoSink* sink) override { sink_ = sink; }
    void SetPaused(bool paused) override;

    // Frames handed to a video sink since the player was made (tests, benchmarks).
    int64_t FramesShown() const { return framesShown_; }

private:
    struct Stream;
    enum class Event { End, Error };

    void Post(uint64_t generation, Event event);
    void OnEvent(uint64_t generation, Event event);
    void DeliverFrame(uint64_t generation);
    void Report(PlaybackEnd end);
    // On a streaming thread: keeps the frame for the main thread and wakes it.
    static void FrameDecoded(Stream& stream, QImage frame);

    GstPlayerOptions options_;
    // Receives on the main thread what the streaming threads post; what is still
    // queued when the player goes is dropped with it.
    std::unique_ptr<QObject> mailbox_;
    std::unique_ptr<Stream> stream_;
    uint64_t generation_ = 0;
    std::string file_;
    std::optional<VideoSize> size_;
    VideoSink* sink_ = nullptr;
    std::function<void(PlaybackEnd)> onEnd_;
    // Play was called and no end has been reported since.
    bool playing_ = false;
    int64_t framesShown_ = 0;
};

} // namespace tessaviro
