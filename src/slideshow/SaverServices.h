#pragma once

#include "base/Clock.h"
#include "base/Random.h"
#include "config/SettingsStore.h"
#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "trans/TransitionEngine.h"

namespace tessaviro {

// Everything the saver's window asks of the world outside it. The program builds the
// real ones; tests hand in stand-ins that record what was asked. Not owned.
struct SaverServices {
    Desktop& desktop;
    MediaPlayer& media;
    FlashView& flash;
    SettingsStore& store;
    Clock& clock;
    // The show's own draws (order, placement, background); the transitions draw from
    // the engine's source.
    RandomSource& random;
    // Runs the show's transitions; the show's alone.
    TransitionEngine& engine;
};

} // namespace tessaviro
