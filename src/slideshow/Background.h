#pragma once

#include "base/Random.h"
#include "base/Rect.h"
#include "base/Result.h"
#include "draw/Graphic.h"
#include "draw/Raster32.h"
#include "package/PackageFormat.h"
#include "package/PackageReader.h"

#include <QtGlobal>
#include <optional>
#include <string>

namespace tessaviro {

// A random stored colour 0x00BBGGRR from three draws below 256: blue, green, red.
uint32_t RandomColor(RandomSource& random);

// The gradient a show paints: the package's colours and style, or the random ones
// that replace them. The package itself keeps what the author stored.
struct BackgroundLook {
    uint32_t StartColor = 0; // 0x00BBGGRR
    uint32_t EndColor = 0;
    int32_t Style = 1;

    static BackgroundLook Of(const PackageHeader& header) {
        return {header.StartColor, header.EndColor, header.BackgroundStyle};
    }
    friend bool operator==(const BackgroundLook&, const BackgroundLook&) = default;
};

// The random replacements of the background settings: StartColor then EndColor when
// the header's RandomColors is set, then the style (1..8) when RandomStyle is set.
void RandomizeBackground(const PackageHeader& header, BackgroundLook& look, RandomSource& random);

// The window-sized background every picture slide starts from, the look it is painted
// in, and the package's decoded background picture.
class SlideBackground {
public:
    Raster32 BackgroundRaster;
    std::optional<Graphic> BackgroundPicture;
    // The look of this show's background; none paints the header's own.
    std::optional<BackgroundLook> Look;

    // The look Paint paints in.
    BackgroundLook LookFor(const PackageHeader& header) const {
        return Look.value_or(BackgroundLook::Of(header));
    }
    // Sizes the raster and paints the gradient of the look, then the background
    // picture over it by the header's BackgroundPictureMode.
    void Paint(const PackageHeader& header, int32_t width, int32_t height);
    // Repaints at the current size.
    void Repaint(const PackageHeader& header);

    // Before each picture slide: with NewBackgroundPerSlide, a new random look (as
    // the header's flags ask) and a repaint; the new look stays in effect.
    void NewBackgroundPerSlide(const PackageHeader& header, RandomSource& random);

private:
    // A background picture that is drawn scaled comes out the same every time:
    // it is scaled once and kept at its placed size.
    Raster32 fitted_;
    Rect fittedRect_;
    qint64 fittedSource_ = 0;
};

// Extracts the package's background picture to the temporary directory as "SSBG" +
// BackgroundExt and decodes it. The file stays, like the original's. std::nullopt
// when the package has no background picture; failures name the "background".
Result<std::optional<Graphic>> LoadBackgroundPicture(const Package& package);

// What starting a show does for the background: the package's look with its random
// replacements, the background picture and the first paint at width x height. A background picture
// that cannot be read is left out, and the painting still happens; the failure says
// why, for callers that treat it as a damaged package.
Status PrepareBackground(const Package& package, SlideBackground& background, int32_t width, int32_t height,
                         RandomSource& random);

} // namespace tessaviro
