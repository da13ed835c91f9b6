// The settings table at work: the names the store uses, the author's defaults from
// the package, and each integer's range.

#include "settings/SaverSettings.h"

#include "settings/SettingsTable.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaviro {
namespace {

TEST(SettingsTable, TheFourteenValuesAreTheHeadersSettingsAndTheEffectSet) {
    std::string names;
    for (const SettingRow& row : kSettingRows) {
        names += std::string(row.name) + " ";
    }
    EXPECT_EQ(names, "Seconds Stretch DisplayOrder DesktopStart Loop Mute ShuffleMelody Effect EffectSpeed "
                     "PlayOneRandom ExitMouseMove ExitMouseButton ExitKeyboard ExitESC ");
}

// Every setting takes the header field of its name (the effect set the texts' bytes),
// told apart by values no other field holds.
TEST(SettingsTable, TheDefaultsComeFromTheFieldsOfTheSameName) {
    PackageHeader h;
    h.Seconds = 17;
    h.Stretch = 2;
    h.DisplayOrder = 1;
    h.EffectSpeed = 8;
    h.DesktopStart = true;
    h.Loop = false;
    h.Mute = true;
    h.ShuffleMelody = true;
    h.PlayOneRandom = true;
    h.ExitMouseMove = false;
    h.ExitMouseButton = true;
    h.ExitKeyboard = false;
    h.ExitESC = true;
    // Fields of other names that must not leak in.
    h.SlideCount = 3;
    h.IntroItem = true;
    ExtraData extra;
    extra.Effect = {7, 7, 200, 1};

    SaverSettings expected;
    expected.Seconds = 17;
    expected.Stretch = 2;
    expected.DisplayOrder = 1;
    expected.EffectSpeed = 8;
    expected.DesktopStart = true;
    expected.Loop = false;
    expected.Mute = true;
    expected.ShuffleMelody = true;
    expected.PlayOneRandom = true;
    expected.ExitMouseMove = false;
    expected.ExitMouseButton = true;
    expected.ExitKeyboard = false;
    expected.ExitESC = true;
    // The package's bytes as they are: order, repeats, and a number the engine
    // replaces by a random effect.
    expected.Effect = EffectSet{7, 7, 200, 1};
    EXPECT_EQ(SaverSettings::FromPackage(h, extra), expected);

    // The flags' opposites, so that no boolean merely kept its default.
    h.DesktopStart = false;
    h.Loop = true;
    h.Mute = false;
    h.ExitMouseMove = true;
    h.ExitKeyboard = true;
    const SaverSettings flipped = SaverSettings::FromPackage(h, extra);
    EXPECT_FALSE(flipped.DesktopStart);
    EXPECT_TRUE(flipped.Loop);
    EXPECT_FALSE(flipped.Mute);
    EXPECT_TRUE(flipped.ExitMouseMove);
    EXPECT_TRUE(flipped.ExitKeyboard);
}

// A value outside its row's range becomes the one that plays the same: the slide timer
// takes no time below 0 and none beyond its 32 bits of milliseconds, the speed table
// has ten rows, any other Stretch places at random, any other order is sequential.
TEST(SettingsTable, EachIntegerKeepsToItsRange) {
    struct Case {
        const char* what;
        int32_t SaverSettings::*member;
        int32_t stored;
        int32_t sanitized;
    };
    const Case cases[] = {
        {"Seconds 5", &SaverSettings::Seconds, 5, 5},
        {"Seconds 0: the next slide at once", &SaverSettings::Seconds, 0, 0},
        {"Seconds below 0", &SaverSettings::Seconds, -5, 0},
        {"Seconds at the timer's end", &SaverSettings::Seconds, 2147484, 2147484},
        {"Seconds beyond it", &SaverSettings::Seconds, 2147483647, 2147484},
        {"Stretch 3", &SaverSettings::Stretch, 3, 3},
        {"Stretch 8: random position", &SaverSettings::Stretch, 8, 3},
        {"Stretch -1: random position", &SaverSettings::Stretch, -1, 3},
        {"DisplayOrder 2", &SaverSettings::DisplayOrder, 2, 2},
        {"DisplayOrder 7: sequential", &SaverSettings::DisplayOrder, 7, 0},
        {"DisplayOrder -1: sequential", &SaverSettings::DisplayOrder, -1, 0},
        {"EffectSpeed 1", &SaverSettings::EffectSpeed, 1, 1},
        {"EffectSpeed 0", &SaverSettings::EffectSpeed, 0, 1},
        {"EffectSpeed 99", &SaverSettings::EffectSpeed, 99, 10},
        {"EffectSpeed -5", &SaverSettings::EffectSpeed, -5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaverSettings s;
        s.*c.member = c.stored;
        s.Effect = EffectSet{200, 3};
        SaverSettings expected = s;
        expected.*c.member = c.sanitized;
        EXPECT_EQ(s.Sanitized(), expected) << "only that value changes";
        EXPECT_EQ(s.Sanitized().Sanitized(), s.Sanitized());

        // The package's defaults keep to the same ranges.
        PackageHeader h;
        h.Seconds = s.Seconds;
        h.Stretch = s.Stretch;
        h.DisplayOrder = s.DisplayOrder;
        h.EffectSpeed = s.EffectSpeed;
        const SaverSettings fromPackage = SaverSettings::FromPackage(h, {});
        EXPECT_EQ(fromPackage.*c.member, c.sanitized);
    }
    EXPECT_EQ(SaverSettings{}.Sanitized(), SaverSettings{}) << "the built-in values are sane";
}

} // namespace
} // namespace tessaviro
