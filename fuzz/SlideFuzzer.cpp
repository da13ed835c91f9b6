// Feeds arbitrary bytes as an embedded picture through the road of a slide: the bytes
// become a slide of a package (stored plain or compressed, with or without a mask made
// of the same bytes), and the composer extracts, decodes, places and composes it on a
// small screen, with the limits the saver uses. Every decoder is reached: Qt's readers
// (bitmap, icon, GIF, TIFF, PNG), libjpeg-turbo, libwmf in its child process and our
// metafile renderer. Seeds: a small picture in every format (fuzz_seeds slide).
//
// The input's first byte picks the extension, the second the sizing mode, whether the
// slide is stored compressed and whether it is seen through a mask of which type.
#include "FuzzQt.h"
#include "base/Random.h"
#include "package/PackageReader.h"
#include "package/PackageWriter.h"
#include "slideshow/SlideComposer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr const char* Extensions[] = {".bmp",  ".dib", ".rle", ".ico", ".gif", ".jpg",
                                      ".jpeg", ".tif", ".png", ".wmf", ".emf", ".JPG"};
constexpr int32_t ScreenWidth = 96;
constexpr int32_t ScreenHeight = 72;

// One in-memory file, rewritten for every input and read through its /proc path.
int InputFd() {
    static const int fd = memfd_create("slide-fuzz-input", MFD_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tessaviro::fuzz::StartGuiApplication(argc, argv);
    // The composer extracts items into the private temporary directory.
    static QTemporaryDir runtime(QFileInfo("/dev/shm").isWritable()
                                     ? QStringLiteral("/dev/shm/slide-fuzz-XXXXXX")
                                     : QDir::tempPath() + "/slide-fuzz-XXXXXX");
    if (!runtime.isValid()) {
        std::abort();
    }
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaviro;
    if (size < 2) {
        return 0;
    }
    const uint8_t pick = data[0];
    const uint8_t how = data[1];
    PackageItem slide;
    slide.record.Ext = Extensions[pick % std::size(Extensions)];
    slide.record.SizingMode = static_cast<int32_t>(how & 3) - 1; // -1: the saver's own
    slide.data.assign(data + 2, data + size);
    slide.compressed = (how & 4) != 0;
    PackageContent content;
    if ((how & 8) != 0) {
        // A mask of the same bytes: type 0 bitmap, 1 PNG, 2 GIF.
        PackageMask mask;
        mask.record.MaskType = static_cast<uint8_t>((how >> 4) % 3);
        mask.data = slide.data;
        content.masks.push_back(std::move(mask));
        slide.record.MaskIndex = 0;
    }
    content.slides.push_back(std::move(slide));
    content.compressionLevel = 1;
    const Result<PackageLayout> built = BuildPackage(content);
    if (!built) {
        return 0;
    }
    const int fd = InputFd();
    const std::vector<uint8_t>& bytes = built->bytes;
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    Result<Package> package = ReadPackage("/proc/self/fd/" + std::to_string(fd), {ReadScope::Tables});
    if (!package) {
        std::abort(); // our own writer's package always reads
    }
    RandomSource random;
    random.Seed(pick);
    SlideComposer composer(*package, ScreenWidth, ScreenHeight, random);
    composer.Stretch = (how >> 6) & 3;
    const ComposedSlide shown = composer.LoadImage(0, false);
    switch (shown.Kind) {
    case SlideKind::Picture:
        if (shown.Slide.Width() != ScreenWidth || shown.Slide.Height() != ScreenHeight) {
            std::abort(); // a slide is always the screen's size
        }
        break;
    case SlideKind::Skipped:
        if (shown.Outcome.ok() || shown.Outcome.error().Text().empty()) {
            std::abort(); // a skipped slide says why
        }
        break;
    default:
        std::abort(); // no movie, no clip, no desktop here
    }
    return 0;
}
