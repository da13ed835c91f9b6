/*
 * Table-driven tests of DeactivateScrSaver. From one input message, the exit settings, the
 * suspension flag, the pointer position at the show's start and whether an F1 link exists, it
 * returns five flags: Ignored, Finish, ShowCursor, UseF1Link and SetWallpaper. Small helpers build
 * the messages: pointer moves given as offsets from kShow, key presses and releases, their
 * auto-repeat variants, buttons, and anything else. The cases pin the rules down: a move of up to
 * 5 pixels on each axis is tolerated and 6 ends the show, while suspension marks every message
 * Ignored. F2 sets the wallpaper on a press without finishing, but finishes on a real release. A
 * second test feeds extreme coordinates to check the distance computation.
 */
#include "slideshow/ExitPolicy.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

// The position the pointer had when the show started; Move gives offsets from it, so the two must
// agree.
constexpr Point kShow{400, 300};

InputMessage Move(int32_t dx, int32_t dy) {
    // Turns an offset into an absolute position around (400, 300).
    return {InputGroup::MouseMove, false, SaverKey::None, {400 + dx, 300 + dy}};
}
InputMessage KeyDown(SaverKey key) {
    return {InputGroup::Keyboard, true, key, {}};
}
InputMessage KeyUp(SaverKey key) {
    return {InputGroup::Keyboard, false, key, {}};
}
// What X11's auto-repeat sends while a key is held: a release, then a press.
InputMessage RepeatUp(SaverKey key) {
    // The fifth field marks the message as auto-repeated.
    return {InputGroup::Keyboard, false, key, {}, true};
}
InputMessage RepeatDown(SaverKey key) {
    return {InputGroup::Keyboard, true, key, {}, true};
}
InputMessage Button() {
    return {InputGroup::Button, false, SaverKey::None, {}};
}
InputMessage Other() {
    return {InputGroup::Other, false, SaverKey::None, {}};
}

// As the case names show, the first field governs pointer moves, the second buttons, the third the
// keyboard, and the fourth Escape on its own.
constexpr ExitSettings kAll{true, true, true, true};
constexpr ExitSettings kNoMove{false, true, true, true};
constexpr ExitSettings kEscOnly{false, false, false, true};
constexpr ExitSettings kNothing{false, false, false, false};
constexpr ExitSettings kKeysNoEsc{false, false, true, false};

struct Case {
    const char* name;
    InputMessage message;
    ExitSettings settings;
    bool suspended;
    bool hasF1Link;
    ExitDecision expected; // Ignored, Finish, ShowCursor, UseF1Link, SetWallpaper
};

TEST(DeactivateScrSaver, DecisionTable) {
    // {} means all five flags are false: the message neither ends the show nor is marked Ignored.
    // Only suspension and auto-repeated releases return Ignored.
    const Case cases[] = {
        {"move 5,5 stays", Move(5, 5), kAll, false, false, {false, false, false, false, false}},
        {"move -5,-5 stays", Move(-5, -5), kAll, false, false, {}},
        {"move 6 in x ends", Move(6, 0), kAll, false, false, {false, true, false, false, false}},
        {"move -6 in y ends", Move(0, -6), kAll, false, false, {false, true, false, false, false}},
        {"move far, moves off: pointer shown",
         Move(50, 0),
         kNoMove,
         false,
         false,
         {false, false, true, false, false}},
        {"small move, moves off: nothing", Move(3, 3), kNoMove, false, false, {}},
        {"button ends", Button(), kAll, false, false, {false, true, false, false, false}},
        {"button with buttons off", Button(), kEscOnly, false, false, {}},
        {"key ends", KeyDown(SaverKey::None), kAll, false, false, {false, true, false, false, false}},
        {"key up ends too", KeyUp(SaverKey::None), kAll, false, false, {false, true, false, false, false}},
        {"key with keyboard off", KeyDown(SaverKey::None), kEscOnly, false, false, {}},
        {"escape alone",
         KeyDown(SaverKey::Escape),
         kEscOnly,
         false,
         false,
         {false, true, false, false, false}},
        {"escape up with keyboard off", KeyUp(SaverKey::Escape), kEscOnly, false, false, {}},
        {"escape with esc off, keys on",
         KeyDown(SaverKey::Escape),
         kKeysNoEsc,
         false,
         false,
         {false, true, false, false, false}},
        {"escape with everything off", KeyDown(SaverKey::Escape), kNothing, false, false, {}},
        {"F1 with link", KeyDown(SaverKey::F1), kAll, false, true, {false, true, false, true, false}},
        {"F1 without link", KeyDown(SaverKey::F1), kAll, false, false, {false, true, false, false, false}},
        {"F1 with keyboard off", KeyDown(SaverKey::F1), kEscOnly, false, true, {}},
        {"F2 sets wallpaper and stays",
         KeyDown(SaverKey::F2),
         kAll,
         false,
         false,
         {false, false, false, false, true}},
        {"F2 released ends", KeyUp(SaverKey::F2), kAll, false, false, {false, true, false, false, false}},
        {"F2 with keyboard off", KeyDown(SaverKey::F2), kEscOnly, false, false, {}},
        {"F2 held: a repeated release is no release", RepeatUp(SaverKey::F2), kAll, false, false, {true}},
        {"F2 held: a repeated press sets the wallpaper again",
         RepeatDown(SaverKey::F2),
         kAll,
         false,
         false,
         {false, false, false, false, true}},
        {"key held: the repeated release is ignored", RepeatUp(SaverKey::None), kAll, false, false, {true}},
        {"key held: the repeated press ends", RepeatDown(SaverKey::None), kAll, false, false, {false, true}},
        {"other message", Other(), kAll, false, false, {}},
        {"suspended key", KeyDown(SaverKey::Escape), kAll, true, false, {true, false, false, false, false}},
        {"suspended move", Move(100, 100), kNoMove, true, false, {true, false, false, false, false}},
        {"suspended F2", KeyDown(SaverKey::F2), kAll, true, false, {true, false, false, false, false}},
    };
    // kShow is passed as the show's start position for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(DeactivateScrSaver(c.message, c.settings, c.suspended, kShow, c.hasF1Link), c.expected)
            << c.name;
    }
}

TEST(DeactivateScrSaver, FarAwayCoordinatesDoNotOverflow) {
    // Both axis differences exceed the int32 range here, so a plain 32-bit subtraction would
    // overflow; the move must still count as far and finish.
    const InputMessage far{InputGroup::MouseMove, false, SaverKey::None, {INT32_MIN, INT32_MAX}};
    EXPECT_TRUE(DeactivateScrSaver(far, kAll, false, {INT32_MAX, INT32_MIN}, false).Finish);
}

} // namespace
} // namespace tessaviro
