/*
 * Builds what the show puts on screen for each package item. LoadImage paints a fresh background,
 * lays the desktop picture over it on a desktop start, then either extracts a movie or clip to a
 * temporary file or draws the cached picture with its placement, mask and caption. PrepareSlide
 * starts decoding the next picture on the preparer; LoadImage's Decode takes that result when its
 * sizing mode matches and decodes on the spot otherwise. The public counters record each
 * extraction, each decode and each prepared decode that was used. LoadPreviewImage reads the
 * package's preview picture through a temporary BMP file.
 */
#include "slideshow/SlideComposer.h"

#include "draw/PixelMemory.h"
#include "draw/Placement.h"
#include "draw/decode/Decode.h"
#include "package/Extract.h"
#include "package/PackageFormat.h"
#include "platform/XdgDirs.h"
#include "slideshow/Caption.h"
#include "slideshow/Log.h"
#include "slideshow/SlideDecoder.h"
#include "slideshow/SlidePlacement.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace tessaviro {
namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 out of toupper's undefined range; only the
    // letter case changes, so ".swf" and ".Swf" both match.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

void RemoveFile(const std::string& path) {
    QFile::remove(QString::fromStdString(path));
}

} // namespace

std::string SlideName(int32_t index) {
    return "slide " + std::to_string(index);
}

bool IsFlashFile(std::string_view ext) {
    const std::string upper = Upper(ext);
    return upper == ".SWF" || upper == ".FLA";
}

bool IsVideoFile(std::string_view ext) {
    const std::string upper = Upper(ext);
    return upper == ".AVI" || upper == ".MPEG" || upper == ".MPG";
}

void DrawDesktopPicture(DrawSurface& surface, const QImage& desktop) {
    // The shot takes the surface's size; a zero-sized surface gives an empty raster, and nothing
    // is drawn.
    Raster32 shot(surface.Width(), surface.Height());
    if (shot.IsEmpty()) {
        return;
    }
    // Black stays wherever the desktop picture is smaller: a 1920x1080 grab on a 2560x1440 surface
    // fills only its top-left 1920x1080.
    shot.Fill(0xFF000000u);
    const QImage rgb = desktop.convertToFormat(QImage::Format_RGB32);
    const int32_t w = std::min(rgb.width(), shot.Width());
    const int32_t h = std::min(rgb.height(), shot.Height());
    for (int32_t y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        uint32_t* out = shot.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            out[x] = in[x] | 0xFF000000u; // a platform's blank grab may leave the top byte 0
        }
    }
    surface.CopyFrom(shot, shot.Bounds(), shot.Bounds());
}

SlideComposer::SlideComposer(const Package& package, int32_t width, int32_t height, RandomSource& random)
    : Stretch(package.header.Stretch), package_(package), random_(random), width_(width), height_(height) {
    // One slot per package slide, so any valid slide index can index the cache directly.
    Cache.Resize(package.slides.size());
}

Result<Raster32> SlideComposer::LoadMask(int32_t maskIndex, int32_t maxWidth, int32_t maxHeight) {
    if (maskIndex < 0 || static_cast<size_t>(maskIndex) >= package_.masks.size()) {
        return Fail("mask " + std::to_string(maskIndex), "no such mask in the package");
    }
    const auto at = static_cast<size_t>(maskIndex);
    return DecodeMask(package_, MaskFile(package_, at), MaskExtension(package_.masks[at].MaskType), maxWidth,
                      maxHeight);
}

bool SlideComposer::Holds(int32_t index, int32_t mode) const {
    const MemImage& entry = Cache[static_cast<size_t>(index)];
    // An entry decoded for another sizing mode or another slide size counts as missing and is
    // decoded again.
    return entry.Loaded && entry.Mode == mode && entry.SlideWidth == width_ && entry.SlideHeight == height_;
}

Status SlideComposer::Decode(int32_t index, int32_t mode) {
    Result<MemImage> decoded = TakePrepared(index, mode);
    if (!decoded) {
        return decoded.status();
    }
    Cache.Store(index, std::move(*decoded));
    return {};
}

Result<MemImage> SlideComposer::TakePrepared(int32_t index, int32_t mode) {
    std::optional<Result<MemImage>> prepared = preparer_.Take(index);
    // A decode prepared for another sizing setting is of no use.
    if (prepared.has_value() && (!prepared->ok() || (*prepared)->Mode == mode)) {
        ++Prepared;
        return std::move(*prepared);
    }
    // A decode done now counts as both an extraction and a decode, as PrepareSlide counts when it
    // starts one.
    ++Extractions;
    ++Decodes;
    return DecodeSlide(SourceOfSlide(package_, index, mode, width_, height_));
}

void SlideComposer::PrepareSlide(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= package_.slides.size()) {
        return;
    }
    if (Cache.Size() != package_.slides.size()) {
        Cache.Resize(package_.slides.size());
    }
    // The mark is set before the checks below, so a movie or an already cached picture is marked
    // as next too.
    Cache.MarkNext(index);
    const ItemRecord& item = package_.slides[static_cast<size_t>(index)];
    const int32_t mode = EffectiveSizingMode(item.SizingMode, Stretch);
    // Nothing is started for movies and clips, for pictures the cache already holds, or when the
    // preparer already works on this index.
    if (IsFlashFile(item.Ext) || IsVideoFile(item.Ext) || Holds(index, mode) || preparer_.Index() == index) {
        return;
    }
    // The decode's picture counts against the budget from its start, not only once
    // stored: a full cache makes room for one of the screen's size first.
    Cache.Trim(PixelMemory::Footprint(width_, height_));
    ++Extractions;
    ++Decodes;
    // The counters rise when the decode starts; when LoadImage later takes it, only Prepared
    // rises.
    preparer_.Start(SourceOfSlide(package_, index, mode, width_, height_));
}

ComposedSlide SlideComposer::LoadImage(int32_t index, bool desktopStart) {
    ComposedSlide out;
    // The background draws its random numbers before the placement below draws its own, so their
    // order follows the item order.
    Background.NewBackgroundPerSlide(package_.header, random_);
    const Raster32& background = Background.BackgroundRaster;
    // When the sizes match, one copy makes the slide; otherwise the slide is sized first and the
    // background copied into it.
    if (background.Width() == width_ && background.Height() == height_) {
        out.Slide = background.Copy(); // one pass, no clearing first
    } else {
        out.Slide.SetSize(width_, height_);
        out.Slide.CopyFrom(background, background.Bounds(), background.Bounds());
    }
    if (desktopStart) {
        // A null desktop picture leaves the background standing for the desktop; DesktopCaptured
        // is set either way.
        if (const QImage desktop = DesktopPicture ? DesktopPicture() : QImage(); !desktop.isNull()) {
            RasterSurface surface(out.Slide);
            DrawDesktopPicture(surface, desktop);
        }
        out.DesktopCaptured = true;
    }
    // Every way out of a skipped slide passes here, so a debugging run can tell why
    // the screen kept its previous slide.
    auto skip = [&](Status why) {
        qCInfo(lcSlideshow, "skipped: %s", why.error().Text().c_str());
        out.Outcome = std::move(why);
        return std::move(out);
    };
    // An index outside the package is skipped, and the slide still holds the background or desktop
    // painted above.
    if (index < 0 || static_cast<size_t>(index) >= package_.slides.size()) {
        return skip(Fail(SlideName(index), "not in the package"));
    }
    if (Cache.Size() != package_.slides.size()) {
        Cache.Resize(package_.slides.size());
    }
    const ItemRecord& item = package_.slides[static_cast<size_t>(index)];
    const int32_t mode = EffectiveSizingMode(item.SizingMode, Stretch);
    auto finish = [&](SlideKind kind) {
        out.Kind = kind;
        return std::move(out);
    };
    if (IsFlashFile(item.Ext) || IsVideoFile(item.Ext)) {
        // The movie or clip goes to a file of its own for its player, and stays there.
        auto name = TempFileName("SSIMG", item.Ext);
        if (!name) {
            return skip(std::move(name).About(SlideName(index)).status());
        }
        ++Extractions;
        Status extracted = ExtractEmbedded(package_, SlideFile(package_, static_cast<size_t>(index)), *name);
        if (!extracted) {
            return skip(std::move(extracted).About(SlideName(index)));
        }
        out.MediaFile = *name;
        return finish(IsFlashFile(item.Ext) ? SlideKind::Flash : SlideKind::Video);
    }
    // Returning here leaves the cache untouched and draws no random placement for the item.
    if (desktopStart) {
        // The desktop picture stands for the first slide; the item follows at the next
        // tick through a transition, and its picture is read then.
        return finish(SlideKind::Desktop);
    }
    // Pictures are decoded straight from the package: no file of theirs is written.
    Cache.MarkShown(index);
    if (!Holds(index, mode)) {
        Status decoded = Decode(index, mode);
        if (!decoded) {
            return skip(std::move(decoded));
        }
    }
    MemImage& entry = Cache[static_cast<size_t>(index)];
    // The placement may draw from the random source, after this slide's background has drawn.
    const Rect R = PlacementRect(mode, width_, height_, entry.FullWidth, entry.FullHeight, random_);
    const Raster32* mask = entry.Mask ? &*entry.Mask : nullptr;
    // A cropped entry draws only its kept rectangle, moved to the placement's top-left corner.
    if (entry.Cropped) {
        DrawRasterMasked(entry.Picture, out.Slide, R, mask, entry.Kept.Translated(R.Left, R.Top));
    } else {
        DrawRasterMasked(entry.Picture, out.Slide, R, mask);
    }
    if (!item.Caption.empty()) {
        DrawCaption(out.Slide, item, PixelRatio);
    }
    return finish(SlideKind::Picture);
}

Result<Graphic> LoadPreviewImage(const std::string& path) {
    ReadOptions options;
    options.scope = ReadScope::Header;
    auto package = ReadPackage(path, options);
    if (!package) {
        return package.status();
    }
    // A header-only read is enough to find and extract the preview.
    if (package->header.PreviewImageSize <= 0) {
        return Fail("preview", "the package has no preview picture");
    }
    auto name = TempFileName("SSIMG", ".BMP");
    if (!name) {
        return std::move(name).About("preview").status();
    }
    Status extracted = ExtractEmbedded(*package, PreviewFile(*package), *name);
    if (!extracted) {
        // The temporary file is removed on every path after it was named: a failed extraction, a
        // failed decode or success.
        RemoveFile(*name);
        return std::move(extracted).About("preview");
    }
    Result<DecodedPicture> decoded = DecodePictureFile(QString::fromStdString(*name), "bmp");
    RemoveFile(*name);
    if (!decoded) {
        return std::move(decoded).About("preview").status();
    }
    return std::move(decoded->Picture);
}

} // namespace tessaviro
