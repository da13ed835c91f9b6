// The settings dialog's rules without a widget: the settings as the controls show
// them, the exit rule, the Website address and the preview's state machine.

#include "config/ConfigPanel.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tessaviro {
namespace {

TEST(ConfigPanel, SettingsShowAsTheControlsCanAndComeBackAsShown) {
    struct Case {
        const char* what;
        int32_t stretch, order, seconds, speed;
        int32_t sizeChoice, positionChoice, shownOrder, shownSeconds, shownSpeed;
        int32_t writtenStretch;
    };
    const Case cases[] = {
        {"fit", 0, 0, 5, 4, 0, 0, 0, 5, 4, 0},
        {"stretch, random order", 1, 1, 60, 10, 1, 0, 1, 60, 10, 1},
        {"kept size, centred, mixed", 2, 2, 1, 1, 2, 0, 2, 1, 1, 2},
        {"kept size, random place", 3, 2, 30, 7, 2, 1, 2, 30, 7, 3},
        // As the show plays them: any other Stretch at a random place, any other order
        // in sequence; Seconds 0 (next slide at once) shows as the spin edit's least.
        {"out of range", 9, 7, 0, 99, 2, 1, 0, 1, 10, 3},
        {"negative", -1, -1, -5, -5, 2, 1, 0, 1, 1, 3},
        {"beyond the spin edit", 0, 0, 600, 5, 0, 0, 0, 60, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaverSettings s;
        s.Stretch = c.stretch;
        s.DisplayOrder = c.order;
        s.Seconds = c.seconds;
        s.EffectSpeed = c.speed;
        s.Effect = EffectSet{116, 3, 3};
        const SaverSettings shown = ShownSettings(s.Sanitized());
        EXPECT_EQ(SizeChoice(shown.Stretch), c.sizeChoice);
        EXPECT_EQ(PositionChoice(shown.Stretch), c.positionChoice);
        EXPECT_EQ(StretchFromChoices(c.sizeChoice, c.positionChoice), c.writtenStretch);
        EXPECT_EQ(shown.Stretch, c.writtenStretch);
        EXPECT_EQ(shown.DisplayOrder, c.shownOrder);
        EXPECT_EQ(shown.Seconds, c.shownSeconds);
        EXPECT_EQ(shown.EffectSpeed, c.shownSpeed);
        EXPECT_EQ(shown.Effect, (EffectSet{3, 116})) << "the list's marks, each once, in order";
        EXPECT_EQ(ShownSettings(shown), shown) << "what the panel shows, it shows again";
    }
    // A position chosen while the size is kept stays with its group, not in Stretch,
    // when another size is chosen.
    EXPECT_EQ(StretchFromChoices(1, 1), 1);
    EXPECT_EQ(StretchFromChoices(0, 1), 0);
}

TEST(ConfigPanel, AtLeastOneExitConditionStaysChecked) {
    struct Case {
        const char* what;
        std::array<bool, 4> stored;
        std::array<bool, 4> shown;
    };
    const Case cases[] = {
        {"all four off: the keyboard comes back", {false, false, false, false}, {false, false, true, false}},
        {"Escape alone stays alone", {false, false, false, true}, {false, false, false, true}},
        {"the mouse alone stays alone", {true, false, false, false}, {true, false, false, false}},
        {"all on", {true, true, true, true}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaverSettings s;
        s.ExitMouseMove = c.stored[0];
        s.ExitMouseButton = c.stored[1];
        s.ExitKeyboard = c.stored[2];
        s.ExitESC = c.stored[3];
        const SaverSettings shown = ShownSettings(s);
        EXPECT_EQ((std::array<bool, 4>{shown.ExitMouseMove, shown.ExitMouseButton, shown.ExitKeyboard,
                                       shown.ExitESC}),
                  c.shown);
    }
    // Clearing the last checked box checks it again; clearing another one does not.
    std::array<bool, 4> exits{false, true, false, false};
    KeepOneExit(exits, ExitBox::MouseButton);
    EXPECT_EQ(exits, (std::array<bool, 4>{false, true, false, false}));
    exits = {false, false, false, false};
    KeepOneExit(exits, ExitBox::Escape);
    EXPECT_EQ(exits, (std::array<bool, 4>{false, false, false, true}));
}

TEST(ConfigPanel, TheWebsiteButtonPutsTheWebPrefixInFrontOfABareAddress) {
    struct Case {
        const char* stored;
        const char* opened;
    };
    const Case cases[] = {
        {"www.example.com", "http://www.example.com"},  {"example.com/saver", "http://example.com/saver"},
        {"http://example.com", "http://example.com"},   {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
        {"https://example.com", "https://example.com"}, {"mailto:me@example.com", "mailto:me@example.com"},
        {"http:/broken", "http://http:/broken"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebsiteAddress(c.stored), c.opened) << c.stored;
    }
}

TEST(ConfigPanel, ThePreviewRunsOnlyWhenAskedWithAnEntrySelectedAndNothingPlaying) {
    PreviewMachine m;
    // Ticks before any click, and clicks with nothing selected, start nothing.
    EXPECT_EQ(m.Tick(false, 4), std::nullopt);
    m.Click();
    EXPECT_EQ(m.Tick(false, std::nullopt), std::nullopt);
    EXPECT_EQ(m.CurrentState(), PreviewMachine::State::Requested);
    // The first preview reveals the clouds (the first picture), over the sunset.
    EXPECT_EQ(m.Tick(false, 4), (PreviewStart{5, false}));
    EXPECT_EQ(m.CurrentState(), PreviewMachine::State::Running);
    // A click while it plays: nothing new until the engine has ended.
    m.Click();
    EXPECT_EQ(m.Tick(true, 9), std::nullopt);
    EXPECT_EQ(m.CurrentState(), PreviewMachine::State::Requested);
    // Then the next one, with the other picture.
    EXPECT_EQ(m.Tick(false, 9), (PreviewStart{10, true}));
    EXPECT_EQ(m.Tick(false, 9), std::nullopt);
    EXPECT_EQ(m.CurrentState(), PreviewMachine::State::Idle);
    m.Click();
    EXPECT_EQ(m.Tick(false, 115), (PreviewStart{116, false}));
}

} // namespace
} // namespace tessaviro
