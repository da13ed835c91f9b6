// render-slide and render-background: the slide or the background exactly as the
// saver composes it for a screen of a given size, written as a PNG. thumbnail: the
// first picture slide as on a 16:9 screen, for file managers.

#include "Commands.h"
#include "base/Clock.h"
#include "base/ParseNumber.h"
#include "base/Random.h"
#include "package/PackageReader.h"
#include "slideshow/Background.h"
#include "slideshow/SlideComposer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace tessaviro::pkg {
namespace {

// Filled by ParseRenderArgs. Width and height stay 0 unless --size parses, and seed stays empty
// unless --seed is given.
struct RenderOptions {
    std::vector<std::string> positional;
    int32_t width = 0;
    int32_t height = 0;
    std::optional<uint64_t> seed;
    std::string out;
};

// Returns an error text, empty when the arguments are fine.
std::string ParseRenderArgs(const Args& args, RenderOptions& options) {
    // Options that take a value advance i past it with ++i, so that value is never read again as
    // an option or a positional argument.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // When an option is the last argument it has no value: the parsers are then given nullopt,
        // so the option fails with its usage text.
        const bool hasValue = i + 1 < args.size();
        if (a == "--size") {
            // The bounds passed are 1x1 to 16384x16384, so a parsed size is never 0 in either
            // dimension.
            const auto size = hasValue ? ParseSize(args[++i], {1, 1}, {16384, 16384}) : std::nullopt;
            if (!size) {
                return "--size takes WIDTHxHEIGHT, for example 1920x1080";
            }
            options.width = size->Width;
            options.height = size->Height;
        } else if (a == "--seed") {
            options.seed = hasValue ? ParseNumber<uint64_t>(args[++i]) : std::nullopt;
            if (!options.seed) {
                return "--seed takes a non-negative number";
            }
        } else if (a == "-o" || a == "--output") {
            if (!hasValue) {
                return "-o takes the output file";
            }
            options.out = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            options.positional.push_back(a);
        }
    }
    // A parsed --size always sets a width of at least 1, so 0 here means --size never appeared.
    if (options.width == 0) {
        return "--size WIDTHxHEIGHT is required";
    }
    if (options.out.empty()) {
        return "-o OUT.png is required";
    }
    return {};
}

// Fonts and pictures need a GUI application; the tool never shows a window.
std::unique_ptr<QGuiApplication> StartGui() {
    // Offscreen is set only when the caller has not chosen a platform; an explicit QT_QPA_PLATFORM
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Static because QGuiApplication requires argc and argv to stay valid for its whole lifetime,
    // which outlasts this function.
    static int argc = 1;
    static char name[] = "tessaviro-pkg";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The saver seeds its generator when it starts; a given seed makes the run repeatable.
void SeedLikeTheSaver(RandomSource& random, const std::optional<uint64_t>& seed) {
    random.FixSeed(seed);
    random.SeedFromClock(SystemClock());
}

// The error is printed here with the path in front, so callers only turn a failure into
// kExitFailed.
Result<Package> ReadForRendering(const std::string& path) {
    auto package = ReadPackage(path);
    if (!package) {
        PrintError(path + ": " + package.error().Text());
    }
    return package;
}

bool WritePng(const Raster32& raster, const std::string& path) {
    // The slide is opaque; PNG viewers should not see the unused alpha byte.
    const QImage opaque = raster.Image().convertToFormat(QImage::Format_RGB32);
    // A failed save is reported here; the caller then returns kExitFailed.
    if (!opaque.save(QString::fromStdString(path), "PNG")) {
        PrintError("cannot write " + path);
        return false;
    }
    return true;
}

// File managers run thumbnailers on whatever file they are given: whatever it holds,
// the run ends within these bounds (the kernel ends it otherwise).
constexpr unsigned kThumbnailSeconds = 20;
// 2 << 30 bytes is 2 GiB.
constexpr rlim_t kThumbnailMemoryBytes = rlim_t{2} << 30;

void LimitThumbnailRun() {
    ::alarm(kThumbnailSeconds);
    // Soft limit 20 s and hard limit 21 s of CPU: SIGXCPU is sent at the soft limit and the
    // process is killed at the hard one.
    rlimit cpu{kThumbnailSeconds, kThumbnailSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than it uses.
    rlimit memory{};
    // The address-space limit is only ever lowered: a soft limit already below 2 GiB is kept, and
    // the hard limit is left as it is.
    if (::getrlimit(RLIMIT_AS, &memory) == 0 &&
        (memory.rlim_cur == RLIM_INFINITY || memory.rlim_cur > kThumbnailMemoryBytes)) {
        memory.rlim_cur = kThumbnailMemoryBytes;
        ::setrlimit(RLIMIT_AS, &memory);
    }
#endif
}

// The screen a thumbnail is composed for: 16:9, at least 1280 wide so that captions
// and placement read as on a real screen, larger only for larger thumbnails.
constexpr int32_t kThumbnailScreenWidth = 1280;
// Slides tried for a picture before giving up.
constexpr int32_t kThumbnailSlidesTried = 32;

} // namespace

// Rewrites "--size N" as "--size NxN" so that ParseRenderArgs accepts it. For example, "--size
// 256" becomes "256x256", and side becomes 256.
int RunThumbnail(const Args& args) {
    // --size takes one number, the thumbnail's longer side.
    Args squared = args;
    int32_t side = 0;
    // The i + 1 bound leaves a trailing --size with no value untouched, so ParseRenderArgs rejects
    // it.
    for (size_t i = 0; i + 1 < squared.size(); ++i) {
        if (squared[i] == "--size") {
            const auto parsed = ParseNumber<int32_t>(squared[i + 1], 1, 4096);
            if (!parsed) {
                return UsageError("thumbnail", "--size takes the thumbnail's size in pixels, 1 to 4096");
            }
            side = *parsed;
            squared[i + 1] = std::to_string(side) + "x" + std::to_string(side);
        }
    }
    RenderOptions options;
    if (std::string problem = ParseRenderArgs(squared, options); !problem.empty()) {
        return UsageError("thumbnail", problem);
    }
    if (options.positional.size() != 1) {
        return UsageError("thumbnail", "thumbnail takes FILE");
    }
    // The limits are set before the package is read, so parsing an arbitrary file is bounded too.
    LimitThumbnailRun();
    const std::string& file = options.positional[0];
    auto package = ReadForRendering(file);
    if (!package) {
        return kExitFailed;
    }
    // Held until the function returns, so the application outlives the composing and the image
    // saving below.
    auto gui = StartGui();
    RandomSource random;
    SeedLikeTheSaver(random, options.seed);
    // Examples: side 256 gives a 1280x720 screen, and side 4096 gives 4096x2304, from 4096 * 9 /
    // 16.
    const int32_t width = std::max(kThumbnailScreenWidth, side);
    const int32_t height = width * 9 / 16;
    SlideComposer composer(*package, width, height, random);
    // A background that cannot be prepared is only a warning; the slides are still composed.
    if (Status background = PrepareBackground(*package, composer.Background, width, height, random);
        !background) {
        PrintError("warning: " + background.error().Text());
    }
    // At most 32 slides are tried, or fewer if the package has fewer, so a package with many
    // non-picture slides still ends quickly.
    const int32_t count =
        std::min<int32_t>(static_cast<int32_t>(package->slides.size()), kThumbnailSlidesTried);
    for (int32_t index = 0; index < count; ++index) {
        ComposedSlide slide = composer.LoadImage(index, false);
        if (slide.Kind != SlideKind::Picture) {
            // A slide that is not a picture may have left a media file on disk; it is removed
            // before the next slide is tried.
            if (!slide.MediaFile.empty()) {
                QFile::remove(QString::fromStdString(slide.MediaFile));
            }
            continue;
        }
        // The image is fitted inside side x side, keeping its aspect ratio: a 1280x720 slide at
        // side 256 becomes 256x144.
        const QImage scaled = slide.Slide.Image()
                                  .convertToFormat(QImage::Format_RGB32)
                                  .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(QString::fromStdString(options.out), "PNG")) {
            PrintError("cannot write " + options.out);
            return kExitFailed;
        }
        std::cout << options.out << ": slide " << index << ", " << scaled.width() << "x" << scaled.height()
                  << '\n';
        return kExitOk;
    }
    PrintError(file + ": no picture slide can be shown");
    return kExitFailed;
}

// The index is parsed here with no range check of its own; it goes straight to LoadImage and then
// indexes composer.Cache.
int RunRenderSlide(const Args& args) {
    RenderOptions options;
    if (std::string problem = ParseRenderArgs(args, options); !problem.empty()) {
        return UsageError("render-slide", problem);
    }
    // Exactly two positional arguments are accepted, FILE and INDEX; any other count gives the
    // usage text.
    const auto parsed =
        options.positional.size() == 2 ? ParseNumber<int32_t>(options.positional[1]) : std::nullopt;
    if (!parsed) {
        return UsageError("render-slide", "render-slide takes FILE and the slide INDEX (from 0)");
    }
    const int32_t index = *parsed;
    // The GUI application is created before the package is read, so picture decoding during
    // LoadImage can use it.
    auto gui = StartGui();
    RandomSource random;
    SeedLikeTheSaver(random, options.seed);
    auto package = ReadForRendering(options.positional[0]);
    if (!package) {
        return kExitFailed;
    }
    SlideComposer composer(*package, options.width, options.height, random);
    if (Status background =
            PrepareBackground(*package, composer.Background, options.width, options.height, random);
        !background) {
        PrintError("warning: " + background.error().Text());
    }
    ComposedSlide slide = composer.LoadImage(index, false);
    switch (slide.Kind) {
    case SlideKind::Picture:
        break;
    // Flash and video slides leave a media file behind; it is removed before the error is printed.
    case SlideKind::Flash:
    case SlideKind::Video:
        QFile::remove(QString::fromStdString(slide.MediaFile));
        PrintError("slide " + std::to_string(index) + " is a " +
                   (slide.Kind == SlideKind::Flash ? "Flash movie" : "video clip") + ", not a picture");
        return kExitFailed;
    // Any other kind: the outcome's own error text is shown if there is one, otherwise a generic
    // message.
    default:
        PrintError(slide.Outcome.ok() ? "slide " + std::to_string(index) + " cannot be shown"
                                      : slide.Outcome.error().Text());
        return kExitFailed;
    }
    if (!WritePng(slide.Slide, options.out)) {
        return kExitFailed;
    }
    // Cache is indexed by slide index. The output reports the picture's full size next to the size
    // the composer kept.
    const MemImage& entry = composer.Cache[static_cast<size_t>(index)];
    std::cout << options.out << ": slide " << index << ", picture " << entry.FullWidth << "x"
              << entry.FullHeight << " kept at " << entry.Picture.Width() << "x" << entry.Picture.Height()
              << '\n';
    return kExitOk;
}

int RunRenderBackground(const Args& args) {
    RenderOptions options;
    if (std::string problem = ParseRenderArgs(args, options); !problem.empty()) {
        return UsageError("render-background", problem);
    }
    if (options.positional.size() != 1) {
        return UsageError("render-background", "render-background takes FILE");
    }
    auto gui = StartGui();
    RandomSource random;
    SeedLikeTheSaver(random, options.seed);
    auto package = ReadForRendering(options.positional[0]);
    if (!package) {
        return kExitFailed;
    }
    // A standalone SlideBackground is used; the background is prepared without composing any
    // slide.
    SlideBackground background;
    if (Status prepared = PrepareBackground(*package, background, options.width, options.height, random);
        !prepared) {
        PrintError("warning: " + prepared.error().Text());
    }
    if (!WritePng(background.BackgroundRaster, options.out)) {
        return kExitFailed;
    }
    // The header's BackgroundStyle value is printed as stored.
    std::cout << options.out << ": style " << package->header.BackgroundStyle << '\n';
    return kExitOk;
}

} // namespace tessaviro::pkg
