#pragma once

#include "base/Result.h"
#include "draw/DrawSurface.h"
#include "draw/Graphic.h"
#include "draw/Raster32.h"
#include "package/PackageReader.h"
#include "slideshow/Background.h"
#include "slideshow/MemImageCache.h"
#include "slideshow/SlidePreparer.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaviro {

// Names slide index in failures, as the package reader names its items: "slide 3".
std::string SlideName(int32_t index);

// True for the extensions of Flash movies (".SWF", ".FLA", letter case ignored).
bool IsFlashFile(std::string_view ext);
// True for the extensions of video clips (".AVI", ".MPEG", ".MPG", letter case ignored).
bool IsVideoFile(std::string_view ext);

// Copies a picture of the desktop onto the surface at (0, 0), one to one; black where
// the picture is null or ends.
void DrawDesktopPicture(DrawSurface& surface, const QImage& desktop);

enum class SlideKind {
    Skipped, // nothing to show: the previous slide stays (Outcome says why)
    Picture, // Slide is the composed picture slide
    Desktop, // Slide is the desktop picture that stands for the first slide
    Flash,   // MediaFile is the extracted movie, for the Flash branch
    Video,   // MediaFile is the extracted clip, for the video branch
};

// What LoadImage hands to the window for showing.
struct ComposedSlide {
    SlideKind Kind = SlideKind::Skipped;
    // The slide raster S (screen-sized). Holds the desktop picture whenever
    // DesktopCaptured is set, even when the item itself was then skipped.
    Raster32 Slide;
    bool DesktopCaptured = false;
    std::string MediaFile;
    // Ok, except for a skipped slide: then the item ("slide 3") and why it could not
    // be shown.
    Status Outcome;
};

// Composes picture slides: background, the picture placed by its sizing mode and
// seen through its mask, and the caption. Owns the decoded-slide cache and the
// background. Plain logic: needs a QGuiApplication for fonts, no window.
class SlideComposer {
public:
    // width x height is the slide size (the main window's client area).
    // random: where random placements and backgrounds draw from.
    SlideComposer(const Package& package, int32_t width, int32_t height, RandomSource& random);

    SlideBackground Background;
    TMemImageArray Cache;
    // The user's sizing setting, for items that do not carry their own.
    int32_t Stretch = 0;
    // Slide pixels per logical pixel of the screen: captions keep their size in
    // logical pixels on a scaled screen.
    double PixelRatio = 1.0;
    // What the screen shows, for a start over the desktop. Where there is none (a
    // null picture: Wayland, which lets no program read the screen), the background
    // stands for the desktop.
    std::function<QImage()> DesktopPicture;

    // How often items were read out of the package and pictures decoded (tests,
    // tools, benchmarks); a decode prepared ahead counts when it starts.
    int32_t Extractions = 0;
    int32_t Decodes = 0;
    // How many showings a decode prepared ahead served.
    int32_t Prepared = 0;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // The road of one item up to showing it: what to show, never how or where (the
    // show decides that). Failures skip the slide and say why.
    ComposedSlide LoadImage(int32_t index, bool desktopStart);

    // Slide index is the one the next tick shows: when it is a picture that the cache
    // does not hold, it is decoded now on another thread, so that its showing costs a
    // cache hit. Draws no random numbers; the cache keeps it from then on.
    void PrepareSlide(int32_t index);
    // Waits until the slide being prepared is decoded (tests and benchmarks).
    void FinishPreparing() { preparer_.Finish(); }

    // Decodes mask maskIndex (sized to the picture, alpha 255, only its blue channel
    // matters). Masks larger than maxWidth x maxHeight (0 = no limit) are reduced.
    // Failures name the mask ("mask 2").
    Result<Raster32> LoadMask(int32_t maskIndex, int32_t maxWidth = 0, int32_t maxHeight = 0);

private:
    // Puts slide index in the cache: the prepared decode when there is one, else a
    // decode now.
    Status Decode(int32_t index, int32_t mode);
    Result<MemImage> TakePrepared(int32_t index, int32_t mode);
    bool Holds(int32_t index, int32_t mode) const;

    const Package& package_;
    RandomSource& random_;
    int32_t width_;
    int32_t height_;
    SlidePreparer preparer_;
};

// The preview picture of the package at path (the preview mode's still picture),
// through a temporary "SSIMG.BMP". Fails when there is none or it cannot be read.
Result<Graphic> LoadPreviewImage(const std::string& path);

} // namespace tessaviro
