/*
 * Begin puts the watch in Loading for a new movie, and Reset returns it to Idle. Report moves the
 * phase and records two tick stamps, each set only once per movie. IsPlaying checks the phase,
 * then how long the movie has been loading against kLoadLimitMs, then how long it has been playing
 * against the timeline's stop time plus kMarginMs.
 */
#include "flash/MovieEndWatch.h"

namespace tessaviro {

void MovieEndWatch::Begin(std::optional<MovieTimeline> timeline) {
    timeline_ = std::move(timeline);
    phase_ = PlayerPhase::Loading;
    firstFrameTick_.reset();
    loadingSinceTick_.reset();
}

void MovieEndWatch::Reset() {
    timeline_.reset();
    phase_ = PlayerPhase::Idle;
    firstFrameTick_.reset();
    loadingSinceTick_.reset();
}

void MovieEndWatch::Report(PlayerPhase phase, int64_t msSinceFirstFrame) {
    // Only Begin leaves Idle, so a report that comes before any Begin or after Reset changes
    // nothing.
    if (phase_ == PlayerPhase::Idle) {
        return; // a late report about a movie taken away
    }
    phase_ = phase;
    if (phase == PlayerPhase::Loading && !loadingSinceTick_) {
        loadingSinceTick_ = clock_.TickCount();
    }
    // The first Running report dates the first frame back by the player's delay: tick 5000 with
    // msSinceFirstFrame 300 gives 4700. A negative delay counts as 0, and later reports keep the
    // stamp.
    if (phase == PlayerPhase::Running && !firstFrameTick_) {
        // The clock wraps like a tick count; so does this subtraction.
        firstFrameTick_ =
            clock_.TickCount() - static_cast<uint32_t>(msSinceFirstFrame > 0 ? msSinceFirstFrame : 0);
    }
}

std::optional<int64_t> MovieEndWatch::PlayingMs() const {
    if (!firstFrameTick_) {
        return std::nullopt;
    }
    // Cutting the difference back to 32 bits keeps it right across a wrap: stamp 0xFFFFFF00 and
    // tick 0x100 give 512 ms.
    return static_cast<int64_t>(static_cast<uint32_t>(clock_.TickCount() - *firstFrameTick_));
}

bool MovieEndWatch::IsPlaying() const {
    switch (phase_) {
    case PlayerPhase::Idle:
    case PlayerPhase::Halted:
    case PlayerPhase::Failed:
        return false;
    case PlayerPhase::Loading:
        return !loadingSinceTick_ ||
               static_cast<uint32_t>(clock_.TickCount() - *loadingSinceTick_) < kLoadLimitMs;
    case PlayerPhase::Running:
        break;
    }
    const std::optional<int64_t> stopMs = timeline_ ? timeline_->StopMs() : std::nullopt;
    const std::optional<int64_t> playing = PlayingMs();
    // A movie with no stop time, or no first frame yet, counts as playing. With StopMs 2000, it
    // counts as stopped from 2250 ms on.
    return !stopMs || !playing || *playing < *stopMs + kMarginMs;
}

} // namespace tessaviro
