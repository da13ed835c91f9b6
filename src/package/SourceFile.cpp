/*
 * Opens a package source read-only and reads exact ranges of it by absolute position with pread,
 * so reads share no file offset and need no seek order. The length is taken once by fstat at open,
 * and every read is checked against it first. A file that shrinks later is caught when pread
 * returns 0.
 */
#include "package/SourceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaviro {

Result<SourceFile> SourceFile::Open(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    // Directories and other non-regular files are refused; the descriptor is closed here because
    // no SourceFile will own it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(path + " is not a regular file");
    }
    return SourceFile(fd, static_cast<int64_t>(st.st_size), path);
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), length_(other.length_), path_(std::move(other.path_)) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        length_ = other.length_;
        path_ = std::move(other.path_);
    }
    return *this;
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Status SourceFile::ReadAt(int64_t position, std::span<uint8_t> out) const {
    if (!RangeInside(position, static_cast<int64_t>(out.size()), 0, length_)) {
        return Fail("stored data runs past the end of the file");
    }
    size_t done = 0;
    while (done < out.size()) {
        // An EINTR retries the same position. A short read continues from where it stopped.
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail(std::string("read error: ") + std::strerror(errno));
        }
        if (n == 0) {
            // The file shrank under us.
            return Fail("stored data runs past the end of the file");
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

} // namespace tessaviro
