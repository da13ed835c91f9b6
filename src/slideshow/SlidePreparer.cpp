#include "slideshow/SlidePreparer.h"

#include "slideshow/Log.h"

#include <system_error>
#include <utility>

namespace tessaviro {

SlidePreparer::~SlidePreparer() {
    Cancel();
}

void SlidePreparer::Cancel() {
    // The saver that ends, or a new choice, should not wait for a photo to decode.
    cancel_ = true;
    Finish();
    cancel_ = false;
}

void SlidePreparer::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SlidePreparer::Start(SlideSource source) {
    Cancel();
    result_.reset();
    index_ = source.Index;
    try {
        thread_ =
            std::thread([this, source = std::move(source)] { result_ = DecodeSlide(source, &cancel_); });
    } catch (const std::system_error& e) {
        // No thread: the slide is decoded when it is shown, as without preparing.
        qCInfo(lcSlideshow, "slide %d is not prepared ahead: %s", index_, e.what());
        index_ = -1;
    }
}

std::optional<Result<MemImage>> SlidePreparer::Take(int32_t index) {
    if (index < 0 || index != index_) {
        return std::nullopt;
    }
    Finish();
    index_ = -1;
    return std::exchange(result_, std::nullopt);
}

} // namespace tessaviro
