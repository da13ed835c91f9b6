#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of the settings (which file was read or written) and of the settings
// dialog (a banner picture left out, a preview started).
// They help whoever debugs a saver and stay quiet in a normal run; they show with
// QT_LOGGING_RULES="tessaviro.config=true" (or "tessaviro.*=true"). What users and
// scripts read on stderr does not go through here.
Q_DECLARE_LOGGING_CATEGORY(lcConfig)

} // namespace tessaviro
