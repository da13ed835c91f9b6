#include "settings/Log.h"

namespace tessaviro {

// Warnings and above by default: debug and info messages wait for a logging rule.
Q_LOGGING_CATEGORY(lcSettings, "tessaviro.settings", QtWarningMsg)

} // namespace tessaviro
