/*
 * Reads files embedded in a package, copying plain bytes or inflating zlib streams, and delivers
 * them to a file or to memory. Descriptor functions turn package records into EmbeddedFile values.
 * StreamEmbedded sends each one to CopyPlain or InflateStored, which check sizes and the [begin,
 * end) range before reading and then feed a ChunkSink. ExtractBounded writes through AtomicFile
 * and tries copy_file_range first for plain files, falling back to the streamed path when the
 * kernel refuses before writing anything. The public entry points open the source per call and set
 * the bounds: the whole file, or dataStart to headerStart of the package.
 */
#include "package/Extract.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <zlib.h>

namespace tessaviro {
namespace {

// Builds the label used in error messages; for example, ("slide", 3) gives "slide 3".
std::string Itemized(const char* kind, size_t index) {
    return std::string(kind) + " " + std::to_string(index);
}

// A record counts as compressed exactly when its stored size is positive, so a stored size of 0 or
// below marks the bytes as plain.
EmbeddedFile FromRecord(std::string item, int32_t size, int32_t storedSize, int64_t position) {
    EmbeddedFile f;
    f.item = std::move(item);
    f.compressed = storedSize > 0;
    f.size = size;
    f.storedSize = storedSize;
    f.position = position;
    return f;
}

// The choice only affects the wording. When position and size are non-negative and the range
// passes the file's length, for example position 900 and size 200 in a 1000-byte file, it reports
// running past the end. Any other case, including negative values, is reported as outside the
// package data.
Status RangeError(int64_t position, int64_t size, int64_t fileLength) {
    if (position >= 0 && size >= 0 && (position > fileLength || size > fileLength - position)) {
        return Fail("stored data runs past the end of the file");
    }
    return Fail("stored data lies outside the package data");
}

// The number of bytes a plain file copies, after checking that they lie inside
// [begin, end).
Result<int64_t> PlainSize(const SourceFile& source, const EmbeddedFile& file, int64_t begin, int64_t end) {
    int64_t size = file.size;
    if (size < 0) {
        return Fail("negative size " + std::to_string(size));
    }
    if (size == 0) {
        // A plain file of size 0 stands for the rest of the source file.
        size = source.Length();
    }
    if (!RangeInside(file.position, size, begin, end)) {
        return RangeError(file.position, size, source.Length()).error();
    }
    return size;
}

// Reuses one buffer and reads each chunk at an explicit offset, handing it to the sink before the
// next read. A read or sink failure stops the copy, and chunks delivered before it stay delivered.
Status CopyPlain(const SourceFile& source, const EmbeddedFile& file, int64_t begin, int64_t end,
                 const ChunkSink& sink) {
    auto checked = PlainSize(source, file, begin, end);
    if (!checked) {
        return checked.status();
    }
    const int64_t size = *checked;
    // The buffer is no larger than the file: a 1000-byte file allocates 1000 bytes, not 512 KiB.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(size, kCopyChunkSize)));
    int64_t remaining = size;
    int64_t at = file.position;
    while (remaining > 0) {
        const int64_t chunk = std::min(remaining, kCopyChunkSize);
        std::span<uint8_t> part(buffer.data(), static_cast<size_t>(chunk));
        if (Status s = source.ReadAt(at, part); !s) {
            return s;
        }
        if (Status s = sink(part); !s) {
            return s;
        }
        at += chunk;
        remaining -= chunk;
    }
    return {};
}

// Owns one zlib inflate stream. inflateEnd runs only when inflateInit succeeded, and copying is
// deleted so the stream is ended only once.
class Inflater {
public:
    Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ok_) {
            inflateEnd(&stream_);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    // inflateInit expects zalloc, zfree, opaque, next_in and avail_in to be set; zero-initialising
    // them selects zlib's default allocator and means no pending input.
    z_stream stream_{};
    bool ok_ = false;
};

// Every check on the declared and stored sizes runs before any buffer is sized from them.
Status InflateStored(const SourceFile& source, const EmbeddedFile& file, int64_t begin, int64_t end,
                     const ChunkSink& sink) {
    if (file.storedSize <= 0) {
        return Fail("compressed data has a stored size of " + std::to_string(file.storedSize));
    }
    if (file.size < 0) {
        return Fail("negative size " + std::to_string(file.size));
    }
    if (file.size > kMaxInflatedSize) {
        return Fail("declared size " + std::to_string(file.size) + " is above the limit of " +
                    std::to_string(kMaxInflatedSize) + " bytes");
    }
    // The declared size must fit within what the stored bytes could expand to. For example, 100
    // stored bytes allow at most 100 × 1032 + 4096 = 107296 declared bytes.
    if (file.size > file.storedSize * kMaxInflateRatio + kInflateSlack) {
        return Fail("declared size " + std::to_string(file.size) + " is more than " +
                    std::to_string(file.storedSize) + " stored bytes can inflate to");
    }
    if (!RangeInside(file.position, file.storedSize, begin, end)) {
        return RangeError(file.position, file.storedSize, source.Length());
    }

    Inflater inflater;
    if (!inflater.ok()) {
        return Fail("out of memory");
    }
    z_stream& z = inflater.stream();
    std::vector<uint8_t> in(static_cast<size_t>(std::min(file.storedSize, kCopyChunkSize)));
    // The output buffer is at least one byte. With a declared size of 0 the loop below never runs,
    // so the sink receives nothing.
    std::vector<uint8_t> out(static_cast<size_t>(std::min(std::max<int64_t>(file.size, 1), kCopyChunkSize)));
    int64_t storedLeft = file.storedSize;
    int64_t at = file.position;
    int64_t wanted = file.size;
    while (wanted > 0) {
        // Input is refilled only after zlib has used all of it. Running out of stored bytes while
        // output is still wanted means the stream is truncated.
        if (z.avail_in == 0) {
            if (storedLeft == 0) {
                return Fail("compressed data is truncated");
            }
            const int64_t chunk = std::min<int64_t>(storedLeft, static_cast<int64_t>(in.size()));
            if (Status s = source.ReadAt(at, {in.data(), static_cast<size_t>(chunk)}); !s) {
                return s;
            }
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(chunk);
            at += chunk;
            storedLeft -= chunk;
        }
        // Capping room at wanted keeps the output from exceeding the declared size, and any stored
        // bytes after that point are never read. For example, a size of 600000 gives 524288 bytes,
        // then 75712.
        const int64_t room = std::min<int64_t>(wanted, static_cast<int64_t>(out.size()));
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const int64_t produced = room - z.avail_out;
        // No dictionary is ever supplied, so a stream that asks for one is treated as damaged.
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            return Fail(std::string("compressed data is damaged") +
                        (z.msg ? std::string(" (") + z.msg + ")" : ""));
        }
        if (rc == Z_MEM_ERROR) {
            return Fail("out of memory");
        }
        // Output produced in the same call that reaches the end of the stream is still delivered
        // before the break below.
        if (produced > 0) {
            if (Status s = sink({out.data(), static_cast<size_t>(produced)}); !s) {
                return s;
            }
            wanted -= produced;
        }
        if (rc == Z_STREAM_END) {
            // A stream shorter than the declared size: the bytes it made are the file.
            break;
        }
        // Z_BUF_ERROR with no output while input remains means zlib can make no progress. With
        // avail_in at 0, the next pass refills the input or reports truncation instead.
        if (rc == Z_BUF_ERROR && produced == 0 && z.avail_in != 0) {
            return Fail("compressed data is damaged");
        }
    }
    return {};
}

// Writes to a fresh file beside the destination and renames it into place when
// complete, so readers never see a partial file under the final name.
class AtomicFile {
public:
    // Any AtomicFile that goes out of scope without a successful Commit removes its temporary
    // file.
    ~AtomicFile() { Abandon(); }

    // The temporary name combines the destination, the process id and a process-wide counter.
    // O_EXCL never opens an existing file and O_NOFOLLOW refuses a symlink at that name. Name
    // collisions retry up to 100 times; any other error stops at once.
    Status Create(const std::string& destName) {
        static std::atomic<uint32_t> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = destName + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd_ >= 0) {
                dest_ = destName;
                return {};
            }
            if (errno != EEXIST) {
                break;
            }
        }
        return Fail("cannot create " + destName + ": " + std::strerror(errno));
    }

    int Fd() const { return fd_; }

    // Loops until every byte is written, retrying on EINTR and continuing after short writes.
    Status Write(std::span<const uint8_t> bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return Fail("cannot write " + dest_ + ": " + std::strerror(errno));
            }
            done += static_cast<size_t>(n);
        }
        return {};
    }

    Status Commit() {
        // fd_ becomes -1 before close, so neither Abandon nor the destructor closes the descriptor
        // a second time.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            return Fail("cannot write " + dest_ + ": " + std::strerror(errno));
        }
        if (::rename(temp_.c_str(), dest_.c_str()) != 0) {
            return Fail("cannot create " + dest_ + ": " + std::strerror(errno));
        }
        // Clearing temp_ only after a successful rename means a failed close or rename still
        // leaves Abandon to remove the temporary file and the destination.
        temp_.clear();
        return {};
    }

    // Drops the partial file and whatever an earlier extraction left under the final
    // name, so a failed item is never mistaken for a good one.
    void Abandon() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        // The destination is removed only while a temporary file exists, so after a successful
        // Commit the destructor leaves the renamed file alone.
        if (!temp_.empty()) {
            ::unlink(temp_.c_str());
            temp_.clear();
            ::unlink(dest_.c_str());
        }
    }

private:
    int fd_ = -1;
    std::string temp_;
    std::string dest_;
};

// Plain files go file to file inside the kernel, still 512 KiB at a time, which
// roughly halves the time of a large clip. std::nullopt: the file systems cannot do
// that (nothing was written), use the buffered copy.
std::optional<Status> KernelCopy(const SourceFile& source, const EmbeddedFile& file, int64_t begin,
                                 int64_t end, AtomicFile& out) {
    // copy_file_range advances at itself. The null output offset makes the output descriptor's own
    // position advance, which is also where a buffered fallback would write.
    auto checked = PlainSize(source, file, begin, end);
    if (!checked) {
        return checked.status();
    }
    loff_t at = file.position;
    int64_t remaining = *checked;
    bool started = false;
    while (remaining > 0) {
        const auto chunk = static_cast<size_t>(std::min(remaining, kCopyChunkSize));
        const ssize_t n = ::copy_file_range(source.Fd(), &at, out.Fd(), nullptr, chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Falling back is allowed only before the first successful copy; after that, restarting
        // from the file's beginning would write after bytes already copied.
        if (n < 0 && !started &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) {
            return std::nullopt;
        }
        if (n < 0) {
            return Fail("cannot copy: " + std::string(std::strerror(errno)));
        }
        // A zero return with bytes still remaining would otherwise repeat forever, since neither
        // at nor remaining changes.
        if (n == 0) {
            return Fail("stored data runs past the end of the file"); // the source shrank
        }
        started = true;
        remaining -= n;
    }
    return Status();
}

// A failure on either path abandons the output, and success commits it. When KernelCopy returns
// nullopt, the streamed path writes into the same, still empty, temporary file.
Status ExtractBounded(const SourceFile& source, const EmbeddedFile& file, int64_t begin, int64_t end,
                      const std::string& destName) {
    AtomicFile out;
    if (Status s = out.Create(destName); !s) {
        return s;
    }
    if (!file.compressed) {
        if (std::optional<Status> copied = KernelCopy(source, file, begin, end, out)) {
            if (!copied->ok()) {
                out.Abandon();
                return *copied;
            }
            return out.Commit();
        }
    }
    if (Status s = StreamEmbedded(source, file, begin, end,
                                  [&out](std::span<const uint8_t> bytes) { return out.Write(bytes); });
        !s) {
        out.Abandon();
        return s;
    }
    return out.Commit();
}

// Compressed sizes are capped inside InflateStored, so only a plain file's declared size is
// checked here, before anything is read. The vector grows chunk by chunk as the sink appends.
Result<std::vector<uint8_t>> ToMemoryBounded(const SourceFile& source, const EmbeddedFile& file,
                                             int64_t begin, int64_t end) {
    std::vector<uint8_t> bytes;
    if (!file.compressed && file.size > kMaxInflatedSize) {
        return Fail("size " + std::to_string(file.size) + " is above the limit of " +
                    std::to_string(kMaxInflatedSize) + " bytes");
    }
    Status s = StreamEmbedded(source, file, begin, end, [&bytes](std::span<const uint8_t> part) -> Status {
        bytes.insert(bytes.end(), part.begin(), part.end());
        return {};
    });
    if (!s) {
        return s;
    }
    return bytes;
}

} // namespace

// at() throws std::out_of_range for an index past the table. The position is dataStart plus the
// record's Start, so Start 1000 with dataStart 64 gives 1064.
EmbeddedFile SlideFile(const Package& p, size_t i) {
    const ItemRecord& r = p.slides.at(i);
    return FromRecord(Itemized("slide", i), r.Size, r.StoredSize, p.layout.dataStart + r.Start);
}

EmbeddedFile MaskFile(const Package& p, size_t i) {
    const MaskRecord& r = p.masks.at(i);
    return FromRecord(Itemized("mask", i), r.Size, r.StoredSize, p.layout.dataStart + r.Start);
}

EmbeddedFile MelodyFile(const Package& p, size_t i) {
    const ItemRecord& r = p.melodies.at(i);
    // Melody starts count from the melody section, not from the data start.
    return FromRecord(Itemized("melody", i), r.Size, r.StoredSize, p.layout.melodySection + r.Start);
}

EmbeddedFile BackgroundFile(const Package& p) {
    EmbeddedFile f =
        FromRecord("background", p.header.BackgroundSize, p.header.BackgroundStoredSize, p.layout.background);
    // The background is treated as compressed whatever its stored size, so a stored size of 0
    // fails in InflateStored rather than being copied plain.
    f.compressed = true;
    return f;
}

EmbeddedFile PreviewFile(const Package& p) {
    // Preview, banner and flash player are always plain, with storedSize repeating size.
    return {"preview", false, p.header.PreviewImageSize, p.header.PreviewImageSize, p.layout.preview};
}

EmbeddedFile BannerFile(const Package& p) {
    return {"banner", false, p.header.BannerImageSize, p.header.BannerImageSize, p.layout.banner};
}

EmbeddedFile FlashPlayerFile(const Package& p) {
    return {"flash player", false, p.header.FlashPlayerSize, p.header.FlashPlayerSize, p.layout.flashPlayer};
}

Status StreamEmbedded(const SourceFile& source, const EmbeddedFile& file, int64_t begin, int64_t end,
                      const ChunkSink& sink) {
    return file.compressed ? InflateStored(source, file, begin, end, sink)
                           : CopyPlain(source, file, begin, end, sink);
}

Status ExtractFile(const std::string& sourceName, const std::string& destName, bool compressed, int64_t size,
                   int64_t storedSize, int64_t position) {
    auto source = SourceFile::Open(sourceName);
    if (!source) {
        return source.status();
    }
    EmbeddedFile file{{}, compressed, size, storedSize, position};
    // The only bounds are the whole source file, [0, length).
    return ExtractBounded(*source, file, 0, source->Length(), destName);
}

Result<std::vector<uint8_t>> ExtractToMemory(const std::string& sourceName, bool compressed, int64_t size,
                                             int64_t storedSize, int64_t position) {
    auto source = SourceFile::Open(sourceName);
    if (!source) {
        return source.error();
    }
    EmbeddedFile file{{}, compressed, size, storedSize, position};
    return ToMemoryBounded(*source, file, 0, source->Length());
}

Status ExtractEmbedded(const Package& package, const EmbeddedFile& file, const std::string& destName) {
    auto source = SourceFile::Open(package.sourceName);
    if (!source) {
        return source.status().About(file.item);
    }
    // The bytes must lie between dataStart and headerStart, and About prefixes any error with the
    // item's label.
    return ExtractBounded(*source, file, package.layout.dataStart, package.layout.headerStart, destName)
        .About(file.item);
}

Result<std::vector<uint8_t>> ExtractEmbeddedToMemory(const Package& package, const EmbeddedFile& file) {
    auto source = SourceFile::Open(package.sourceName);
    if (!source) {
        return Failure{file.item, source.error().message};
    }
    return ToMemoryBounded(*source, file, package.layout.dataStart, package.layout.headerStart)
        .About(file.item);
}

// For example, ".jpg" passes, while "..jpg" or ".a/b" fails. Bytes from 0x80 upward are allowed,
// and an empty extension passes.
bool IsSafeExtension(std::string_view ext) {
    if (ext.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : ext) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

// The two parts are joined with no separator, so ("slide3", ".jpg") gives "slide3.jpg".
Result<std::string> ItemFileName(std::string_view base, std::string_view ext) {
    if (!IsSafeExtension(ext)) {
        return Fail("the extension \"" + std::string(ext) + "\" is not usable in a file name");
    }
    return std::string(base) + std::string(ext);
}

} // namespace tessaviro
