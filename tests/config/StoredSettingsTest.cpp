// The settings' stored forms: the text of integers, booleans and effect sets as
// people write them by hand, and the file name a saver's title gives.

#include "config/StoredSettings.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tessaviro {
namespace {

// Names are joined in kSettingRows order, each followed by a space, which explains the trailing
// space in the expected text.
TEST(StoredSettings, TheFourteenValuesAreTheHeadersSettingsAndTheEffectSet) {
    std::string names;
    for (const SettingRow& row : kSettingRows) {
        names += std::string(row.name) + " ";
    }
    EXPECT_EQ(names, "Seconds Stretch DisplayOrder DesktopStart Loop Mute ShuffleMelody Effect EffectSpeed "
                     "PlayOneRandom ExitMouseMove ExitMouseButton ExitKeyboard ExitESC ");
}

// Each text is parsed both ways. The cases show that integers allow surrounding spaces and one
// sign, and that booleans take integers (0 is false) and true or false in any case.
TEST(StoredSettings, IntegersAndBooleansAsText) {
    struct Case {
        const char* text;
        std::optional<int32_t> integer;
        std::optional<bool> boolean;
    };
    // -2147483647 - 1 spells the 32-bit minimum, because 2147483648 on its own is not an int
    // literal.
    const Case cases[] = {
        {"5", 5, true},
        {" 7 ", 7, true},
        {"+12", 12, true},
        {"-3", -3, true},
        {"0", 0, false},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", std::nullopt, std::nullopt}, // beyond 32 bits
        {"true", std::nullopt, true},
        {"FALSE", std::nullopt, false},
        {"True", std::nullopt, true},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"5.5", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"5 6", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"yes", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ParseSettingInteger(c.text), c.integer);
        EXPECT_EQ(ParseSettingBoolean(c.text), c.boolean);
    }
}

// An effect set is a std::string in which each byte is one effect number, and the cases accept
// only 1 to 116.
TEST(StoredSettings, EffectListsAsText) {
    struct Case {
        const char* text;
        std::optional<std::string> set;
        const char* error; // part of the message when refused
    };
    // The cases show that order is kept ("5,1"), that blank text is an empty set, and that a
    // number too long to parse is refused as "not a list" rather than as a missing effect.
    const Case cases[] = {
        {"1,5,116", std::string{1, 5, 116}, ""},
        {"1, 5, 116", std::string{1, 5, 116}, ""},
        {" 1 ,5 , 116 ", std::string{1, 5, 116}, ""},
        {"", std::string{}, ""},
        {"  ", std::string{}, ""},
        {"42", std::string{42}, ""},
        {"5,1", std::string{5, 1}, ""},
        {"117", std::nullopt, "effect 117 does not exist"},
        {"0,5", std::nullopt, "effect 0 does not exist"},
        {"-1", std::nullopt, "effect -1 does not exist"},
        {"1,,5", std::nullopt, "not a list of effect numbers"},
        {"1,5,", std::nullopt, "not a list of effect numbers"},
        {",", std::nullopt, "not a list of effect numbers"},
        {"1 5", std::nullopt, "not a list of effect numbers"},
        {"one", std::nullopt, "not a list of effect numbers"},
        {"99999999999999999999", std::nullopt, "not a list of effect numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const Result<std::string> set = ParseEffectList(c.text);
        // ASSERT stops a refused case before *set is dereferenced, and shows the refusal's text.
        ASSERT_EQ(set.ok(), c.set.has_value()) << (set.ok() ? "" : set.error().Text());
        if (c.set) {
            EXPECT_EQ(*set, *c.set);
        } else {
            EXPECT_NE(set.error().Text().find(c.error), std::string::npos) << set.error().Text();
        }
    }
    // FormatEffectList joins with bare commas. The quotes seen in written files are not part of
    // its result.
    EXPECT_EQ(FormatEffectList(std::string{1, 5, 116}), "1,5,116");
    EXPECT_EQ(FormatEffectList(""), "");
    EXPECT_TRUE(CheckEffectSet(std::string{1, 116}).ok());
    EXPECT_FALSE(CheckEffectSet(std::string{1, 117}).ok());
    // A zero byte means effect 0, which CheckEffectSet refuses just as it refuses 117.
    EXPECT_FALSE(CheckEffectSet(std::string(1, '\0')).ok());
}

// Titles are Windows-1252 bytes, and the names are UTF-8 with the characters that the cases
// replace turned into underscores.
TEST(StoredSettings, ATitleGivesItsFileName) {
    struct Case {
        const char* what;
        std::string title; // as the package stores it (Windows-1252)
        std::string file;
    };
    // In the long cases, .conf counts toward the limit, giving 195 + 5 = 200 bytes.
    const Case cases[] = {
        {"plain", "My Holiday", "My Holiday.conf"},
        {"empty", "", "Untitled.conf"},
        {"separators", "Sun/Sea\\Sand", "Sun_Sea_Sand.conf"},
        {"control characters", "tab\there\nand\x7f", "tab_here_and_.conf"},
        {"an undefined code-page byte (a C1 control)", "a\x81z", "a_z.conf"},
        {"Windows-1252 letters become UTF-8", "Caf\xe9 \x80", "Caf\xc3\xa9 \xe2\x82\xac.conf"},
        {"dots stay in the directory", "..", "...conf"},
        {"long: cut to 200 bytes", std::string(300, 'a'), std::string(195, 'a') + ".conf"},
        // 250 two-byte letters: cut before a character that would not fit whole.
        {"long: cut at a character boundary", std::string(250, '\xe9'),
         [] {
             // 97 two-byte letters make 194 bytes, plus 5 for .conf gives 199. A 98th letter would
             // reach 201.
             std::string s;
             for (int i = 0; i < 97; ++i) {
                 s += "\xc3\xa9";
             }
             return s + ".conf";
         }()},
    };
    // Besides the exact match, every name must stay within kMaxSettingsFileNameBytes and contain
    // no slash.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = SettingsFileName(c.title);
        EXPECT_EQ(file, c.file);
        EXPECT_LE(file.size(), kMaxSettingsFileNameBytes);
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
}

} // namespace
} // namespace tessaviro
