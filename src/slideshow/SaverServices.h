#pragma once

#include "base/Clock.h"
#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "settings/SettingsStore.h"
#include "trans/TransitionEngine.h"

namespace tessaviro {

// Everything the saver's window and its show ask of the world outside them. The
// program builds the real ones; tests hand in stand-ins that record what was asked.
// Not owned.
struct SaverServices {
    Desktop& desktop;
    MediaPlayer& media;
    FlashView& flash;
    SettingsStore& store;
    Clock& clock;
    TransitionEngine& engine;
};

} // namespace tessaviro
