// render-slide and render-background: the slide or the background exactly as the
// saver composes it for a screen of a given size, written as a PNG.

#include "Commands.h"
#include "base/Random.h"
#include "package/PackageReader.h"
#include "slideshow/Background.h"
#include "slideshow/SlideComposer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <charconv>
#include <iostream>
#include <memory>
#include <optional>

namespace tessaviro::pkg {
namespace {

struct RenderOptions {
    std::vector<std::string> positional;
    int32_t width = 0;
    int32_t height = 0;
    std::optional<uint64_t> seed;
    std::string out;
};

template <class T>
bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// "WxH" with both sides 1..16384.
bool ParseSize(std::string_view text, int32_t& w, int32_t& h) {
    const size_t x = text.find('x');
    return x != std::string_view::npos && ParseNumber(text.substr(0, x), w) &&
           ParseNumber(text.substr(x + 1), h) && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// Returns an error text, empty when the arguments are fine.
std::string ParseRenderArgs(const Args& args, RenderOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size") {
            if (!hasValue || !ParseSize(args[++i], options.width, options.height)) {
                return "--size takes WIDTHxHEIGHT, for example 1920x1080";
            }
        } else if (a == "--seed") {
            uint64_t seed = 0;
            if (!hasValue || !ParseNumber(std::string_view(args[++i]), seed)) {
                return "--seed takes a non-negative number";
            }
            options.seed = seed;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "tessaviro-pkg";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The saver seeds its generator when it starts; a given seed makes the run repeatable.
void SeedLikeTheSaver(const std::optional<uint64_t>& seed) {
    SetFixedRandomSeed(seed);
    RandomizeFromClock();
}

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
    if (!opaque.save(QString::fromStdString(path), "PNG")) {
        PrintError("cannot write " + path);
        return false;
    }
    return true;
}

} // namespace

int RunRenderSlide(const Args& args) {
    RenderOptions options;
    if (std::string problem = ParseRenderArgs(args, options); !problem.empty()) {
        return UsageError("render-slide", problem);
    }
    int32_t index = 0;
    if (options.positional.size() != 2 || !ParseNumber(std::string_view(options.positional[1]), index)) {
        return UsageError("render-slide", "render-slide takes FILE and the slide INDEX (from 0)");
    }
    auto gui = StartGui();
    SeedLikeTheSaver(options.seed);
    auto package = ReadForRendering(options.positional[0]);
    if (!package) {
        return kExitFailed;
    }
    SlideComposer composer(*package, options.width, options.height, SharedRandom());
    if (Status background = PrepareBackground(*package, composer.Background, options.width, options.height, SharedRandom());
        !background) {
        PrintError("warning: " + background.error().Text());
    }
    ShowState state;
    state.PaintDirect = true; // shown like the first slide of a run
    ComposedSlide slide = composer.LoadImage(index, false, state);
    switch (slide.Kind) {
    case SlideKind::Picture:
        break;
    case SlideKind::Flash:
    case SlideKind::Video:
        QFile::remove(QString::fromStdString(slide.MediaFile));
        PrintError("slide " + std::to_string(index) + " is a " +
                   (slide.Kind == SlideKind::Flash ? "Flash movie" : "video clip") + ", not a picture");
        return kExitFailed;
    default:
        PrintError(slide.Outcome.ok() ? "slide " + std::to_string(index) + " cannot be shown"
                                      : slide.Outcome.error().Text());
        return kExitFailed;
    }
    if (!WritePng(slide.Slide, options.out)) {
        return kExitFailed;
    }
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
    SeedLikeTheSaver(options.seed);
    auto package = ReadForRendering(options.positional[0]);
    if (!package) {
        return kExitFailed;
    }
    SlideBackground background;
    if (Status prepared = PrepareBackground(*package, background, options.width, options.height, SharedRandom()); !prepared) {
        PrintError("warning: " + prepared.error().Text());
    }
    if (!WritePng(background.BackgroundRaster, options.out)) {
        return kExitFailed;
    }
    std::cout << options.out << ": style " << package->header.BackgroundStyle << '\n';
    return kExitOk;
}

} // namespace tessaviro::pkg
