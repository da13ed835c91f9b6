#include "platform/Links.h"

#include <QDesktopServices>

namespace tessaviro {

std::optional<QUrl> OpenableLink(const QString& link) {
    QString text = link.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        text.prepend(QLatin1String("http://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty()) {
            return std::nullopt;
        }
        return url;
    }
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty()) {
        return url;
    }
    return std::nullopt;
}

bool OpenLink(const QString& link) {
    const auto url = OpenableLink(link);
    return url && QDesktopServices::openUrl(*url);
}

} // namespace tessaviro
