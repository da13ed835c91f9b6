#pragma once

#include <QString>

namespace tessaviro {

// The one message of a saver that cannot run: its package, or the settings stored for
// it, cannot be used. The saver and the settings dialog both end with it.
QString PackageErrorText();

// Writes the message and, in brackets, the reason (what failed and where) to stderr,
// then shows the message in a box captioned with the application's name and returns
// once the user has closed it. The reason stays on stderr: the box is the same for
// every fault.
void ReportPackageError(const QString& reason);

} // namespace tessaviro
