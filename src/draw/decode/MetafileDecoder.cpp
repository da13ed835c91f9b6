#include "draw/Log.h"
#include "draw/decode/Decode.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace tessaviro {
namespace {

// Metafiles are drawn at the screen's resolution of the system they come from.
constexpr double MetafileDpi = 96.0;

struct WmfSession {
    wmfAPI* api = nullptr;
    ~WmfSession() {
        if (api != nullptr) {
            wmf_api_destroy(api); // also frees the canvas, which libwmf allocates through the session
        }
    }
};

uint32_t PixelFromGd(int value) {
    // gd's true-colour pixels carry a 7-bit transparency: 0 opaque, 127 clear.
    const auto v = static_cast<uint32_t>(value);
    const uint32_t clear = (v >> 24) & 0x7F;
    const uint32_t alpha = clear == 0 ? 255 : (127 - clear) * 255 / 127;
    return (alpha << 24) | (v & 0x00FFFFFFu);
}

Result<DecodedPicture> DecodeWmfHere(const QByteArray& bytes, const DecodeRequest& request) {
    if (bytes.size() < 18) {
        return Fail("damaged metafile: too short");
    }
    WmfSession session;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&session.api, flags, &options) != wmf_E_None) {
        return Fail("cannot start the metafile renderer");
    }
    // libwmf reads but never writes through the pointer; it only lacks the const.
    QByteArray data = bytes;
    wmfD_Rect bbox{};
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_mem_open(session.api, reinterpret_cast<unsigned char*>(data.data()), data.size()) != wmf_E_None ||
        wmf_scan(session.api, 0, &bbox) != wmf_E_None ||
        wmf_display_size(session.api, &width, &height, MetafileDpi, MetafileDpi) != wmf_E_None) {
        return Fail("damaged metafile");
    }
    if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000) {
        return Fail("metafile has no usable size");
    }
    DecodedPicture result;
    result.FullWidth = static_cast<int32_t>(width);
    result.FullHeight = static_cast<int32_t>(height);
    const double scale = request.DrawingScale(result.FullWidth, result.FullHeight);
    const auto outW = static_cast<unsigned int>(std::max(1.0, std::floor(width * scale)));
    const auto outH = static_cast<unsigned int>(std::max(1.0, std::floor(height * scale)));

    wmf_gd_t* device = WMF_GD_GetData(session.api);
    device->type = wmf_gd_image;
    device->bbox = bbox;
    device->width = outW;
    device->height = outH;
    if (wmf_play(session.api, 0, &bbox) != wmf_E_None || device->gd_image == nullptr) {
        return Fail("damaged metafile: cannot be drawn");
    }
    const int* canvas = wmf_gd_image_pixels(device->gd_image);
    if (canvas == nullptr) {
        return Fail("metafile renderer gave no picture");
    }
    Raster32& out = result.Picture.Pixels;
    out.SetSize(static_cast<int32_t>(outW), static_cast<int32_t>(outH));
    if (out.IsEmpty()) {
        return Fail("out of memory for the picture");
    }
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint32_t* row = out.Row(y);
        const int* in = canvas + static_cast<size_t>(y) * outW;
        for (int32_t x = 0; x < out.Width(); ++x) {
            row[x] = PixelFromGd(in[x]);
        }
    }
    UpdateTransparency(result.Picture);
    return result;
}

// What the child process sends back: this header, the error text, then the pixels.
struct WmfReply {
    int32_t fullWidth;
    int32_t fullHeight;
    int32_t width;
    int32_t height;
    int32_t transparent;
    int32_t errorLength;
};

constexpr int WmfTimeLimitMs = 10000;

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes unless the deadline passes or the writer goes away.
bool ReadAll(int fd, void* data, size_t size, int64_t deadlineMs) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const int64_t left = deadlineMs - QDateTime::currentMSecsSinceEpoch();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The metafile header's claims that libwmf allocates by before it reads a record: the
// largest record (in 16-bit words) and the number of objects. A record cannot be
// larger than the file; a claim beyond it makes libwmf ask for gigabytes.
bool HeaderFitsTheFile(const QByteArray& bytes) {
    const auto u16 = [&bytes](qsizetype at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                           << 8);
    };
    qsizetype at = 0;
    if (bytes.size() >= 22 && u16(0) == 0xCDD7 && u16(2) == 0x9AC6) {
        at = 22; // the placeable header before the standard one
    }
    if (bytes.size() < at + 18) {
        return false;
    }
    const uint32_t maxRecordWords = u16(at + 12) | u16(at + 14) << 16;
    return int64_t{maxRecordWords} * 2 <= bytes.size();
}

// The child's memory is bounded too: what it holds when it starts (the saver's own
// mappings, inherited), the picture's pixels twice over, and room for libwmf.
void LimitChildMemory(const DecodeRequest& request) {
    char text[64] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) {
        return;
    }
    const int64_t pages = std::strtoll(text, nullptr, 10);
    const int64_t held = pages * ::sysconf(_SC_PAGESIZE);
    const int64_t allowed = held + request.MaxPixels * 8 + (int64_t{512} << 20);
    const rlimit cap{static_cast<rlim_t>(allowed), static_cast<rlim_t>(allowed)};
    ::setrlimit(RLIMIT_AS, &cap);
}

[[noreturn]] void ServeWmf(int fd, const QByteArray& bytes, const DecodeRequest& request) {
    LimitChildMemory(request);
    const Result<DecodedPicture> result = DecodeWmfHere(bytes, request);
    WmfReply reply{};
    std::string error;
    if (result) {
        reply = {result->FullWidth,
                 result->FullHeight,
                 result->Picture.Width(),
                 result->Picture.Height(),
                 result->Picture.Transparent ? 1 : 0,
                 0};
    } else {
        error = result.error().message;
        reply.errorLength = static_cast<int32_t>(error.size());
    }
    bool sent = WriteAll(fd, &reply, sizeof reply) && WriteAll(fd, error.data(), error.size());
    for (int32_t y = 0; sent && y < reply.height; ++y) {
        sent = WriteAll(fd, result->Picture.Pixels.Row(y), size_t(reply.width) * 4);
    }
    _exit(sent ? 0 : 1);
}

} // namespace

// libwmf is old C code reading untrusted input, and a damaged metafile can crash it
// or leave it looping; it runs in a child process, so that costs the slide, never
// the saver. The child exits after one picture.
Result<DecodedPicture> DecodeWmf(const QByteArray& bytes, const DecodeRequest& request) {
    if (!HeaderFitsTheFile(bytes)) {
        return Fail("damaged metafile: its header claims records larger than the file");
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return Fail(std::string("cannot start the metafile renderer: ") + std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ServeWmf(fds[1], bytes, request);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return Fail(std::string("cannot start the metafile renderer: ") + std::strerror(errno));
    }
    const int64_t limitMs = std::min<int64_t>(WmfTimeLimitMs, request.MaxTime.count());
    const int64_t deadline = QDateTime::currentMSecsSinceEpoch() + limitMs;
    DecodedPicture result;
    WmfReply reply{};
    bool ok = ReadAll(fds[0], &reply, sizeof reply, deadline) && reply.errorLength >= 0 &&
              reply.errorLength < 4096 && reply.width >= 0 && reply.height >= 0 &&
              int64_t{reply.width} * reply.height <= request.MaxPixels;
    std::string error;
    if (ok) {
        error.resize(static_cast<size_t>(reply.errorLength));
        ok = ReadAll(fds[0], error.data(), error.size(), deadline);
    }
    if (ok && reply.width > 0 && reply.height > 0) {
        result.Picture.Pixels.Image() = QImage(reply.width, reply.height, QImage::Format_ARGB32);
        ok = !result.Picture.Pixels.IsEmpty();
        for (int32_t y = 0; ok && y < reply.height; ++y) {
            ok = ReadAll(fds[0], result.Picture.Pixels.Row(y), size_t(reply.width) * 4, deadline);
        }
    }
    const bool late = !ok && QDateTime::currentMSecsSinceEpoch() >= deadline;
    ::close(fds[0]);
    ::kill(child, SIGKILL); // our own child; it has exited already unless it hangs
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (late) {
        qCInfo(lcDraw, "metafile renderer (process %d) stopped after its time limit of %lld ms", int(child),
               static_cast<long long>(limitMs));
        return Fail("damaged metafile: the renderer took too long");
    }
    if (!ok) {
        if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
            qCInfo(lcDraw, "metafile renderer (process %d) crashed with signal %d", int(child),
                   WTERMSIG(status));
        } else {
            qCInfo(lcDraw, "metafile renderer (process %d) gave no usable reply", int(child));
        }
        return Fail("damaged metafile: the renderer failed");
    }
    if (!error.empty()) {
        return Fail(std::move(error));
    }
    if (result.Picture.IsEmpty()) {
        return Fail("metafile renderer gave no picture");
    }
    result.FullWidth = reply.fullWidth;
    result.FullHeight = reply.fullHeight;
    result.Picture.Transparent = reply.transparent != 0;
    return result;
}

} // namespace tessaviro
