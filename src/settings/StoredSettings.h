#pragma once

// The settings as a store keeps them: the text forms of the values, the key that says
// whose settings a file holds, and the names a saver's settings are kept under. Plain
// C++: the store over QSettings (QtSettingsStore.h) and the tests use it alike.

#include "settings/SettingsTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaviro {

// A whole decimal number written as text, with an optional sign, within 64 bits;
// blanks around it do not count. Nothing for anything else.
std::optional<int64_t> ParseWholeNumber(std::string_view text);

// An integer value written as text: a whole number within 32 bits.
std::optional<int32_t> ParseSettingInteger(std::string_view text);

// A boolean value written as text: true or false in any letter case, or an integer
// (not 0 is true, as a stored number always was). Nothing for anything else.
std::optional<bool> ParseSettingBoolean(std::string_view text);

// The key beside the 14 values that holds the whole title (in UTF-8) of the saver
// whose settings they are, so that two titles never share one place.
inline constexpr std::string_view kTitleKey = "Title";

namespace detail {
constexpr bool NoRowIsNamed(std::string_view name) {
    for (const SettingRow& row : kSettingRows) {
        if (row.name == name) {
            return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::NoRowIsNamed(kTitleKey));

// What a saver without a title goes by: the name of its settings and its dialog's
// caption.
inline constexpr std::string_view kUntitled = "Untitled";

// File names of settings stay within this many bytes (of UTF-8).
inline constexpr size_t kMaxSettingsFileNameBytes = 200;

// The name a saver's settings are kept under, from its title as the package stores it
// (Windows-1252): the title in UTF-8 with '/', '\' and control characters replaced by
// '_', kUntitled for an empty title, cut at a character boundary so that the settings
// file's name (this plus ".conf") stays within kMaxSettingsFileNameBytes.
std::string SettingsName(std::string_view titleCp1252);

// The settings file's name: SettingsName + ".conf".
std::string SettingsFileName(std::string_view titleCp1252);

// Eight hexadecimal digits (lower case) of the 32-bit FNV-1a hash of the title's
// bytes as the package stores them.
std::string TitleHash(std::string_view titleCp1252);

// The name for a title whose SettingsName another title holds: that name, cut shorter
// where it must be, then '-' and the TitleHash ("Holiday_2024-1a2b3c4d"); the file
// (this plus ".conf") stays within kMaxSettingsFileNameBytes.
std::string HashedSettingsName(std::string_view titleCp1252);
std::string HashedSettingsFileName(std::string_view titleCp1252);

// Whose settings a place holds, as its title key says.
enum class SettingsOwner {
    Nobody,  // no settings are kept there
    Unknown, // settings without a title key (kept before titles were recorded), or none
             // that can be read to tell
    Us,      // the title's own
    Another, // another title's
};

// The place a title's settings are kept in, of its two: 0 the plain name
// (SettingsName), 1 the hashed one. Its own place wherever that is; else the plain
// name unless another title holds it (a place without a title key belongs to whoever
// opens it first, and the next write records the title); else the hashed name unless
// another title holds that too; nothing when both are taken.
std::optional<size_t> ChooseSettingsPlace(SettingsOwner plain, SettingsOwner hashed);

} // namespace tessaviro
