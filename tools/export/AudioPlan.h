#pragma once

// The film's sound, planned by the saver's own playlist: the melodies in the order
// its rules give, each cut where a video slide starts, the clip's own sound while it
// plays, and the next melody when the clip ends. Plain logic: the lengths of the
// files come from the caller.

#include "package/PackageReader.h"
#include "slideshow/Playlist.h"
#include "slideshow/ShowState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

class AudioPlanner final : private PlaylistHost {
public:
    // Melodies are kept in workDir (the playlist deletes its own copy when a melody
    // ends). random draws the shuffled order.
    AudioPlanner(const Package& package, PlaylistSettings settings, RandomSource& random, std::string workDir,
                 DurationProbe probe);
    ~AudioPlanner() override;

    // The first melody at film time 0 (none when muted).
    void Start();
    // Lets every melody that ends at or before filmMs end, and the next ones start.
    void AdvanceTo(int64_t filmMs);
    // A video slide's clip plays from filmMs: the melody stops there and the clip's
    // own sound plays until ClipEnds.
    void ClipStarts(int64_t filmMs, const std::string& clip);
    void ClipEnds(int64_t filmMs);

    // Every segment planned so far, in film order; the last one may still be cut.
    const std::vector<AudioSegment>& Segments() const { return segments_; }

private:
    class Player;
    void EndVideo() override;

    const Package& package_;
    ShowState state_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Playlist> playlist_;
    std::vector<AudioSegment> segments_;
    int64_t now_ = 0;
};

} // namespace tessaviro
