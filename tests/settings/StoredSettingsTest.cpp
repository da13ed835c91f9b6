// The settings' stored forms: the text of integers and booleans as people write them
// by hand, and the names a saver's title gives its settings.

#include "settings/StoredSettings.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tessaviro {
namespace {

TEST(StoredSettings, IntegersAndBooleansAsText) {
    struct Case {
        const char* text;
        std::optional<int32_t> integer;
        std::optional<bool> boolean;
    };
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

TEST(StoredSettings, ATitleGivesItsFileName) {
    struct Case {
        const char* what;
        std::string title; // as the package stores it (Windows-1252)
        std::string file;
    };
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
             std::string s;
             for (int i = 0; i < 97; ++i) {
                 s += "\xc3\xa9";
             }
             return s + ".conf";
         }()},
    };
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
