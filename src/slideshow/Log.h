#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of the slide show (a slide skipped and why, a mask or background
// picture left out).
// They help whoever debugs a saver and stay quiet in a normal run; they show with
// QT_LOGGING_RULES="tessaviro.slideshow=true" (or "tessaviro.*=true"). What users and
// scripts read on stderr does not go through here.
Q_DECLARE_LOGGING_CATEGORY(lcSlideshow)

} // namespace tessaviro
