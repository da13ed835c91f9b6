#pragma once

// install-saver --idle and its undoing: tessaviro-idle's configuration names the
// saver's copy, and the session starts the watcher, through a systemd user unit where
// a user manager runs, else through an XDG autostart entry.

#include "base/Result.h"

#include <chrono>
#include <optional>
#include <string>

namespace tessaviro::pkg {

struct IdleRequest {
    std::string Copy; // the saver's installed copy
    std::optional<std::chrono::seconds> After;
    std::optional<std::chrono::seconds> LockAfter;
    std::string Player; // written only when named on the command line
};

// Writes the configuration, enables the watcher for the session, and prints what it
// did and the line for sessions that start neither (sway).
Status SetUpIdle(const IdleRequest& request);

// When the configuration names `copy`: removes it, and disables and removes the unit
// and the autostart entry. True when it did, false when the configuration names
// another saver or none.
Result<bool> TearDownIdle(const std::string& copy);

// Parses a number of seconds for --after and --lock-after (whole seconds, at most what
// a timer takes; `allowZero` for --lock-after, where 0 means never).
std::optional<std::chrono::seconds> ParseSeconds(const std::string& text, bool allowZero);

} // namespace tessaviro::pkg
