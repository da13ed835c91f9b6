#include "slideshow/Log.h"

namespace tessaviro {

// Warnings and above by default: debug and info messages wait for a logging rule.
Q_LOGGING_CATEGORY(lcSlideshow, "tessaviro.slideshow", QtWarningMsg)

} // namespace tessaviro
