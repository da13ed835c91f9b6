#include "ui/PreviewDesktop.h"

namespace tessaviro::studio {

void PreviewDesktop::SetWallpaper(const QString& imagePath, bool,
                                  std::function<void(const QString& imagePath)> onFailure) {
    // The show logs a change the desktop did not take; nothing else happens.
    if (onFailure) {
        onFailure(imagePath);
    }
}

} // namespace tessaviro::studio
