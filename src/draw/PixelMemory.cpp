#include "draw/PixelMemory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace tessaviro::PixelMemory {
namespace {

constexpr size_t HugePage = size_t{2} << 20;
// The pool keeps at least this much, and room for four of the largest rasters seen.
constexpr size_t PoolFloor = size_t{48} << 20;

struct Mapping {
    uint8_t* start = nullptr;
    size_t length = 0; // a multiple of HugePage
};

class Pool {
public:
    // A mapping of at least length bytes (a multiple of HugePage), and whether it is
    // fresh (all zero).
    std::pair<Mapping, bool> Take(size_t length) {
        {
            std::lock_guard guard(lock_);
            largest_ = std::max(largest_, length);
            // The smallest kept mapping that fits, but not one far larger than asked.
            auto best = free_.end();
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->length >= length && it->length <= 2 * length &&
                    (best == free_.end() || it->length < best->length)) {
                    best = it;
                }
            }
            if (best != free_.end()) {
                const Mapping m = *best;
                free_.erase(best);
                bytes_ -= m.length;
                return {m, false};
            }
        }
        return {Map(length), true};
    }

    void Give(const Mapping& m) {
        std::vector<Mapping> surplus;
        {
            std::lock_guard guard(lock_);
            free_.push_back(m);
            bytes_ += m.length;
            const size_t cap = std::max(PoolFloor, 4 * largest_);
            // The oldest go first.
            while (bytes_ > cap && !free_.empty()) {
                surplus.push_back(free_.front());
                bytes_ -= free_.front().length;
                free_.erase(free_.begin());
            }
        }
        for (const Mapping& s : surplus) {
            munmap(s.start, s.length);
        }
    }

    int64_t Bytes() {
        std::lock_guard guard(lock_);
        return static_cast<int64_t>(bytes_);
    }

private:
    // A fresh mapping aligned to a huge page, so the kernel can back it with 2 MB pages.
    static Mapping Map(size_t length) {
        const size_t reserve = length + HugePage;
        void* base = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            return {};
        }
        auto* at = static_cast<uint8_t*>(base);
        const size_t head = (HugePage - reinterpret_cast<uintptr_t>(base) % HugePage) % HugePage;
        if (head > 0) {
            munmap(at, head);
        }
        if (reserve - head - length > 0) {
            munmap(at + head + length, reserve - head - length);
        }
        madvise(at + head, length, MADV_HUGEPAGE);
        return {at + head, length};
    }

    std::mutex lock_;
    std::vector<Mapping> free_;
    size_t bytes_ = 0;
    size_t largest_ = 0;
};

Pool& ThePool() {
    static Pool* pool = new Pool; // never destroyed: images may be released at exit
    return *pool;
}

void GiveBack(void* info) {
    std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(info));
    ThePool().Give(*mapping);
}

} // namespace

QImage Image(int32_t width, int32_t height, bool zero) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t bytes = stride * static_cast<size_t>(height);
    const size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
    const auto [mapping, fresh] = ThePool().Take(length);
    if (mapping.start == nullptr) {
        return {};
    }
    if (zero && !fresh) {
        std::memset(mapping.start, 0, bytes);
    }
    auto info = std::make_unique<Mapping>(mapping);
    QImage image(mapping.start, width, height, static_cast<qsizetype>(stride), QImage::Format_ARGB32,
                 &GiveBack, info.get());
    if (image.isNull()) {
        ThePool().Give(mapping);
        return {};
    }
    info.release(); // the image's cleanup owns it now
    return image;
}

int64_t Footprint(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const int64_t bytes = int64_t{width} * height * 4;
    if (bytes < MinBytes) {
        return bytes;
    }
    const auto page = static_cast<int64_t>(HugePage);
    return (bytes + page - 1) / page * page;
}

int64_t PooledBytes() {
    return ThePool().Bytes();
}

} // namespace tessaviro::PixelMemory
