#include "draw/decode/GifFrame.h"

#include <array>

namespace tessaviro {
namespace {

// The device's bytes one at a time, read in pieces: the data comes in blocks of at
// most 255 bytes, and a read per block would cost a system call each.
class ByteSource {
public:
    explicit ByteSource(QIODevice& device) : device_(device) {}

    // The next byte; -1 at the end or on a failed read.
    int Next() {
        if (at_ == held_) {
            at_ = 0;
            held_ = device_.read(buffer_.data(), static_cast<qint64>(buffer_.size()));
            if (held_ <= 0) {
                held_ = 0;
                return -1;
            }
        }
        ++consumed_;
        return static_cast<unsigned char>(buffer_[static_cast<size_t>(at_++)]);
    }
    bool Skip(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            if (Next() < 0) {
                return false;
            }
        }
        return true;
    }
    // Bytes taken so far, from where the device was.
    int64_t Consumed() const { return consumed_; }

private:
    QIODevice& device_;
    std::array<char, 64 * 1024> buffer_{};
    qint64 held_ = 0;
    qint64 at_ = 0;
    int64_t consumed_ = 0;
};

bool SkipSubBlocks(ByteSource& in) {
    for (;;) {
        const int n = in.Next();
        if (n <= 0) {
            return n == 0;
        }
        if (!in.Skip(n)) {
            return false;
        }
    }
}

// Counts the pixels a frame's LZW codes expand to, as a GIF decoder builds its table.
class PixelCounter {
public:
    explicit PixelCounter(int minCodeSize) : min_(minCodeSize), clear_(1 << minCodeSize) { Reset(); }

    // Takes one byte of the code stream; false once the frame has all it needs (or
    // the stream is broken, where decoders stop too).
    bool Take(int byte, int64_t framePixels) {
        bits_ |= static_cast<uint32_t>(byte) << held_;
        held_ += 8;
        while (held_ >= size_) {
            const int code = static_cast<int>(bits_ & ((1u << size_) - 1));
            bits_ >>= size_;
            held_ -= size_;
            if (!Code(code) || pixels_ >= framePixels) {
                return false;
            }
        }
        return true;
    }

private:
    void Reset() {
        size_ = min_ + 1;
        next_ = clear_ + 2;
        prev_ = -1;
    }

    bool Code(int code) {
        if (code == clear_) {
            Reset();
            return true;
        }
        if (code == clear_ + 1) {
            return false; // the end code
        }
        int64_t length = 0;
        if (prev_ < 0) {
            if (code > clear_) {
                return false;
            }
            length = 1;
        } else {
            if (code < next_) {
                length = code < clear_ ? 1 : length_[static_cast<size_t>(code)];
            } else if (code == next_) {
                length = Length(prev_) + 1;
            } else {
                return false;
            }
            if (next_ < MaxCodes) {
                length_[static_cast<size_t>(next_)] = Length(prev_) + 1;
                ++next_;
                if (next_ == (1 << size_) && size_ < MaxCodeSize) {
                    ++size_;
                }
            }
        }
        prev_ = code;
        pixels_ += length;
        return true;
    }

    int64_t Length(int code) const { return code < clear_ ? 1 : length_[static_cast<size_t>(code)]; }

    static constexpr int MaxCodeSize = 12;
    static constexpr int MaxCodes = 1 << MaxCodeSize;
    int min_;
    int clear_;
    int size_ = 0;
    int next_ = 0;
    int prev_ = -1;
    uint32_t bits_ = 0;
    int held_ = 0;
    int64_t pixels_ = 0;
    std::array<int64_t, MaxCodes> length_{};
};

} // namespace

std::optional<int64_t> GifFirstFrameFull(QIODevice& device) {
    ByteSource in(device);
    // Signature, logical screen and the global colour table.
    std::array<int, 13> header{};
    for (int& b : header) {
        b = in.Next();
        if (b < 0) {
            return std::nullopt;
        }
    }
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F') {
        return std::nullopt;
    }
    if ((header[10] & 0x80) != 0 && !in.Skip(int64_t{3} << ((header[10] & 7) + 1))) {
        return std::nullopt;
    }
    for (;;) {
        const int introducer = in.Next();
        if (introducer == 0x21) { // an extension: its label, then its blocks
            if (in.Next() < 0 || !SkipSubBlocks(in)) {
                return std::nullopt;
            }
            continue;
        }
        if (introducer != 0x2C) {
            return std::nullopt; // the trailer before any frame, or not a GIF we know
        }
        std::array<int, 9> frame{};
        for (int& b : frame) {
            b = in.Next();
            if (b < 0) {
                return std::nullopt;
            }
        }
        const int64_t width = frame[4] | (frame[5] << 8);
        const int64_t height = frame[6] | (frame[7] << 8);
        if ((frame[8] & 0x80) != 0 && !in.Skip(int64_t{3} << ((frame[8] & 7) + 1))) {
            return std::nullopt;
        }
        const int minCodeSize = in.Next();
        if (minCodeSize < 1 || minCodeSize > 11) {
            return std::nullopt;
        }
        PixelCounter counter(minCodeSize);
        bool full = false;
        for (;;) {
            const int n = in.Next();
            if (n <= 0) {
                return std::nullopt; // the data ends by itself
            }
            if (full) {
                return in.Consumed() - 1; // this block and all after it are past the frame
            }
            for (int i = 0; i < n; ++i) {
                const int byte = in.Next();
                if (byte < 0) {
                    return std::nullopt;
                }
                full = full || !counter.Take(byte, width * height);
            }
        }
    }
}

} // namespace tessaviro
