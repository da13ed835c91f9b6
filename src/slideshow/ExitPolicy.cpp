/*
 * Decides what one input event does to a running saver. Suspension and the release half of a key's
 * auto-repeat are dropped first. Then the event's group picks its exit setting, where mouse moves
 * count only beyond the threshold from the pointer's show-time position. Escape can force an exit
 * from any group, and a key press that exits is refined: F1 can switch links, F2 turns the exit
 * into setting the wallpaper.
 */
#include "slideshow/ExitPolicy.h"

#include <cstdlib>

namespace tessaviro {

ExitDecision DeactivateScrSaver(const InputMessage& message, const ExitSettings& settings, bool suspended,
                                Point cursorAtShow, bool hasF1Link) {
    ExitDecision d;
    if (suspended || (message.Group == InputGroup::Keyboard && !message.KeyDown && message.AutoRepeat)) {
        d.Ignored = true;
        return d;
    }
    bool exit = false;
    switch (message.Group) {
    case InputGroup::MouseMove: {
        const int64_t dx = static_cast<int64_t>(message.Position.X) - cursorAtShow.X;
        const int64_t dy = static_cast<int64_t>(message.Position.Y) - cursorAtShow.Y;
        // More than 5 pixels on either axis: a move of 6 counts, a move of 5 does not.
        const bool moved = std::llabs(dx) > MouseMoveThreshold || std::llabs(dy) > MouseMoveThreshold;
        // With mouse-move exit off, a real move only reveals the pointer; a smaller jitter does
        // nothing.
        if (!settings.ExitMouseMove && moved) {
            d.ShowCursor = true;
            exit = false;
        } else {
            exit = moved;
        }
        break;
    }
    case InputGroup::Keyboard:
        exit = settings.ExitKeyboard;
        break;
    case InputGroup::Button:
        exit = settings.ExitMouseButton;
        break;
    case InputGroup::Other:
        break;
    }
    if (settings.ExitESC && message.KeyDown && message.Key == SaverKey::Escape) {
        exit = true;
    }
    if (exit && message.KeyDown && message.Key == SaverKey::F1 && hasF1Link) {
        d.UseF1Link = true;
    }
    // F2 is checked last, so it also cancels an exit that Escape asked for.
    if (exit && message.KeyDown && message.Key == SaverKey::F2) {
        exit = false;
        d.SetWallpaper = true;
    }
    d.Finish = exit;
    return d;
}

} // namespace tessaviro
