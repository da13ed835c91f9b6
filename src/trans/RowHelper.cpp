#include "trans/RowHelper.h"

#include <sched.h>
#include <system_error>
#include <utility>

namespace tessaviro {
namespace {

// The cores this process may run on (a container or taskset may allow fewer than the
// machine has).
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

std::unique_ptr<RowHelper> RowHelper::ForFrame(int32_t width, int32_t height, int64_t minPixels) {
    static const int cores = UsableCores();
    if (int64_t{width} * height < minPixels || height < 2 || cores < 2) {
        return nullptr;
    }
    try {
        return std::make_unique<RowHelper>();
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had: the worker does the whole frame
    }
}

RowHelper::RowHelper() : thread_(&RowHelper::Loop, this) {}

RowHelper::~RowHelper() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RowHelper::Run(int32_t rows, const Band& band) {
    const int32_t split = rows / 2;
    {
        std::lock_guard guard(lock_);
        band_ = &band;
        first_ = split;
        end_ = rows;
        ++posted_;
    }
    wake_.notify_one();
    std::exception_ptr mine;
    try {
        band(0, split);
    } catch (...) {
        mine = std::current_exception();
    }
    std::exception_ptr theirs;
    {
        // The helper reads band until it reports back: wait even when ours failed.
        std::unique_lock guard(lock_);
        done_.wait(guard, [this] { return finished_ == posted_; });
        band_ = nullptr;
        theirs = std::exchange(failure_, nullptr);
    }
    if (mine) {
        std::rethrow_exception(mine);
    }
    if (theirs) {
        std::rethrow_exception(theirs);
    }
}

void RowHelper::Loop() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return quit_ || finished_ != posted_; });
        if (quit_) {
            return;
        }
        const Band* band = band_;
        const int32_t first = first_;
        const int32_t end = end_;
        guard.unlock();
        std::exception_ptr failure;
        try {
            (*band)(first, end);
        } catch (...) {
            failure = std::current_exception();
        }
        guard.lock();
        failure_ = failure;
        finished_ = posted_;
        done_.notify_one();
    }
}

} // namespace tessaviro
