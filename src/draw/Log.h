#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of drawing and the picture decoders (a picture refused and why, a
// metafile renderer that crashed or ran out of time).
// They help whoever debugs a saver and stay quiet in a normal run; they show with
// QT_LOGGING_RULES="tessaviro.draw=true" (or "tessaviro.*=true"). What users and
// scripts read on stderr does not go through here.
Q_DECLARE_LOGGING_CATEGORY(lcDraw)

} // namespace tessaviro
