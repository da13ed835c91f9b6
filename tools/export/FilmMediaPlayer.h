#pragma once

// The film's media player: it stands where the saver's player stands, shared by the
// show's melodies and its video slides as there, and is driven by the show's own
// playlist. It plays nothing: it records what plays and when in film time (the sound
// track is made from that), keeps a copy of each melody (the playlist deletes its own
// when the melody ends), reports a melody's end once film time has passed its length,
// and opens clips with a ClipDecoder, whose pictures the film draws itself.

#include "ClipDecoder.h"
#include "media/MediaPlayer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// One stretch of sound: File plays from its start at StartMs of the film until EndMs
// (or its own end, whichever comes first).
struct AudioSegment {
    std::string File;
    int64_t StartMs = 0;
    int64_t EndMs = 0;
    // -1 for a video slide's clip, else the melody's index.
    int32_t Melody = -1;
    friend bool operator==(const AudioSegment&, const AudioSegment&) = default;
};

// How long a file plays in ms; nothing when it cannot be played.
using DurationProbe = std::function<std::optional<int64_t>(const std::string& file)>;

// Where the film keeps its copies of the melodies, and how it learns their lengths.
// Without either, every melody stays silent.
struct MelodyCopies {
    std::string WorkDir;
    DurationProbe Probe;
};

class FilmMediaPlayer final : public MediaPlayer {
public:
    // clips: none, and every clip fails to open (its video slide is left out).
    FilmMediaPlayer(MelodyCopies copies, ClipDecoder* clips);

    // The melody index of file when it is the melody the show's playlist plays now;
    // every other file is a video slide's clip. The film sets it once the show exists.
    std::function<std::optional<int32_t>(const std::string& file)> MelodyOf;

    bool Open(const std::string& file) override;
    void Close() override;
    void Play(std::function<void(PlaybackEnd)> onEnd) override;
    std::string FileName() const override { return file_; }
    std::optional<VideoSize> NaturalSize() const override;
    // The film draws a clip's pictures itself (PlayingClip).
    void SetVideoSink(VideoSink*) override {}

    // Film time has come to filmMs: every melody that ends by then reports its end, in
    // order, and whatever the playlist then starts starts at that end.
    void AdvanceTo(int64_t filmMs);
    int64_t Now() const { return now_; }
    // The clip that plays, for its pictures; null while none plays.
    ClipDecoder* PlayingClip() const { return playing_ && clipOpen_ ? clips_ : nullptr; }
    // The playing clip has reached its end at the film time reached: its natural end is
    // reported, as a real player reports it.
    void ClipFinished();

    // Every segment recorded so far, in film order; the last one may still be cut.
    const std::vector<AudioSegment>& Segments() const { return segments_; }

private:
    struct Copy {
        std::string File;
        std::optional<int64_t> Duration;
    };
    const Copy* CopyOf(int32_t melody, const std::string& file);
    void ReportEnd(PlaybackEnd end);

    MelodyCopies copies_;
    ClipDecoder* clips_;
    std::map<int32_t, Copy> kept_;
    std::vector<AudioSegment> segments_;
    int64_t now_ = 0;
    // What is open: the file as the show named it, and what the sound track plays.
    std::string file_;
    std::string heard_;
    int32_t melody_ = -1;
    int64_t duration_ = 0;
    bool clipOpen_ = false;
    bool playing_ = false;
    // A melody too short to hear: its end is reported as a failure.
    bool failedShort_ = false;
    std::function<void(PlaybackEnd)> onEnd_;
};

} // namespace tessaviro
