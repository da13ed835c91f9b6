/*
 * Handles the file side of writing a package: it reads the source files a package stores and
 * assembles the output in a temporary file. ReadFileChunks and OutputFile::Copy both open a source
 * with OpenSource, move through it in kChunkBytes steps while checking the cancel flag and
 * reporting progress, and finish with CheckEnded, so a source that shrank or grew since its size
 * was taken fails. OutputFile buffers small writes, copies sources with copy_file_range when it
 * can and falls back to pread and write when it cannot. Commit must come last: it flushes, closes
 * and renames the temporary file over the target, and dropping an uncommitted OutputFile deletes
 * the temporary file.
 */
#include "package/PackageOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaviro {
namespace {

// Writes are gathered until they reach 1 MiB.
constexpr size_t kBufferBytes = size_t(1) << 20;

// A file descriptor closed when it goes.
class Fd {
public:
    // Takes ownership of the descriptor; a negative value means there is nothing to close.
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

Failure Cancelled() {
    return Fail("cancelled");
}

bool IsCancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

Failure Changed(const FileRef& ref) {
    return Fail(ref.path + " changed while the package was written (it had " + std::to_string(ref.size) +
                " bytes)");
}

// The file opened for reading, if it is a regular file. Its size is not compared here:
// reading finds any change, including one made while it is read.
Result<int> OpenSource(const FileRef& ref) {
    // O_CLOEXEC keeps the descriptor out of any child process the program starts.
    const int fd = ::open(ref.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail("cannot read " + ref.path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(ref.path + " is not a regular file");
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Reads exactly out.size() bytes at `position`: false when the file ends first.
Result<bool> ReadAt(int fd, const FileRef& ref, int64_t position, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(position + done));
        // A read interrupted by a signal is repeated at the same position.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail("cannot read " + ref.path + ": " + std::strerror(errno));
        }
        if (n == 0) {
            // End of file before `out` is full; the caller decides whether this means the file
            // changed.
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// After the last of its expected bytes, a file that grew has one more.
Status CheckEnded(int fd, const FileRef& ref) {
    uint8_t extra = 0;
    // Reads one byte at offset ref.size: when it succeeds the file is longer than expected, and
    // when the file ends there it has exactly the expected size.
    Result<bool> more = ReadAt(fd, ref, ref.size, {&extra, 1});
    if (!more) {
        return more.status();
    }
    return *more ? Status(Changed(ref)) : Status();
}

} // namespace

Status ReadFileChunks(const FileRef& ref, const ChunkControl& control,
                      const std::function<Status(std::span<const uint8_t>)>& chunk) {
    Result<int> opened = OpenSource(ref);
    if (!opened) {
        return opened.status();
    }
    const Fd fd(*opened);
    // The buffer is sized to the smaller of the file and one chunk, so small files need small
    // buffers; an empty file leaves the loop body unused and only CheckEnded runs.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(ref.size, kChunkBytes)));
    for (int64_t at = 0; at < ref.size;) {
        if (IsCancelled(control.cancel)) {
            return Cancelled();
        }
        const auto n = static_cast<size_t>(std::min<int64_t>(ref.size - at, kChunkBytes));
        Result<bool> read = ReadAt(fd.get(), ref, at, {buffer.data(), n});
        if (!read) {
            return read.status();
        }
        if (!*read) {
            return Changed(ref);
        }
        // A failure from the consumer stops the read and is returned unchanged.
        if (Status s = chunk({buffer.data(), n}); !s) {
            return s;
        }
        at += static_cast<int64_t>(n);
        if (control.progress) {
            control.progress(at);
        }
    }
    return CheckEnded(fd.get(), ref);
}

Result<OutputFile> OutputFile::Create(const std::string& target, mode_t mode) {
    // The temporary name sits beside the target, so the later rename stays within one file system;
    // the process id keeps two processes writing the same target apart.
    std::string temp = target + ".part-" + std::to_string(::getpid());
    // O_NOFOLLOW refuses a symbolic link at the temporary name, and O_TRUNC empties a file left
    // there earlier.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        return Fail("cannot create " + target + ": " + std::strerror(errno));
    }
    return OutputFile(fd, std::move(temp), target);
}

// Setting the moved-from descriptor to -1 stops that object's destructor from closing the file or
// removing the temporary file.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_(std::move(other.temp_)), target_(std::move(other.target_)),
      buffer_(std::move(other.buffer_)), kernelCopy_(other.kernelCopy_) {}

OutputFile::~OutputFile() {
    // Only an uncommitted file still holds a descriptor, since Commit sets fd_ to -1; its
    // temporary file is removed.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

Status OutputFile::Failed(int error) const {
    return Fail("cannot write " + target_ + ": " + std::strerror(error));
}

Status OutputFile::WriteNow(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 bytes would loop forever, so it is reported as EIO.
        if (n <= 0) {
            return Failed(n < 0 ? errno : EIO);
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

Status OutputFile::Flush() {
    Status s = WriteNow(buffer_);
    buffer_.clear();
    return s;
}

Status OutputFile::Write(std::span<const uint8_t> bytes) {
    // Small writes are appended: with 900 KiB buffered, a 100 KiB write is appended, while a 200
    // KiB write flushes the 900 KiB and then starts a new buffer with its own bytes.
    if (buffer_.size() + bytes.size() <= kBufferBytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return {};
    }
    if (Status s = Flush(); !s) {
        return s;
    }
    // Flushing first keeps the file's bytes in the order they were written; a write of 1 MiB or
    // more then goes straight to the file.
    if (bytes.size() >= kBufferBytes) {
        return WriteNow(bytes);
    }
    buffer_.assign(bytes.begin(), bytes.end());
    return {};
}

Status OutputFile::WriteZeros(int64_t count) {
    static constexpr uint8_t kZeros[4096] = {};
    for (int64_t left = count; left > 0;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(left, int64_t(sizeof kZeros)));
        if (Status s = Write({kZeros, n}); !s) {
            return s;
        }
        left -= static_cast<int64_t>(n);
    }
    return {};
}

Status OutputFile::Copy(const FileRef& ref, const ChunkControl& control) {
    // copy_file_range and WriteNow write at the file's own offset, so bytes still buffered must
    // reach the file first or they would land after the copied ones.
    if (Status s = Flush(); !s) {
        return s;
    }
    Result<int> opened = OpenSource(ref);
    if (!opened) {
        return opened.status();
    }
    const Fd fd(*opened);
    std::vector<uint8_t> buffer;
    for (int64_t at = 0; at < ref.size;) {
        if (IsCancelled(control.cancel)) {
            return Cancelled();
        }
        const int64_t want = std::min<int64_t>(ref.size - at, kChunkBytes);
        if (kernelCopy_) {
            off_t from = static_cast<off_t>(at);
            // A null output offset writes at, and advances, the output file's offset; `from` reads
            // the source at `at` and leaves its file offset alone.
            const ssize_t n = ::copy_file_range(fd.get(), &from, fd_, nullptr, static_cast<size_t>(want), 0);
            if (n > 0) {
                at += n;
                if (control.progress) {
                    control.progress(at);
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Not between these two files (another file system, an old kernel), or a
            // file system that reports an end it has not reached: the plain way then
            // tells an early end from a shrunken file.
            if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EBADF) {
                return Failed(errno);
            }
            // Once the kernel copy fails, every later copy into this file uses the plain path; the
            // current chunk is read again from `at` below.
            kernelCopy_ = false;
        }
        buffer.resize(static_cast<size_t>(want));
        Result<bool> read = ReadAt(fd.get(), ref, at, buffer);
        if (!read) {
            return read.status();
        }
        if (!*read) {
            return Changed(ref);
        }
        // The plain path writes directly rather than through the buffer, which Flush left empty.
        if (Status s = WriteNow(buffer); !s) {
            return s;
        }
        at += want;
        if (control.progress) {
            control.progress(at);
        }
    }
    return CheckEnded(fd.get(), ref);
}

Status OutputFile::Commit() {
    Status flushed = Flush();
    // The descriptor is taken out first, so the destructor never closes it again and never deletes
    // a renamed target.
    const int fd = std::exchange(fd_, -1);
    const int closeErrno = ::close(fd) == 0 ? 0 : errno;
    if (!flushed || closeErrno != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        // The reported error is close's when close failed, otherwise the errno rename left; a
        // failed flush is returned as it was.
        const int error = closeErrno != 0 ? closeErrno : errno;
        ::unlink(temp_.c_str());
        return flushed ? Failed(error) : flushed;
    }
    return {};
}

} // namespace tessaviro
