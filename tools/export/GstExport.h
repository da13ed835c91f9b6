#pragma once

// The exporter's GStreamer side: the encoding pipeline the film is pushed into
// (appsrc), and the readers that decode melodies to sound samples and clips to
// pictures (playbin, as the saver plays them).

#include "ClipDecoder.h"
#include "Film.h"
#include "FilmMediaPlayer.h"
#include "base/Result.h"
#include "draw/Raster32.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace tessaviro {

// The sound track's format: 48 kHz, two channels of 16-bit samples, interleaved.
inline constexpr int32_t AudioRate = 48000;
inline constexpr int32_t AudioChannels = 2;

// Initialises GStreamer once; false (with why) when it cannot start.
bool StartGStreamer(std::string& error);

struct EncoderSettings {
    Container container = Container::WebM;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 30;
    bool audio = true;
    std::string path; // the file written (the temporary name)
};

// The encoding pipeline: pictures and sound in, the container file out.
class Encoder {
public:
    // Fails with one line naming a missing encoder or muxer and its package.
    static Result<std::unique_ptr<Encoder>> Create(const EncoderSettings& settings);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The picture the frames pushed from now on show. False when it does not fit.
    bool SetPicture(const Raster32& screen);
    // Frames first..last - 1 show the picture. False when the pipeline failed.
    bool PushFrames(int64_t first, int64_t last);
    // Sound samples (interleaved stereo) from sample position at. False on failure.
    bool PushAudio(const std::vector<int16_t>& samples, int64_t at);
    // Ends the streams and waits until the file is complete (or cancel is set).
    Status Finish(const std::atomic<bool>& cancel);
    // Stops at once; the file stays incomplete.
    void Abort();
    // The pipeline's first error, if any.
    std::optional<std::string> Error();

private:
    Encoder() = default;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Decodes a file's sound (a melody, a clip's sound track) through playbin to the
// track's format.
class PcmReader {
public:
    ~PcmReader();
    // Nothing when the file cannot be played.
    static std::unique_ptr<PcmReader> Open(const std::string& file);
    // How long the file plays in ms: from its container when it says, else by
    // decoding it to the end. Nothing when it cannot be played.
    static std::optional<int64_t> Duration(const std::string& file);
    // Appends up to frames sample frames; fewer at the end.
    int64_t Read(std::vector<int16_t>& out, int64_t frames);

private:
    PcmReader() = default;
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    std::vector<int16_t> pending_;
    size_t pendingAt_ = 0;
    bool ended_ = false;
};

// The film's sound track, filled in film order from what the film's player played.
class AudioTrack {
public:
    AudioTrack(Encoder& encoder, const FilmMediaPlayer& played) : encoder_(encoder), played_(played) {}
    // Pushes the sound up to filmMs. False when the encoder failed.
    bool FillTo(int64_t filmMs);

private:
    Encoder& encoder_;
    const FilmMediaPlayer& played_;
    int64_t written_ = 0; // sample frames pushed
    size_t segment_ = 0;  // the segment the reader belongs to
    std::unique_ptr<PcmReader> reader_;
    bool readerOpen_ = false;
};

// Video slides' clips through playbin, decoded to BGRx pictures at their natural size.
class GstClipDecoder final : public ClipDecoder {
public:
    ~GstClipDecoder() override;
    bool Open(const std::string& file) override;
    std::optional<VideoSize> NaturalSize() const override { return size_; }
    std::optional<Frame> Next() override;
    int64_t EndMs() const override { return endMs_; }
    void Close() override;

private:
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    std::optional<VideoSize> size_;
    int64_t durationMs_ = -1;
    int64_t endMs_ = 0;
};

} // namespace tessaviro
