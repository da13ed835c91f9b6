/*
 * Turns decode outcomes into verdicts: a failed Status becomes unreadable with its error text, and
 * CheckPicture rejects non-pictures by extension before decoding a thumbnail.
 */
#include "core/PictureCheck.h"

#include "core/MediaKinds.h"
#include "core/Thumbnail.h"

#include <QCoreApplication>

namespace tessaviro::studio {

PictureVerdict VerdictOf(const Status& decoded) {
    if (decoded.ok()) {
        return {};
    }
    return {false, QString::fromStdString(decoded.error().Text())};
}

PictureVerdict CheckPicture(const QString& path) {
    if (SlideKindOfFile(path) != MediaKind::Picture) {
        return {false, QCoreApplication::translate("PictureCheck", "not a picture")};
    }
    return MakeThumbnail(path, ThumbnailBox{}).Verdict;
}

} // namespace tessaviro::studio
