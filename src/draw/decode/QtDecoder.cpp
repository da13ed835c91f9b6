#include "draw/decode/Decode.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace tessaviro {
namespace {

// A range of an open file as a device the readers read from as they go; the range's
// start is the device's position 0.
class FileRangeDevice final : public QIODevice {
public:
    FileRangeDevice(int fd, int64_t offset, int64_t size) : fd_(fd), offset_(offset), size_(size) {}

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

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int64_t wanted = std::min<int64_t>(maxSize, size_ - at_);
        if (wanted <= 0) {
            return 0;
        }
        ssize_t got = 0;
        do {
            got = ::pread(fd_, data, static_cast<size_t>(wanted), offset_ + at_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return -1;
        }
        at_ += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int fd_;
    int64_t offset_;
    int64_t size_;
    int64_t at_ = 0;
};

} // namespace

Result<DecodedPicture> DecodeWithQt(const PictureBytes& bytes, const char* qtFormat,
                                    const DecodeRequest& request) {
    std::unique_ptr<QIODevice> device;
    QByteArray data = bytes.Memory; // shares, no copy
    if (bytes.IsFileRange()) {
        device = std::make_unique<FileRangeDevice>(bytes.Fd, bytes.Offset, bytes.Size);
        device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    } else {
        auto buffer = std::make_unique<QBuffer>(&data);
        buffer->open(QIODevice::ReadOnly);
        device = std::move(buffer);
    }
    QImageReader reader(device.get(), qtFormat);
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
    QImage image = reader.read(); // the first frame of an animation
    if (image.isNull()) {
        return Fail("cannot decode " + std::string(qtFormat) +
                    " picture: " + reader.errorString().toStdString());
    }
    if (int64_t{image.width()} * image.height() > request.MaxPixels) {
        return Fail("picture is too large");
    }
    DecodedPicture result;
    result.FullWidth = image.width();
    result.FullHeight = image.height();
    result.Picture.Pixels.Image() = image.convertToFormat(QImage::Format_ARGB32);
    if (result.Picture.Pixels.IsEmpty()) {
        return Fail("out of memory for the picture");
    }
    UpdateTransparency(result.Picture);
    return result;
}

} // namespace tessaviro
