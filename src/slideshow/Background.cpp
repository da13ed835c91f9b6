/*
 * Prepares and paints the slideshow's backdrop. PrepareBackground takes the look from the header,
 * randomizes colours or style when the header asks, loads the optional embedded picture, then
 * sizes and paints the raster. Repaint fills the whole raster with the gradient of the look
 * LookFor gives, then draws the picture. A scaled picture is drawn once into fitted_ and copied
 * afterwards, reused while its rectangle and the image's cache key stay the same.
 * NewBackgroundPerSlide re-randomizes the look and repaints between slides.
 */
#include "slideshow/Background.h"

#include "base/Random.h"
#include "draw/Gradient.h"
#include "draw/Placement.h"
#include "draw/decode/Decode.h"
#include "package/Extract.h"
#include "platform/XdgDirs.h"
#include "slideshow/Log.h"

namespace tessaviro {

uint32_t RandomColor(RandomSource& random) {
    // Blue is drawn first and lands in bits 16 to 23, with red in the low byte: blue 1, green 2
    // and red 3 give 0x010203. Reordering the draws changes the colours a given sequence yields.
    const auto blue = static_cast<uint32_t>(random.Below(256));
    const auto green = static_cast<uint32_t>(random.Below(256));
    const auto red = static_cast<uint32_t>(random.Below(256));
    return (blue << 16) | (green << 8) | red;
}

void RandomizeBackground(const PackageHeader& header, BackgroundLook& look, RandomSource& random) {
    if (header.RandomColors) {
        look.StartColor = RandomColor(random);
        look.EndColor = RandomColor(random);
    }
    if (header.RandomStyle) {
        // Below(8) + 1 gives a style from 1 to 8.
        look.Style = random.Below(8) + 1;
    }
}

void SlideBackground::Paint(const PackageHeader& header, int32_t width, int32_t height) {
    BackgroundRaster.SetSize(width, height);
    Repaint(header);
}

void SlideBackground::Repaint(const PackageHeader& header) {
    // Nothing is painted until Paint has given the raster a size.
    if (BackgroundRaster.IsEmpty()) {
        return;
    }
    const int32_t W = BackgroundRaster.Width();
    const int32_t H = BackgroundRaster.Height();
    RasterSurface surface(BackgroundRaster);
    // A style index outside 1..8 is outside the format; it paints top-to-bottom bands.
    const BackgroundLook look = LookFor(header);
    DrawGradient(surface, GradientStyleFor(look.Style), look.StartColor, look.EndColor, {0, 0, W, H});
    if (!BackgroundPicture) {
        return;
    }
    const Graphic& picture = *BackgroundPicture;
    const int32_t mode = header.BackgroundPictureMode;
    // A picture is scaled when the mode is fitted, or when it is not tiled and the picture
    // overflows either side. With W = 800 and a width of 1000, (800 - 1000) / 2 = -100, so it is
    // scaled. A picture one pixel wider gives -1 / 2 = 0 and is drawn unscaled.
    const bool scaled =
        mode == BackgroundFitted ||
        (mode != BackgroundTiled && ((W - picture.Width()) / 2 < 0 || (H - picture.Height()) / 2 < 0));
    if (!scaled) {
        DrawBackgroundPicture(surface, W, H, mode, picture);
        return;
    }
    // What FitGraphic and CenterGraphic draw for such a picture, from the kept copy.
    const Rect R = FitRect(W, H, picture.Width(), picture.Height());
    // With an empty fit rectangle only the gradient shows.
    if (R.IsEmpty()) {
        return;
    }
    // The cache key differs for a different image, so a new picture forces fitted_ to be redrawn
    // even when the rectangle is unchanged.
    const qint64 source = picture.Pixels.Image().cacheKey();
    if (fitted_.IsEmpty() || fittedRect_ != R || fittedSource_ != source) {
        fitted_.SetSize(R.Width(), R.Height());
        DrawGraphicMasked(picture, fitted_, fitted_.Bounds(), nullptr);
        fittedRect_ = R;
        fittedSource_ = source;
    }
    BackgroundRaster.CopyFrom(fitted_, fitted_.Bounds(), R);
}

void SlideBackground::NewBackgroundPerSlide(const PackageHeader& header, RandomSource& random) {
    if (!header.NewBackgroundPerSlide) {
        return;
    }
    BackgroundLook look = LookFor(header);
    RandomizeBackground(header, look, random);
    Look = look;
    Repaint(header);
}

Result<std::optional<Graphic>> LoadBackgroundPicture(const Package& package) {
    // A stored size of 0 means the package has no picture; that is an empty result, not an error.
    if (package.header.BackgroundStoredSize == 0) {
        return std::optional<Graphic>();
    }
    auto name = TempFileName("SSBG", package.header.BackgroundExt);
    if (!name) {
        return std::move(name).About("background").status();
    }
    if (Status extracted = ExtractEmbedded(package, BackgroundFile(package), *name); !extracted) {
        return std::move(extracted).About("background");
    }
    Result<DecodedPicture> decoded =
        DecodePictureFile(QString::fromStdString(*name), package.header.BackgroundExt);
    if (!decoded) {
        return std::move(decoded).About("background").status();
    }
    return std::optional<Graphic>(std::move(decoded->Picture));
}

Status PrepareBackground(const Package& package, SlideBackground& background, int32_t width, int32_t height,
                         RandomSource& random) {
    BackgroundLook look = BackgroundLook::Of(package.header);
    RandomizeBackground(package.header, look, random);
    background.Look = look;
    Result<std::optional<Graphic>> picture = LoadBackgroundPicture(package);
    // A picture that fails to load is logged and left out, so the gradient still paints. The
    // failure is still returned, so the caller sees it.
    if (picture) {
        background.BackgroundPicture = std::move(*picture);
    } else {
        background.BackgroundPicture.reset();
        qCInfo(lcSlideshow, "background picture left out: %s", picture.error().Text().c_str());
    }
    background.Paint(package.header, width, height);
    return picture.status();
}

} // namespace tessaviro
