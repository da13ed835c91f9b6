#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of the settings store: which file was read or written, and why a title
// keeps its settings under another name than its own.
// They help whoever debugs a saver and stay quiet in a normal run; they show with
// QT_LOGGING_RULES="tessaviro.settings=true" (or "tessaviro.*=true"). What users and
// scripts read on stderr does not go through here.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace tessaviro
