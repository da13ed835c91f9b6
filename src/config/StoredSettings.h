#pragma once

// The settings as a store keeps them: the names of the 14 values, their kinds, their
// text forms, and the file a saver's settings live in. Plain C++: the store over
// QSettings (QtSettingsStore.h) and the tests use it alike.

#include "base/Result.h"
#include "config/SaverSettings.h"
#include "package/PackageFields.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaviro {

enum class SettingKind {
    Integer,   // a 32-bit number
    Boolean,   // true or false
    EffectSet, // the allowed transitions
};

// One stored value: its name in the store, its kind, and the member of SaverSettings
// that holds it.
struct SettingRow {
    std::string_view name;
    SettingKind kind;
    std::variant<int32_t SaverSettings::*, bool SaverSettings::*, std::string SaverSettings::*> member;
};

// The 14 values, in the order they are read and written.
inline constexpr SettingRow kSettingRows[] = {
    {"Seconds", SettingKind::Integer, &SaverSettings::Seconds},
    {"Stretch", SettingKind::Integer, &SaverSettings::Stretch},
    {"DisplayOrder", SettingKind::Integer, &SaverSettings::DisplayOrder},
    {"DesktopStart", SettingKind::Boolean, &SaverSettings::DesktopStart},
    {"Loop", SettingKind::Boolean, &SaverSettings::Loop},
    {"Mute", SettingKind::Boolean, &SaverSettings::Mute},
    {"ShuffleMelody", SettingKind::Boolean, &SaverSettings::ShuffleMelody},
    {"Effect", SettingKind::EffectSet, &SaverSettings::Effect},
    {"EffectSpeed", SettingKind::Integer, &SaverSettings::EffectSpeed},
    {"PlayOneRandom", SettingKind::Boolean, &SaverSettings::PlayOneRandom},
    {"ExitMouseMove", SettingKind::Boolean, &SaverSettings::ExitMouseMove},
    {"ExitMouseButton", SettingKind::Boolean, &SaverSettings::ExitMouseButton},
    {"ExitKeyboard", SettingKind::Boolean, &SaverSettings::ExitKeyboard},
    {"ExitESC", SettingKind::Boolean, &SaverSettings::ExitESC},
};

namespace detail {

// The kind of the named header field, found by value rather than by pointer: a
// sanitizer build cannot compare a row's address with null in a constant expression.
constexpr std::optional<FieldKind> HeaderFieldKind(std::string_view name) {
    for (const HeaderField& field : HeaderFields()) {
        if (!field.IsReserved() && field.name == name) {
            return field.type.kind;
        }
    }
    return std::nullopt;
}

// Every value but the effect set overrides the header field of the same name: an
// integer value a 32-bit field, a boolean a flag. The effect set is the texts' own.
constexpr bool RowsMatchTheHeader() {
    for (const SettingRow& row : kSettingRows) {
        const std::optional<FieldKind> kind = HeaderFieldKind(row.name);
        switch (row.kind) {
        case SettingKind::Integer:
            if (kind != FieldKind::Int32 || !std::holds_alternative<int32_t SaverSettings::*>(row.member)) {
                return false;
            }
            break;
        case SettingKind::Boolean:
            if (kind != FieldKind::Flag || !std::holds_alternative<bool SaverSettings::*>(row.member)) {
                return false;
            }
            break;
        case SettingKind::EffectSet:
            if (kind.has_value() || !std::holds_alternative<std::string SaverSettings::*>(row.member)) {
                return false;
            }
            break;
        }
    }
    return std::size(kSettingRows) == 14;
}

} // namespace detail

static_assert(detail::RowsMatchTheHeader());

// The first and last effect number a set may hold.
inline constexpr int32_t kFirstEffect = 1;
inline constexpr int32_t kLastEffect = 116;

// An integer value written as text: decimal, with an optional sign, within 32 bits;
// blanks around it do not count. Nothing for anything else.
std::optional<int32_t> ParseSettingInteger(std::string_view text);

// A boolean value written as text: true or false in any letter case, or an integer
// (not 0 is true, as a stored number always was). Nothing for anything else.
std::optional<bool> ParseSettingBoolean(std::string_view text);

// The effect set written as text: effect numbers separated by commas, blanks around
// each allowed ("1,5,116", "1, 5, 116"); empty text is the empty set. The set keeps
// the numbers in the written order. Fails, saying why, for a number outside 1..116 or
// a list that is not one (an empty item, a word).
Result<std::string> ParseEffectList(std::string_view text);

// The effect set as text, in its own order: "1,5,116"; "" for the empty set.
std::string FormatEffectList(std::string_view effectSet);

// Checks a set held as bytes (a store that keeps the bytes themselves).
Status CheckEffectSet(std::string_view effectSet);

// File names of settings stay within this many bytes (of UTF-8).
inline constexpr size_t kMaxSettingsFileNameBytes = 200;

// The name a saver's settings are kept under, from its title as the package stores it
// (Windows-1252): the title in UTF-8 with '/', '\' and control characters replaced by
// '_', "Untitled" for an empty title, cut at a character boundary so that the settings
// file's name (this plus ".conf") stays within kMaxSettingsFileNameBytes.
std::string SettingsName(std::string_view titleCp1252);

// The settings file's name: SettingsName + ".conf".
std::string SettingsFileName(std::string_view titleCp1252);

} // namespace tessaviro
