#include "slideshow/Background.h"

#include "base/Random.h"
#include "draw/Gradient.h"
#include "draw/Placement.h"
#include "draw/decode/Decode.h"
#include "package/Extract.h"
#include "platform/XdgDirs.h"

namespace tessaviro {

uint32_t RandomColor() {
    const auto blue = static_cast<uint32_t>(RandomBelow(256));
    const auto green = static_cast<uint32_t>(RandomBelow(256));
    const auto red = static_cast<uint32_t>(RandomBelow(256));
    return (blue << 16) | (green << 8) | red;
}

void RandomizeBackground(PackageHeader& header) {
    if (header.RandomColors) {
        header.StartColor = RandomColor();
        header.EndColor = RandomColor();
    }
    if (header.RandomStyle) {
        header.BackgroundStyle = RandomBelow(8) + 1;
    }
}

void SlideBackground::Paint(const PackageHeader& header, int32_t width, int32_t height) {
    BackgroundRaster.SetSize(width, height);
    Repaint(header);
}

void SlideBackground::Repaint(const PackageHeader& header) {
    if (BackgroundRaster.IsEmpty()) {
        return;
    }
    const int32_t W = BackgroundRaster.Width();
    const int32_t H = BackgroundRaster.Height();
    RasterSurface surface(BackgroundRaster);
    // A style index outside 1..8 is outside the format; it paints top-to-bottom bands.
    DrawGradient(surface, GradientStyleFor(header.BackgroundStyle), header.StartColor, header.EndColor,
                 {0, 0, W, H});
    if (!BackgroundPicture) {
        return;
    }
    const Graphic& picture = *BackgroundPicture;
    const int32_t mode = header.BackgroundPictureMode;
    const bool scaled =
        mode == BackgroundFitted ||
        (mode != BackgroundTiled && ((W - picture.Width()) / 2 < 0 || (H - picture.Height()) / 2 < 0));
    if (!scaled) {
        DrawBackgroundPicture(surface, W, H, mode, picture);
        return;
    }
    // What FitGraphic and CenterGraphic draw for such a picture, from the kept copy.
    const Rect R = FitRect(W, H, picture.Width(), picture.Height());
    if (R.IsEmpty()) {
        return;
    }
    const qint64 source = picture.Pixels.Image().cacheKey();
    if (fitted_.IsEmpty() || fittedRect_ != R || fittedSource_ != source) {
        fitted_.SetSize(R.Width(), R.Height());
        DrawGraphicMasked(picture, fitted_, fitted_.Bounds(), nullptr);
        fittedRect_ = R;
        fittedSource_ = source;
    }
    BackgroundRaster.CopyFrom(fitted_, fitted_.Bounds(), R);
}

void SlideBackground::NewBackgroundPerSlide(PackageHeader& header) {
    if (!header.NewBackgroundPerSlide) {
        return;
    }
    RandomizeBackground(header);
    Repaint(header);
}

std::optional<Graphic> LoadBackgroundPicture(const Package& package, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<Graphic> {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return std::nullopt;
    };
    if (package.header.BackgroundStoredSize == 0) {
        return std::nullopt;
    }
    auto name = TempFileName("SSBG", package.header.BackgroundExt);
    if (!name) {
        return fail(name.error().Text());
    }
    if (Status extracted = ExtractEmbedded(package, BackgroundFile(package), *name); !extracted) {
        return fail(extracted.error().Text());
    }
    DecodeResult decoded = DecodePictureFile(QString::fromStdString(*name), package.header.BackgroundExt);
    if (!decoded.Ok()) {
        return fail("background: " + decoded.Error);
    }
    return std::move(decoded.Picture);
}

std::string PrepareBackground(Package& package, SlideBackground& background, int32_t width, int32_t height) {
    RandomizeBackground(package.header);
    std::string error;
    background.BackgroundPicture = LoadBackgroundPicture(package, &error);
    background.Paint(package.header, width, height);
    return error;
}

} // namespace tessaviro
