#pragma once

#include "base/Clock.h"
#include "flash/MovieTimeline.h"

#include <cstdint>
#include <optional>

namespace tessaviro {

// What the player says about the movie it was given.
enum class PlayerPhase {
    Idle,    // no movie
    Loading, // handed over, not showing its first frame yet
    Running, // showing frames
    Halted,  // it stopped showing frames by itself (paused, or the player broke down)
    Failed,  // it could not load the movie
};

// Tells whether a movie still plays, from two sources: what the player reports, and
// the movie's own timeline (a stop action in frame k of a movie at r frames a second
// holds it (k - 1) / r seconds after its first frame). Neither is enough alone: the
// player has no "timeline stopped" report, and the timeline says nothing about a
// player that broke down or a movie that never loaded. Time comes from the clock, so
// tests drive it by hand.
class MovieEndWatch {
public:
    // Added to a movie's stop time before it counts as stopped: the player's frame
    // pacing and the delay of its reports. A stopped movie is seen within this plus
    // one report.
    static constexpr int64_t kMarginMs = 250;
    // A movie the player has had this long without showing a first frame counts as one
    // it cannot load: a broken movie may leave the player loading for ever. Loading
    // counts from the player's first report about the movie, so the player's own start
    // is not part of it.
    static constexpr int64_t kLoadLimitMs = 10000;

    explicit MovieEndWatch(const Clock& clock) : clock_(clock) {}

    // A new movie was handed to the player; its timeline when it could be read (a
    // movie whose tags cannot be read counts as looping).
    void Begin(std::optional<MovieTimeline> timeline);
    // The movie was taken away.
    void Reset();
    // The player's latest report. For a running movie, msSinceFirstFrame is how long
    // ago (by the player's clock) it showed its first frame.
    void Report(PlayerPhase phase, int64_t msSinceFirstFrame = 0);

    // False once the movie's timeline has stopped, the player halted or failed, or
    // there is no movie. A movie still loading counts as playing, up to kLoadLimitMs.
    bool IsPlaying() const;
    PlayerPhase Phase() const { return phase_; }
    // Milliseconds since the first frame by this watch's clock; none before it.
    std::optional<int64_t> PlayingMs() const;
    const std::optional<MovieTimeline>& Timeline() const { return timeline_; }

private:
    const Clock& clock_;
    std::optional<MovieTimeline> timeline_;
    PlayerPhase phase_ = PlayerPhase::Idle;
    std::optional<uint32_t> firstFrameTick_;
    std::optional<uint32_t> loadingSinceTick_;
};

} // namespace tessaviro
