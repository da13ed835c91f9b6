#pragma once

#include "base/Result.h"

#include <QString>

namespace tessaviro::studio {

// Whether the player will be able to show a picture, as its own decoders say: the
// window marks a slide the player cannot read before the saver is built, with the
// decoder's own words.
struct PictureVerdict {
    bool Readable = true;
    QString Error; // the decoder's message when not readable
};

// The verdict of a decode's outcome.
PictureVerdict VerdictOf(const Status& decoded);

// Decodes the picture file the way a thumbnail does (small, at the JPEG's DCT scale,
// which still reads every byte of the picture) and says whether it was readable. For a
// file of another kind than a picture, says it is not a picture.
PictureVerdict CheckPicture(const QString& path);

} // namespace tessaviro::studio
