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

// The random replacements of the background settings: StartColor then EndColor when
// RandomColors is set, then BackgroundStyle (1..8) when RandomStyle is set.
void RandomizeBackground(PackageHeader& header, RandomSource& random);

// The window-sized background every picture slide starts from, and the package's
// decoded background picture.
class SlideBackground {
public:
    Raster32 BackgroundRaster;
    std::optional<Graphic> BackgroundPicture;

    // Sizes the raster and paints the gradient of the header's colours and style,
    // then the background picture over it by BackgroundPictureMode.
    void Paint(const PackageHeader& header, int32_t width, int32_t height);
    // Repaints at the current size.
    void Repaint(const PackageHeader& header);

    // Before each picture slide: with NewBackgroundPerSlide, new random values (as
    // the header's flags ask) and a repaint; the new values stay in effect.
    void NewBackgroundPerSlide(PackageHeader& header, RandomSource& random);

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

// What reading the package does for the background: the random replacements, the
// background picture and the first paint at width x height. A background picture
// that cannot be read is left out, and the painting still happens; the failure says
// why, for callers that treat it as a damaged package.
Status PrepareBackground(Package& package, SlideBackground& background, int32_t width, int32_t height,
                         RandomSource& random);

} // namespace tessaviro
