#include "slideshow/SlideDecoder.h"

#include "draw/Placement.h"
#include "draw/RowOps.h"
#include "package/PackageFormat.h"
#include "slideshow/Log.h"
#include "slideshow/SlidePlacement.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <new>

namespace tessaviro {
namespace {

using Clock = std::chrono::steady_clock;

std::string SlideName(int32_t index) {
    return "slide " + std::to_string(index);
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
        Raster32 out(w, h);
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

// The part of a centred picture of pw x ph that a SW x SH slide shows, in the
// picture's own pixels.
Rect VisiblePart(int32_t SW, int32_t SH, int32_t pw, int32_t ph) {
    const Rect R = PlacementBase(SizingCentre, SW, SH, pw, ph);
    return R.Intersected({0, 0, SW, SH}).Translated(-R.Left, -R.Top);
}

Result<MemImage> Decode(const SlideSource& source, const std::atomic<bool>* cancel) {
    const std::string item = SlideName(source.Index);
    DecodeRequest request;
    request.Cancel = cancel;
    const int32_t SW = source.SlideWidth;
    const int32_t SH = source.SlideHeight;
    const int32_t mode = source.Mode;
    if (mode == SizingCentre) {
        // Shown at its own size: only the part the slide shows is worth decoding.
        request.VisibleFor = [SW, SH](int32_t pw, int32_t ph) { return VisiblePart(SW, SH, pw, ph); };
    } else {
        request.WantFor = [mode, SW, SH](int32_t pw, int32_t ph) { return KeptSize(mode, SW, SH, pw, ph); };
        request.ReduceToWant = true;
    }
    const Clock::time_point deadline = request.Deadline();
    Result<EmbeddedBytes> bytes = EmbeddedBytes::Open(source.Where, source.Picture);
    if (!bytes) {
        return std::move(bytes).About(item).status();
    }
    Result<DecodedPicture> decoded = DecodePicture(bytes->Bytes(), source.Ext, request);
    if (!decoded) {
        return std::move(decoded).About(item).status();
    }
    MemImage entry;
    entry.FullWidth = decoded->FullWidth;
    entry.FullHeight = decoded->FullHeight;
    entry.Mode = mode;
    entry.SlideWidth = SW;
    entry.SlideHeight = SH;
    // Transparent parts become black; opaque pictures are kept as decoded.
    entry.Picture = std::move(decoded->Picture.Pixels);
    if (decoded->Picture.Transparent) {
        FlattenOnBlack(entry.Picture);
    }
    const Rect R = PlacementBase(mode, SW, SH, entry.FullWidth, entry.FullHeight);
    entry.Kept = {0, 0, entry.FullWidth, entry.FullHeight};
    if (mode == SizingCentre) {
        const Rect visible = VisiblePart(SW, SH, entry.FullWidth, entry.FullHeight);
        if (!decoded->Part.IsEmpty()) {
            entry.Kept = decoded->Part; // the decoder gave the visible part alone
            entry.Cropped = entry.Kept != Rect{0, 0, entry.FullWidth, entry.FullHeight};
        } else if (visible != entry.Kept && !visible.IsEmpty()) {
            entry.Kept = visible;
            entry.Cropped = true;
            entry.Picture = Cropped(entry.Picture, entry.Kept);
        }
    } else {
        const auto [keepW, keepH] = KeptSize(mode, SW, SH, entry.FullWidth, entry.FullHeight);
        entry.Picture = Reduced(entry.Picture, std::min(keepW, entry.Picture.Width()),
                                std::min(keepH, entry.Picture.Height()));
    }
    if (source.Mask) {
        // The mask shares the slide's time: a slide costs its ceiling once, not once for
        // each of its pictures. A mask that cannot be read leaves an empty one, which
        // hides the picture.
        DecodeRequest maskRequest;
        maskRequest.Cancel = cancel;
        maskRequest.MaxTime =
            std::max(std::chrono::milliseconds(0),
                     std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        Result<Raster32> mask =
            source.Mask->InPackage
                ? DecodeMask(source.Where, source.Mask->File, source.Mask->Ext, R.Width(), R.Height(),
                             maskRequest)
                : Result<Raster32>(Fail(source.Mask->File.item, "no such mask in the package"));
        if (mask) {
            entry.Mask = std::move(*mask);
        } else {
            entry.Mask = Raster32();
            qCInfo(lcSlideshow, "%s: the picture stays hidden, its mask is unusable: %s", item.c_str(),
                   mask.error().Text().c_str());
        }
    }
    entry.Loaded = true;
    return entry;
}

} // namespace

Result<EmbeddedBytes> EmbeddedBytes::Open(const Package& package, const EmbeddedFile& file) {
    EmbeddedBytes out;
    // Stored plain and inside the package data: read where it lies. Anything else goes
    // the extraction's way, which inflates or says what is wrong with the record.
    if (!file.compressed && file.size > 0 &&
        RangeInside(file.position, file.size, package.layout.dataStart, package.layout.headerStart)) {
        Result<SourceFile> source = SourceFile::Open(package.sourceName);
        if (!source) {
            return std::move(source).About(file.item).status();
        }
        out.source_.emplace(std::move(*source));
        out.bytes_ = PictureBytes::InFile(out.source_->Fd(), file.position, file.size);
        return out;
    }
    Result<std::vector<uint8_t>> inflated = ExtractEmbeddedToMemory(package, file);
    if (!inflated) {
        return inflated.status();
    }
    out.inflated_ = std::move(*inflated);
    // The bytes stay in the vector, which moves with this object without moving them.
    out.bytes_ = PictureBytes::InMemory(QByteArray::fromRawData(
        reinterpret_cast<const char*>(out.inflated_.data()), static_cast<qsizetype>(out.inflated_.size())));
    return out;
}

SlideSource SourceOfSlide(const Package& package, int32_t index, int32_t mode, int32_t width,
                          int32_t height) {
    SlideSource source;
    source.Where.sourceName = package.sourceName;
    source.Where.layout = package.layout;
    source.Index = index;
    const auto at = static_cast<size_t>(index);
    const ItemRecord& item = package.slides.at(at);
    source.Picture = SlideFile(package, at);
    source.Ext = item.Ext;
    if (item.MaskIndex >= 0) {
        SlideSource::MaskSource mask;
        if (static_cast<size_t>(item.MaskIndex) < package.masks.size()) {
            const auto at = static_cast<size_t>(item.MaskIndex);
            mask.File = MaskFile(package, at);
            mask.Ext = MaskExtension(package.masks[at].MaskType);
        } else {
            mask.File.item = "mask " + std::to_string(item.MaskIndex);
            mask.InPackage = false;
        }
        source.Mask = std::move(mask);
    }
    source.Mode = mode;
    source.SlideWidth = width;
    source.SlideHeight = height;
    return source;
}

Result<MemImage> DecodeSlide(const SlideSource& source, const std::atomic<bool>* cancel) {
    try {
        return Decode(source, cancel);
    } catch (const std::bad_alloc&) {
        return Fail(SlideName(source.Index), "out of memory");
    }
}

Result<Raster32> DecodeMask(const Package& package, const EmbeddedFile& file, std::string_view ext,
                            int32_t maxWidth, int32_t maxHeight, const DecodeRequest& request) {
    if (request.MaxTime <= std::chrono::milliseconds(0)) {
        return Fail(file.item, "no time left to decode the mask");
    }
    Result<EmbeddedBytes> bytes = EmbeddedBytes::Open(package, file);
    if (!bytes) {
        return bytes.status();
    }
    Result<DecodedPicture> decoded = DecodePicture(bytes->Bytes(), ext, request);
    if (!decoded) {
        return std::move(decoded).About(file.item).status();
    }
    // Only the blue channel counts, seen over black: a bitmap's own alpha darkens it
    // (bitmaps keep their stored alpha), other types are drawn over black and made opaque.
    // An opaque mask is already as seen over black.
    Raster32 flat = std::move(decoded->Picture.Pixels);
    if (decoded->Picture.Transparent) {
        FlattenOnBlack(flat);
    }
    if (maxWidth > 0 && maxHeight > 0) {
        flat = Reduced(flat, std::min(flat.Width(), maxWidth), std::min(flat.Height(), maxHeight));
    }
    return flat;
}

} // namespace tessaviro
