#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of the media player (a file GStreamer would not open and why, an error
// while a melody or clip played). Quiet in a normal run; they show with
// QT_LOGGING_RULES="tessaviro.media=true".
Q_DECLARE_LOGGING_CATEGORY(lcMedia)

} // namespace tessaviro
