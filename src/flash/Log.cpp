#include "flash/Log.h"

namespace tessaviro {

// Warnings and above by default: debug and info messages wait for a logging rule.
Q_LOGGING_CATEGORY(lcFlash, "tessaviro.flash", QtWarningMsg)

} // namespace tessaviro
