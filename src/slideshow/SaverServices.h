#pragma once

#include "settings/SettingsStore.h"
#include "slideshow/Show.h"

namespace tessaviro {

// Everything the saver's window and its show ask of the world outside them: what the
// show is handed, and the store its settings are read from. The program builds the
// real ones; tests hand in stand-ins that record what was asked. Not owned.
struct SaverServices : ShowServices {
    SettingsStore& store;
};

} // namespace tessaviro
