#pragma once

#include "base/Rect.h"

#include <cstdint>
#include <vector>

namespace tessaviro {

// The mode the process runs in; decided once at start from the command line.
enum class RunMode { MainSaver, Preview, ConfigBox };

// The state of one show, owned by its Show. Each field has one writer: the Show, but
// for CurrentIndex and ShuffleBag (the slide loop's choice of the next slide) and
// MelodyIndex (the playlist). Main thread only.
struct ShowState {
    ::tessaviro::RunMode RunMode = ::tessaviro::RunMode::ConfigBox;
    // The item the next tick shows; -1 before the first choice.
    int32_t CurrentIndex = -1;
    // The item shown last, of any kind; selects the per-item display time.
    int32_t ShownItem = 0;
    // The picture item whose caption is on screen; -1 after a Flash or video item.
    int32_t CaptionItem = 0;
    // The next picture slide is copied to the screen without a transition.
    bool PaintDirect = false;
    // The first slide of the run is shown over the desktop picture; cleared once it
    // has been shown, or when a movie or clip takes the first slide itself.
    bool DesktopStart = false;
    bool VideoPlaying = false;
    bool FlashShowing = false;
    // Item indices not yet drawn from the current bag of mixed order; drawn from the end.
    std::vector<int32_t> ShuffleBag;
    // Input is ignored while the password check runs.
    bool Suspended = false;
    bool SecondMonitor = false;
    // The picture slide being composed goes to the main monitor.
    bool MainMonitorTurn = false;
    // Pointer position (global) when the main window was shown.
    Point CursorAtShow;
    int32_t MelodyIndex = 0;
};

} // namespace tessaviro
