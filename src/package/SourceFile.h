#pragma once

#include "base/Result.h"

#include <cstdint>
#include <span>
#include <string>

namespace tessaviro {

// A package source opened for reading. Every read names its absolute position and
// must lie wholly inside the file: a short read is an error, never a partial result.
class SourceFile {
public:
    static Result<SourceFile> Open(const std::string& path);

    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile();

    int64_t Length() const { return length_; }
    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }

    // Reads exactly out.size() bytes at `position`.
    Status ReadAt(int64_t position, std::span<uint8_t> out) const;

private:
    SourceFile(int fd, int64_t length, std::string path) : fd_(fd), length_(length), path_(std::move(path)) {}

    int fd_ = -1;
    int64_t length_ = 0;
    std::string path_;
};

// True when [position, position + size) lies inside [begin, end). Safe for any
// values, negative ones included.
constexpr bool RangeInside(int64_t position, int64_t size, int64_t begin, int64_t end) {
    return size >= 0 && position >= begin && position <= end && size <= end - position;
}

} // namespace tessaviro
