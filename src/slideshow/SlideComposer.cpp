#include "slideshow/SlideComposer.h"

#include "draw/Placement.h"
#include "draw/RowOps.h"
#include "draw/decode/Decode.h"
#include "package/Extract.h"
#include "platform/XdgDirs.h"
#include "slideshow/Caption.h"
#include "slideshow/Log.h"
#include "slideshow/SlidePlacement.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace tessaviro {
namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Names the item in failures, as the package reader names its items.
std::string SlideName(int32_t index) {
    return "slide " + std::to_string(index);
}

void RemoveFile(const std::string& path) {
    QFile::remove(QString::fromStdString(path));
}

// Pictures are kept opaque, their transparent parts black: that is how every later
// showing draws them.
void FlattenOnBlack(Raster32& raster) {
    for (int32_t y = 0; y < raster.Height(); ++y) {
        FlattenOnBlackRow(raster.Row(y), raster.Row(y), raster.Width());
    }
}

// A smooth reduction of an opaque raster to w x h; unchanged when already that size.
// Down to half size a bilinear stretch samples every source pixel and is several
// times faster; further reductions average areas so detail does not alias.
Raster32 Reduced(const Raster32& raster, int32_t w, int32_t h) {
    if (raster.Width() == w && raster.Height() == h) {
        return raster;
    }
    if (2 * w >= raster.Width() && 2 * h >= raster.Height()) {
        Raster32 out;
        out.Image() = QImage(w, h, QImage::Format_ARGB32);
        if (!out.IsEmpty()) {
            StretchSmooth(raster, out, out.Bounds());
            return out;
        }
    }
    const QImage& image = raster.Image();
    const QImage opaque(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                        QImage::Format_RGB32);
    Raster32 out;
    out.Image() = opaque.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
    return out.IsEmpty() ? raster : out;
}

Raster32 Cropped(const Raster32& raster, const Rect& part) {
    Raster32 out(part.Width(), part.Height());
    out.CopyFrom(raster, part, out.Bounds());
    return out;
}

// The size a picture of pw x ph is kept at for a sizing mode: never larger than it
// is drawn, never larger than it is.
std::pair<int32_t, int32_t> KeptSize(int32_t mode, int32_t SW, int32_t SH, int32_t pw, int32_t ph) {
    if (mode == SizingCentre) {
        return {pw, ph};
    }
    const Rect R = PlacementBase(mode, SW, SH, pw, ph);
    return {std::clamp(R.Width(), 1, std::max(pw, 1)), std::clamp(R.Height(), 1, std::max(ph, 1))};
}

} // namespace

bool IsFlashFile(std::string_view ext) {
    const std::string upper = Upper(ext);
    return upper == ".SWF" || upper == ".FLA";
}

bool IsVideoFile(std::string_view ext) {
    const std::string upper = Upper(ext);
    return upper == ".AVI" || upper == ".MPEG" || upper == ".MPG";
}

void DrawDesktopPicture(DrawSurface& surface, const QImage& desktop) {
    Raster32 shot(surface.Width(), surface.Height());
    if (shot.IsEmpty()) {
        return;
    }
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

SlideComposer::SlideComposer(Package& package, int32_t width, int32_t height, RandomSource& random)
    : Stretch(package.header.Stretch), package_(package), random_(random), width_(width), height_(height) {
    Cache.Resize(package.slides.size());
}

Result<Raster32> SlideComposer::LoadMask(int32_t maskIndex, int32_t maxWidth, int32_t maxHeight) {
    const std::string item = "mask " + std::to_string(maskIndex);
    if (maskIndex < 0 || static_cast<size_t>(maskIndex) >= package_.masks.size()) {
        return Fail(item, "no such mask in the package");
    }
    const MaskRecord& record = package_.masks[static_cast<size_t>(maskIndex)];
    const std::string_view ext = MaskExtension(record.MaskType);
    auto name = TempFileName("SSMASK", ext);
    if (!name) {
        return std::move(name).About(item).status();
    }
    Status extracted = ExtractEmbedded(package_, MaskFile(package_, static_cast<size_t>(maskIndex)), *name);
    if (!extracted) {
        RemoveFile(*name);
        return std::move(extracted).About(item);
    }
    Result<DecodedPicture> decoded = DecodePictureFile(QString::fromStdString(*name), ext);
    RemoveFile(*name);
    if (!decoded) {
        return std::move(decoded).About(item).status();
    }
    // Only the blue channel counts, seen over black: a bitmap's own alpha darkens it
    // (bitmaps keep their stored alpha), other types are drawn over black and made opaque.
    Raster32 flat = std::move(decoded->Picture.Pixels);
    FlattenOnBlack(flat);
    if (maxWidth > 0 && maxHeight > 0) {
        flat = Reduced(flat, std::min(flat.Width(), maxWidth), std::min(flat.Height(), maxHeight));
    }
    return flat;
}

Status SlideComposer::Decode(int32_t index, const std::string& file, int32_t mode) {
    const ItemRecord& item = package_.slides[static_cast<size_t>(index)];
    DecodeRequest request;
    if (mode != SizingCentre) {
        request.WantFor = [this, mode](int32_t pw, int32_t ph) {
            return KeptSize(mode, width_, height_, pw, ph);
        };
        request.ReduceToWant = true;
    }
    ++Decodes;
    Result<DecodedPicture> decoded = DecodePictureFile(QString::fromStdString(file), item.Ext, request);
    if (!decoded) {
        return std::move(decoded).About(SlideName(index)).status();
    }
    MemImage entry;
    entry.FullWidth = decoded->FullWidth;
    entry.FullHeight = decoded->FullHeight;
    entry.Mode = mode;
    entry.SlideWidth = width_;
    entry.SlideHeight = height_;
    // Transparent parts become black; opaque pictures are kept as decoded.
    entry.Picture = std::move(decoded->Picture.Pixels);
    if (decoded->Picture.Transparent) {
        FlattenOnBlack(entry.Picture);
    }
    const Rect R = PlacementBase(mode, width_, height_, entry.FullWidth, entry.FullHeight);
    entry.Kept = {0, 0, entry.FullWidth, entry.FullHeight};
    if (mode == SizingCentre) {
        const Rect visible = R.Intersected({0, 0, width_, height_});
        if (visible != R && !visible.IsEmpty()) {
            entry.Kept = visible.Translated(-R.Left, -R.Top);
            entry.Cropped = true;
            entry.Picture = Cropped(entry.Picture, entry.Kept);
        }
    } else {
        const auto [keepW, keepH] = KeptSize(mode, width_, height_, entry.FullWidth, entry.FullHeight);
        entry.Picture = Reduced(entry.Picture, std::min(keepW, entry.Picture.Width()),
                                std::min(keepH, entry.Picture.Height()));
    }
    if (item.MaskIndex >= 0) {
        // A mask that cannot be read leaves an empty one, which hides the picture.
        Result<Raster32> mask = LoadMask(item.MaskIndex, R.Width(), R.Height());
        if (mask) {
            entry.Mask = std::move(*mask);
        } else {
            entry.Mask = Raster32();
            qCInfo(lcSlideshow, "%s: the picture stays hidden, its mask is unusable: %s",
                   SlideName(index).c_str(), mask.error().Text().c_str());
        }
    }
    entry.Loaded = true;
    Cache[static_cast<size_t>(index)] = std::move(entry);
    return {};
}

ComposedSlide SlideComposer::LoadImage(int32_t index, bool desktopStart, ShowState& state) {
    ComposedSlide out;
    PackageHeader& header = package_.header;
    Background.NewBackgroundPerSlide(header, random_);
    const Raster32& background = Background.BackgroundRaster;
    if (background.Width() == width_ && background.Height() == height_) {
        out.Slide.Image() = background.Image().copy(); // one pass, no clearing first
    } else {
        out.Slide.SetSize(width_, height_);
        out.Slide.CopyFrom(background, background.Bounds(), background.Bounds());
    }
    if (desktopStart) {
        RasterSurface surface(out.Slide);
        DrawDesktopPicture(surface, DesktopPicture ? DesktopPicture() : QImage());
        out.DesktopCaptured = true;
    }
    state.FlashShowing = false;
    // Every way out of a skipped slide passes here, so a debugging run can tell why
    // the screen kept its previous slide.
    auto skip = [&](Status why) {
        qCInfo(lcSlideshow, "skipped: %s", why.error().Text().c_str());
        out.Outcome = std::move(why);
        return std::move(out);
    };
    if (index < 0 || static_cast<size_t>(index) >= package_.slides.size()) {
        return skip(Fail(SlideName(index), "not in the package"));
    }
    if (Cache.Size() != package_.slides.size()) {
        Cache.Resize(package_.slides.size());
    }
    const ItemRecord& item = package_.slides[static_cast<size_t>(index)];
    const int32_t mode = EffectiveSizingMode(item.SizingMode, Stretch);
    MemImage& cached = Cache[static_cast<size_t>(index)];
    const bool loaded =
        cached.Loaded && cached.Mode == mode && cached.SlideWidth == width_ && cached.SlideHeight == height_;

    auto name = TempFileName("SSIMG", item.Ext);
    if (!name) {
        return skip(std::move(name).About(SlideName(index)).status());
    }
    const std::string file = *name;
    if (!loaded) {
        ++Extractions;
        Status extracted = ExtractEmbedded(package_, SlideFile(package_, static_cast<size_t>(index)), file);
        if (!extracted) {
            return skip(std::move(extracted).About(SlideName(index)));
        }
    }
    auto finish = [&](SlideKind kind) {
        out.Kind = kind;
        out.PaintDirect = state.PaintDirect;
        state.PaintDirect = false;
        return std::move(out);
    };
    if (IsFlashFile(item.Ext) || IsVideoFile(item.Ext)) {
        // The movie or clip file stays on disk for its player.
        out.MediaFile = file;
        return finish(IsFlashFile(item.Ext) ? SlideKind::Flash : SlideKind::Video);
    }
    if (desktopStart) {
        // The desktop picture stands for the first slide; the item follows at the next
        // tick through a transition.
        RemoveFile(file);
        return finish(SlideKind::Desktop);
    }
    if (!loaded) {
        Status decoded = Decode(index, file, mode);
        // The extracted picture is removed also when it cannot be decoded: nothing of a
        // skipped slide stays behind.
        RemoveFile(file);
        if (!decoded) {
            return skip(std::move(decoded));
        }
    } else {
        RemoveFile(file); // harmless when nothing was extracted
    }
    MemImage& entry = Cache[static_cast<size_t>(index)];
    const Rect R = PlacementRect(mode, width_, height_, entry.FullWidth, entry.FullHeight, random_);
    const Raster32* mask = entry.Mask ? &*entry.Mask : nullptr;
    if (entry.Cropped) {
        DrawRasterMasked(entry.Picture, out.Slide, R, mask, entry.Kept.Translated(R.Left, R.Top));
    } else {
        DrawRasterMasked(entry.Picture, out.Slide, R, mask);
    }
    state.CaptionItem = index;
    state.ShownItem = index;
    if (!item.Caption.empty()) {
        DrawCaption(out.Slide, item);
    }
    state.MainMonitorTurn = state.SecondMonitor ? !state.MainMonitorTurn : true;
    out.ToMainMonitor = state.MainMonitorTurn;
    return finish(SlideKind::Picture);
}

Result<Graphic> LoadPreviewImage(const std::string& path) {
    ReadOptions options;
    options.scope = ReadScope::Header;
    auto package = ReadPackage(path, options);
    if (!package) {
        return package.status();
    }
    if (package->header.PreviewImageSize <= 0) {
        return Fail("preview", "the package has no preview picture");
    }
    auto name = TempFileName("SSIMG", ".BMP");
    if (!name) {
        return std::move(name).About("preview").status();
    }
    Status extracted = ExtractEmbedded(*package, PreviewFile(*package), *name);
    if (!extracted) {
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
