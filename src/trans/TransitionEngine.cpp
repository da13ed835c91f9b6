#include "trans/TransitionEngine.h"

#include "trans/RowHelper.h"

namespace tessaviro {

// The engine's state. (For now over the process-wide flags of TransThread; they move
// in here.)
struct TransitionEngine::State {
    explicit State(Clock& c) : clock(c) {}
    Clock& clock;
    RandomSource random;
};

TransitionEngine::TransitionEngine(Clock& clock) : state_(std::make_shared<State>(clock)) {
    StopFlag = false;
    SkipFinalPaint = false;
}

TransitionEngine::~TransitionEngine() {
    Abandon();
}

void TransitionEngine::Start(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
                             int32_t stepSize, TransitionFinished onFinished) {
    SkipFinalPaint = false;
    StartTransition(surface, slide, effect, frameTime, stepSize, std::move(onFinished),
                    {&state_->clock, &state_->random});
}

bool TransitionEngine::Running() const {
    return TransitionRunning;
}

void TransitionEngine::Stop() {
    StopFlag = true;
}

void TransitionEngine::StopLeavingFrame() {
    SkipFinalPaint = true;
    StopFlag = true;
}

bool TransitionEngine::StopRequested() const {
    return StopFlag;
}

void TransitionEngine::Abandon() {
    AbandonTransitions();
}

void TransitionEngine::PlainCopy(DrawSurface& surface, const Raster32& slide) {
    tessaviro::PlainCopy(surface, slide);
}

void TransitionEngine::SetPaintObserver(PaintObserver* observer) {
    tessaviro::SetPaintObserver(observer);
}

void TransitionEngine::SetRowSplitMinPixels(int64_t pixels) {
    RowSplitMinPixels = pixels;
}

RandomSource& TransitionEngine::Random() {
    return state_->random;
}

Clock& TransitionEngine::TimeSource() const {
    return state_->clock;
}

} // namespace tessaviro
