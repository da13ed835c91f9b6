#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace tessaviro {

// The address a package's link stands for, when it is one we let the desktop open:
// web and mail addresses only, so a package can never make us open a local file or
// start a program. A bare "www." host, as old packages often carry, is taken as http.
std::optional<QUrl> OpenableLink(const QString& link);

// Opens the link with the desktop's default handler; false when it is not openable
// or the desktop refused.
bool OpenLink(const QString& link);

} // namespace tessaviro
