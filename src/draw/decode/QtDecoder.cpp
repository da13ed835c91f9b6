#include "draw/decode/Decode.h"
#include "draw/decode/GifFrame.h"

#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

namespace tessaviro {
namespace {

// The picture's bytes as a device the readers read from as they go: a range of an
// open file (its start is the device's position 0) or bytes in memory. It is also how
// a reader is stopped: once the decode's time is up, or it is no longer wanted, a
// read fails, and every reader gives up at its next read.
class PictureDevice final : public QIODevice {
public:
    PictureDevice(const PictureBytes& bytes, const DecodeRequest& request)
        : bytes_(bytes), size_(bytes.Length()), deadline_(request.Deadline()), cancel_(request.Cancel) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override {
        if (pos < 0 || pos > size_) {
            return false;
        }
        QIODevice::seek(pos);
        at_ = pos;
        return true;
    }
    // From now on the bytes end at cut, followed by the end of a GIF frame's data and
    // the GIF's trailer: what the reader sees of a frame whose data goes on past it.
    void EndGifAt(int64_t cut) {
        cut_ = cut;
        size_ = cut + static_cast<int64_t>(sizeof GifEnd);
    }
    bool Overtime() const { return overtime_; }
    bool Cancelled() const { return cancelled_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline_) {
            overtime_ = true;
            return -1;
        }
        if (cut_ >= 0 && at_ >= cut_) {
            const int64_t n = std::min<int64_t>(maxSize, size_ - at_);
            if (n <= 0) {
                return 0;
            }
            std::memcpy(data, GifEnd + (at_ - cut_), static_cast<size_t>(n));
            at_ += n;
            return n;
        }
        const int64_t wanted = std::min<int64_t>(maxSize, (cut_ >= 0 ? cut_ : size_) - at_);
        if (wanted <= 0) {
            return 0;
        }
        if (!bytes_.IsFileRange()) {
            std::memcpy(data, bytes_.Memory.constData() + at_, static_cast<size_t>(wanted));
            at_ += wanted;
            return wanted;
        }
        ssize_t got = 0;
        do {
            got = ::pread(bytes_.Fd, data, static_cast<size_t>(wanted), bytes_.Offset + at_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return -1;
        }
        at_ += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // The block terminator of a frame's data, then the trailer.
    static constexpr char GifEnd[] = {0x00, 0x3B};

    const PictureBytes& bytes_;
    int64_t size_;
    int64_t cut_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>* cancel_;
    int64_t at_ = 0;
    bool overtime_ = false;
    bool cancelled_ = false;
};

// Reads the first frame of an animation. The reader goes with the call: some keep the
// frame they return (GIF, for the next one), and while they do, the conversion below
// could not work in place.
Result<QImage> ReadFirstFrame(PictureDevice& device, const char* qtFormat, const DecodeRequest& request) {
    QImageReader reader(&device, qtFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Qt's own guard against pictures that claim more memory than they should; our
    // pixel limit below is the tighter one for honest headers.
    reader.setAllocationLimit(
        static_cast<int>(std::min<int64_t>(request.MaxPixels * 4 / (1024 * 1024) + 1, 4096)));
    const QSize size = reader.size();
    if (size.isValid() && int64_t{size.width()} * size.height() > request.MaxPixels) {
        return Fail("picture of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                    " pixels is too large");
    }
    QImage image = reader.read();
    if (device.Cancelled()) {
        return Fail("decoding cancelled");
    }
    if (device.Overtime()) {
        return Fail(std::string(qtFormat) + " picture takes longer than " +
                    std::to_string(request.MaxTime.count()) + " ms to decode");
    }
    if (image.isNull()) {
        return Fail("cannot decode " + std::string(qtFormat) +
                    " picture: " + reader.errorString().toStdString());
    }
    if (int64_t{image.width()} * image.height() > request.MaxPixels) {
        return Fail("picture is too large");
    }
    return image;
}

} // namespace

Result<DecodedPicture> DecodeWithQt(const PictureBytes& bytes, const char* qtFormat,
                                    const DecodeRequest& request) {
    PictureDevice device(bytes, request);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (std::strcmp(qtFormat, "gif") == 0) {
        // Only the first frame is read: its data is cut where the frame is full.
        if (const std::optional<int64_t> cut = GifFirstFrameFull(device)) {
            device.EndGifAt(*cut);
        }
        // A scan stopped by the time limit or a cancel fails the reader's first read,
        // which reports it.
        device.seek(0);
    }
    Result<QImage> read = ReadFirstFrame(device, qtFormat, request);
    if (!read) {
        return read.status();
    }
    QImage image = std::move(*read);
    DecodedPicture result;
    result.FullWidth = image.width();
    result.FullHeight = image.height();
    // Converted where it lies when the format allows: a copy would double the memory
    // of a picture near the pixel limit.
    result.Picture.Pixels.Image() = std::move(image).convertToFormat(QImage::Format_ARGB32);
    if (result.Picture.Pixels.IsEmpty()) {
        return Fail("out of memory for the picture");
    }
    UpdateTransparency(result.Picture);
    return result;
}

} // namespace tessaviro
