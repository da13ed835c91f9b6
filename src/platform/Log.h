#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of the platform layer (desktop tools, monitors, window embedding).
// They help whoever debugs a saver and stay quiet in a normal run; they show with
// QT_LOGGING_RULES="tessaviro.platform=true" (or "tessaviro.*=true"). What users and
// scripts read on stderr does not go through here.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace tessaviro
