#include "media/Log.h"

namespace tessaviro {

// Warnings and above by default: debug and info messages wait for a logging rule.
Q_LOGGING_CATEGORY(lcMedia, "tessaviro.media", QtWarningMsg)

} // namespace tessaviro
