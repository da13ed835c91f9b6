// Feeds arbitrary bytes to the package reader as a saver file, then extracts every
// item it lists to memory, as verify and the player do.
#include "package/Cp1252.h"
#include "package/Extract.h"
#include "package/PackageReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file, rewritten for every input and read through its /proc path.
const std::string& InputPath() {
    static const std::string path = [] {
        const int fd = memfd_create("package-fuzz-input", MFD_CLOEXEC);
        if (fd < 0) {
            std::abort();
        }
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

int InputFd() {
    return std::stoi(InputPath().substr(std::string("/proc/self/fd/").size()));
}

void Consume(const tessaviro::Package& p, const tessaviro::EmbeddedFile& file) {
    auto bytes = tessaviro::ExtractEmbeddedToMemory(p, file);
    if (!bytes && bytes.error().Text().empty()) {
        std::abort(); // every failure must say what went wrong
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaviro;
    const int fd = InputFd();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    auto package = ReadPackage(InputPath(), {ReadScope::Tables});
    if (!package) {
        return 0;
    }
    Package& p = *package;
    (void)Cp1252ToUtf8(p.extra.Title);
    constexpr size_t kMaxItems = 32; // enough to reach every kind of record
    for (size_t i = 0; i < p.slides.size() && i < kMaxItems; ++i) {
        (void)ItemFileName("SSIMG", p.slides[i].Ext);
        Consume(p, SlideFile(p, i));
    }
    for (size_t i = 0; i < p.masks.size() && i < kMaxItems; ++i) {
        Consume(p, MaskFile(p, i));
    }
    for (size_t i = 0; i < p.melodies.size() && i < kMaxItems; ++i) {
        Consume(p, MelodyFile(p, i));
    }
    if (p.header.BackgroundStoredSize != 0) {
        Consume(p, BackgroundFile(p));
    }
    Consume(p, PreviewFile(p));
    Consume(p, BannerFile(p));
    Consume(p, FlashPlayerFile(p));
    return 0;
}
