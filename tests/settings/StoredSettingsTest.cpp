// The settings' stored forms: the text of integers and booleans as people write them
// by hand, and the names a saver's title gives its settings.

#include "settings/StoredSettings.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

namespace tessaviro {
namespace {

// Each text goes to both parsers. The integer parser takes optional blanks around one sign and
// decimal digits within 32 bits. The boolean parser takes any such integer (zero false, others
// true) or true/false in any letter case. "2147483648" overflows, so it fails as an integer and,
// with no integer to go on, as a boolean too.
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

// A name is the package's single-byte text re-encoded as UTF-8, with separators, control
// characters and undefined code-page bytes each replaced by '_'. It is then cut so that it plus
// ".conf" stays within 200 bytes: 300 'a's keep 195. For 250 bytes of 0xE9, each becoming two
// UTF-8 bytes, 97 characters fill 194 bytes and a 98th would need 196, so the cut falls there.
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
    // Besides the exact name, every case must fit the byte limit and contain no '/', so the name
    // stays a single entry in the settings directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = SettingsFileName(c.title);
        EXPECT_EQ(file, c.file);
        EXPECT_LE(file.size(), kMaxSettingsFileNameBytes);
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
}

// A title whose plain name another title holds gets the name with a hash of the whole
// title added, within the same length.
TEST(StoredSettings, AHashKeepsTitlesThatMakeOneNameApart) {
    // The hash prints as eight hex digits; the hashed name is the plain name, '-', the hash and
    // ".conf", and an empty title's plain name is Untitled.
    EXPECT_EQ(TitleHash(""), "811c9dc5"); // FNV-1a, 32 bits
    EXPECT_EQ(TitleHash("a"), "e40c292c");
    EXPECT_EQ(HashedSettingsFileName("Holiday/2024"),
              std::string("Holiday_2024-").append(TitleHash("Holiday/2024")).append(".conf"));
    EXPECT_EQ(HashedSettingsName(""), "Untitled-811c9dc5");

    const std::string titles[] = {"Holiday/2024",
                                  "Holiday_2024",
                                  "Holiday\\2024",
                                  "Holiday\x01"
                                  "2024",
                                  std::string(300, 'a') + "1",
                                  std::string(300, 'a') + "2",
                                  std::string(250, '\xe9') + "x",
                                  std::string(250, '\xe9') + "y"};
    std::set<std::string> names;
    for (const std::string& title : titles) {
        const std::string file = HashedSettingsFileName(title);
        EXPECT_LE(file.size(), kMaxSettingsFileNameBytes) << file;
        // The suffix of '-', eight hex digits and ".conf" is 14 bytes, which is why the plain part
        // below is the file name without its last 14.
        EXPECT_TRUE(file.ends_with(std::string("-").append(TitleHash(title)).append(".conf"))) << file;
        // The plain name's start, cut at a character boundary.
        const std::string start = file.substr(0, file.size() - 14);
        EXPECT_TRUE(SettingsName(title).starts_with(start)) << file;
        // 0xC3 is the lead byte of each two-byte letter here, so a start ending in it would hold
        // half a character.
        EXPECT_NE(static_cast<unsigned char>(start.back()), 0xC3) << "no half character";
        names.insert(file);
    }
    // Equal sizes mean every title, including those whose plain names coincide, got a distinct
    // hashed name.
    EXPECT_EQ(names.size(), std::size(titles));
}

// ChooseSettingsPlace answers 0 for the plain name, 1 for the hashed one and nullopt when both
// belong to other titles. Per the table, a hashed file the title already owns wins. Otherwise the
// plain name serves when it is free, the title's own or unowned. A plain name held by another
// title sends it to the hashed name.
TEST(StoredSettings, ATitleKeepsItsOwnPlaceAndTakesNoOtherTitles) {
    using O = SettingsOwner;
    struct Case {
        const char* what;
        SettingsOwner plain, hashed;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"nothing stored yet: the plain name", O::Nobody, O::Nobody, 0},
        {"its own file", O::Us, O::Nobody, 0},
        {"a file from before titles were kept", O::Unknown, O::Nobody, 0},
        {"another title's: the hashed name", O::Another, O::Nobody, 1},
        {"another title's, and its own beside it", O::Another, O::Us, 1},
        {"its own beside a file freed since", O::Nobody, O::Us, 1},
        {"its own beside an old file", O::Unknown, O::Us, 1},
        {"both taken", O::Another, O::Another, std::nullopt},
        {"another title's and an old file", O::Another, O::Unknown, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseSettingsPlace(c.plain, c.hashed), c.chosen) << c.what;
    }
}

} // namespace
} // namespace tessaviro
