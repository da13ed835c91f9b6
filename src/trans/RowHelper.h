#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tessaviro {

// Frames of at least this many pixels (full HD and up) are split between the
// transition worker and a helper thread: a full HD crossfade then takes half the time
// when the second core is free. An engine starts from this; tests lower it on theirs
// to cover the split on small slides.
inline constexpr int64_t DefaultRowSplitMinPixels = int64_t{1920} * 1080;

// Splits a frame's rows between the transition worker and one helper thread, for
// frames so large that one core cannot compose them at the speed of memory. The
// worker stays the only transition worker: it gives the helper the lower rows, does
// the upper ones itself and waits for the helper before the frame goes on, so the
// frame is complete when Run returns, as if the worker had done it alone.
class RowHelper {
public:
    // A helper for frames of width x height when they have at least minPixels pixels
    // and a second core is there to run it; none otherwise (also when no thread can be
    // started).
    static std::unique_ptr<RowHelper> ForFrame(int32_t width, int32_t height, int64_t minPixels);

    RowHelper(); // starts the thread; throws std::system_error when it cannot
    ~RowHelper();
    RowHelper(const RowHelper&) = delete;
    RowHelper& operator=(const RowHelper&) = delete;

    using Band = std::function<void(int32_t firstRow, int32_t endRow)>;
    // Runs band over the rows [0, rows) in two parts at once and returns when both are
    // done. A failure in the helper's part is raised here, after the worker's part.
    void Run(int32_t rows, const Band& band);

private:
    void Loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Band* band_ = nullptr;
    int32_t first_ = 0;
    int32_t end_ = 0;
    uint64_t posted_ = 0;
    uint64_t finished_ = 0;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace tessaviro
