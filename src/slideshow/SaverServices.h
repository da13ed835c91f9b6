#pragma once

#include "base/Clock.h"
#include "base/Random.h"
#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "settings/SettingsStore.h"

namespace tessaviro {

// Everything the saver's window asks of the world outside it. The program builds the
// real ones; tests hand in stand-ins that record what was asked. Not owned.
struct SaverServices {
    Desktop& desktop;
    MediaPlayer& media;
    FlashView& flash;
    SettingsStore& store;
    Clock& clock;
    RandomSource& random;
};

} // namespace tessaviro
