#pragma once

#include <QLoggingCategory>

namespace tessaviro {

// Diagnostics of Flash slides: the web engine starting, Ruffle ready, each movie's
// timeline, requests and navigation blocked, the page's console. Quiet in a normal
// run; QT_LOGGING_RULES="tessaviro.flash=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcFlash)

} // namespace tessaviro
