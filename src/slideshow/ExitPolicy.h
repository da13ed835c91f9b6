#pragma once

#include "base/Rect.h"

#include <cstdint>

namespace tessaviro {

// The groups of input the exit settings speak about.
enum class InputGroup { MouseMove, Keyboard, Button, Other };

// Keys with a meaning of their own in the main saver.
enum class SaverKey { None, Escape, F1, F2 };

// One input event as the exit hook sees it.
struct InputMessage {
    InputGroup Group = InputGroup::Other;
    bool KeyDown = false; // a key press (auto-repeats included)
    SaverKey Key = SaverKey::None;
    Point Position; // the pointer's global position, for mouse moves
    // Sent by the keyboard's auto-repeat while a key is held. X11 sends a release before
    // each repeated press; such a release is not the key being let go.
    bool AutoRepeat = false;
};

struct ExitSettings {
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitESC = true;
};

// What DeactivateScrSaver does with one message.
struct ExitDecision {
    bool Ignored = false;      // suspended: nothing at all happens
    bool Finish = false;       // the request handed to FinishScreenSaver
    bool ShowCursor = false;   // a move that does not end the saver shows the pointer
    bool UseF1Link = false;    // the F1 link replaces the exit link
    bool SetWallpaper = false; // F2: make the picture on screen the wallpaper
    friend bool operator==(const ExitDecision&, const ExitDecision&) = default;
};

// A pointer that moved more than this many pixels on either axis from where it was
// when the saver appeared counts as moved.
inline constexpr int32_t MouseMoveThreshold = 5;

// The exit decision for one message, from the exit settings, the pointer position at
// show time and whether the package has an F1 link.
ExitDecision DeactivateScrSaver(const InputMessage& message, const ExitSettings& settings, bool suspended,
                                Point cursorAtShow, bool hasF1Link);

} // namespace tessaviro
