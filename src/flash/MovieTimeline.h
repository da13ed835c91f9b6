#pragma once

#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tessaviro {

// What a movie's own tags say about its main timeline. A Flash player has no signal
// for "the timeline stopped", and frames that stop changing do not tell a stopped
// timeline from a looping one whose frames are still, so the saver reads the movie.
struct MovieTimeline {
    int32_t FrameCount = 0; // the main timeline's frames (ShowFrame tags)
    double FrameRate = 0;   // frames per second, from the header
    // The movie's scripts are ActionScript 3, whose frame scripts are compiled code
    // this reading does not follow: such a movie counts as looping.
    bool ActionScript3 = false;
    // The frames the main timeline shows until a stop action (or a go-to-and-stop)
    // holds it, counting the frame that stops it; none when it loops forever. Without
    // a stop the main timeline loops.
    std::optional<int32_t> FramesUntilStop;

    // Milliseconds from the first frame to the frame that stops the timeline; none
    // when it loops or its rate is unknown.
    std::optional<int64_t> StopMs() const;
};

// Follows the main timeline from the first frame: each frame's actions may stop it, go
// to another frame (by number or label) or let it run on; after the last frame it
// starts again at the first. A stop action anywhere in a frame's script counts, even
// one behind a condition: the script cannot be run here. A go-to whose target is
// computed at run time, or a frame reached a second time, means the timeline loops.
// `movie` is the uncompressed movie (UncompressedMovie). Fails when the tags cannot be
// read at all; tags cut off at the end are read as far as they go.
Result<MovieTimeline> ReadMovieTimeline(std::span<const uint8_t> movie);

} // namespace tessaviro
