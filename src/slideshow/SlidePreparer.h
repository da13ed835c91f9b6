#pragma once

#include "base/Result.h"
#include "slideshow/MemImageCache.h"
#include "slideshow/SlideDecoder.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace tessaviro {

// Decodes the next picture slide on a thread of its own while the current one shows,
// so that showing it costs a cache hit instead of a decode. One slide at a time. The
// thread reads only its own copy of what it needs (SlideSource) and draws no random
// numbers, so the slideshow's order and random draws are the same with it or without.
// Owned and driven by the main thread.
class SlidePreparer {
public:
    SlidePreparer() = default;
    SlidePreparer(const SlidePreparer&) = delete;
    SlidePreparer& operator=(const SlidePreparer&) = delete;
    ~SlidePreparer(); // stops a decode in progress (a JPEG between rows) and waits for it

    // Starts decoding source. A decode still under way is stopped first: its result
    // would be dropped. Without a thread to run on, nothing is prepared.
    void Start(SlideSource source);

    // The slide being prepared or prepared last, -1 for none.
    int32_t Index() const { return index_; }

    // The decode of slide index, waiting for it when it is still under way; nothing
    // when another slide (or none) was prepared. Taking it ends the preparation.
    std::optional<Result<MemImage>> Take(int32_t index);

    // Waits until the decode under way, if any, is done; its result stays to be taken.
    void Finish();

private:
    // Stops the decode under way (if it can stop early) and waits for it.
    void Cancel();

    std::thread thread_;
    std::atomic<bool> cancel_{false};
    int32_t index_ = -1;
    std::optional<Result<MemImage>> result_; // written by the thread, read after joining it
};

} // namespace tessaviro
