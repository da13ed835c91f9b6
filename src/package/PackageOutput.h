#pragma once

#include "base/Result.h"
#include "package/PackageWriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaviro {

// The file side of the package writer: reading the files a package stores in chunks,
// and the output file that appears only when complete.

// How much of a file is read or copied between two looks at the cancel flag.
inline constexpr int64_t kChunkBytes = int64_t(4) << 20;

// What a long read or copy looks at between chunks.
struct ChunkControl {
    const std::atomic<bool>* cancel = nullptr;  // once set, the read fails ("cancelled")
    std::function<void(int64_t done)> progress; // after each chunk: the file's bytes done so far
};

// Gives `chunk` the file's bytes in order, at most kChunkBytes at a time. Fails when the
// file turns out not to have exactly ref.size bytes (it changed since its size was
// taken, or while read) and when cancelled.
Status ReadFileChunks(const FileRef& ref, const ChunkControl& control,
                      const std::function<Status(std::span<const uint8_t>)>& chunk);

// The output of a write: a temporary file beside the target, renamed over it by
// Commit() and removed when dropped uncommitted.
class OutputFile {
public:
    static Result<OutputFile> Create(const std::string& target, mode_t mode);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    Status Write(std::span<const uint8_t> bytes);
    Status WriteZeros(int64_t count);
    // The file's bytes, copied in the kernel where it can (copy_file_range), checked as
    // ReadFileChunks checks them.
    Status Copy(const FileRef& ref, const ChunkControl& control);
    Status Commit();

private:
    OutputFile(int fd, std::string temp, std::string target)
        : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
    Status Flush();
    Status WriteNow(std::span<const uint8_t> bytes);
    Status Failed(int error) const;

    int fd_ = -1;
    std::string temp_, target_;
    std::vector<uint8_t> buffer_;
    bool kernelCopy_ = true; // until copy_file_range says it cannot
};

} // namespace tessaviro
