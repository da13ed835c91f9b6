#pragma once

// The 14 settings as a table: one row per setting says its name in the store, its
// kind, the member of SaverSettings that holds it, where the author's default comes
// from, and the values it may take. Defaults (SaverSettings::FromPackage), the range
// clamp (SaverSettings::Sanitized), the stored form (QtSettingsStore) and the
// dialog's binding (config/ConfigPanel.h) all go through these rows.

#include "package/PackageFields.h"
#include "settings/SaverSettings.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaviro {

enum class SettingKind {
    Integer,   // a 32-bit number
    Boolean,   // true or false
    EffectSet, // the allowed transitions
};

// The values an integer setting may hold. A value outside them becomes `otherwise`
// when the row gives one, else the nearer end.
struct ValueRange {
    int32_t low = 0;
    int32_t high = 0;
    std::optional<int32_t> otherwise{};

    constexpr bool Holds(int32_t value) const { return value >= low && value <= high; }
    constexpr int32_t Apply(int32_t value) const {
        if (Holds(value)) {
            return value;
        }
        if (otherwise) {
            return *otherwise;
        }
        return value < low ? low : high;
    }
};

using SettingMember =
    std::variant<int32_t SaverSettings::*, bool SaverSettings::*, EffectSet SaverSettings::*>;

// Where a setting's default comes from: the header field of the same name, or (the
// effect set) the package's texts.
using SettingSource =
    std::variant<int32_t PackageHeader::*, bool PackageHeader::*, std::vector<uint8_t> ExtraData::*>;

struct SettingRow {
    std::string_view name;
    SettingKind kind;
    SettingMember member;
    SettingSource source;
    std::optional<ValueRange> range{}; // integers only
};

// The longest time per slide, in whole seconds: the slide timer counts milliseconds
// in 32 bits and holds anything longer at its longest (SlideInterval), so this bound
// (that longest, rounded up) changes no show.
inline constexpr int32_t kLongestSlideSeconds = std::numeric_limits<int32_t>::max() / 1000 + 1;

// The 14 values, in the order they are read and written.
inline constexpr SettingRow kSettingRows[] = {
    // 0 shows the next slide as soon as the last one is complete.
    {"Seconds", SettingKind::Integer, &SaverSettings::Seconds, &PackageHeader::Seconds,
     ValueRange{0, kLongestSlideSeconds}},
    // Any other value places a picture at random, as 3 does.
    {"Stretch", SettingKind::Integer, &SaverSettings::Stretch, &PackageHeader::Stretch, ValueRange{0, 3, 3}},
    // Any other value plays in sequence.
    {"DisplayOrder", SettingKind::Integer, &SaverSettings::DisplayOrder, &PackageHeader::DisplayOrder,
     ValueRange{0, 2, 0}},
    {"DesktopStart", SettingKind::Boolean, &SaverSettings::DesktopStart, &PackageHeader::DesktopStart},
    {"Loop", SettingKind::Boolean, &SaverSettings::Loop, &PackageHeader::Loop},
    {"Mute", SettingKind::Boolean, &SaverSettings::Mute, &PackageHeader::Mute},
    {"ShuffleMelody", SettingKind::Boolean, &SaverSettings::ShuffleMelody, &PackageHeader::ShuffleMelody},
    {"Effect", SettingKind::EffectSet, &SaverSettings::Effect, &ExtraData::Effect},
    {"EffectSpeed", SettingKind::Integer, &SaverSettings::EffectSpeed, &PackageHeader::EffectSpeed,
     ValueRange{1, 10}},
    {"PlayOneRandom", SettingKind::Boolean, &SaverSettings::PlayOneRandom, &PackageHeader::PlayOneRandom},
    {"ExitMouseMove", SettingKind::Boolean, &SaverSettings::ExitMouseMove, &PackageHeader::ExitMouseMove},
    {"ExitMouseButton", SettingKind::Boolean, &SaverSettings::ExitMouseButton,
     &PackageHeader::ExitMouseButton},
    {"ExitKeyboard", SettingKind::Boolean, &SaverSettings::ExitKeyboard, &PackageHeader::ExitKeyboard},
    {"ExitESC", SettingKind::Boolean, &SaverSettings::ExitESC, &PackageHeader::ExitESC},
};

inline constexpr size_t kSettingCount = std::size(kSettingRows);

namespace detail {

// The header field of the given name; found by value rather than by pointer: a
// sanitizer build cannot compare a row's address with null in a constant expression.
constexpr std::optional<HeaderField> HeaderFieldNamed(std::string_view name) {
    for (const HeaderField& field : HeaderFields()) {
        if (!field.IsReserved() && field.name == name) {
            return field;
        }
    }
    return std::nullopt;
}

// The row's default is the header field of its name and that field's own member.
template <class T>
constexpr bool DefaultsFromItsHeaderField(const SettingRow& row, FieldKind kind) {
    const std::optional<HeaderField> field = HeaderFieldNamed(row.name);
    return field && field->type.kind == kind && std::holds_alternative<T SaverSettings::*>(row.member) &&
           std::holds_alternative<T PackageHeader::*>(field->member) &&
           std::holds_alternative<T PackageHeader::*>(row.source) &&
           std::get<T PackageHeader::*>(field->member) == std::get<T PackageHeader::*>(row.source);
}

// Every value but the effect set overrides the header field of the same name: an
// integer a 32-bit field, a boolean a flag; only integers have a range, and it is
// not empty. The effect set is the texts' own. Names and members are each used once.
constexpr bool RowsMatchTheHeader() {
    for (size_t i = 0; i < kSettingCount; ++i) {
        const SettingRow& row = kSettingRows[i];
        for (size_t j = 0; j < i; ++j) {
            if (kSettingRows[j].name == row.name || kSettingRows[j].member == row.member) {
                return false;
            }
        }
        switch (row.kind) {
        case SettingKind::Integer:
            if (!DefaultsFromItsHeaderField<int32_t>(row, FieldKind::Int32) || !row.range ||
                row.range->low > row.range->high ||
                (row.range->otherwise && !row.range->Holds(*row.range->otherwise))) {
                return false;
            }
            break;
        case SettingKind::Boolean:
            if (!DefaultsFromItsHeaderField<bool>(row, FieldKind::Flag) || row.range) {
                return false;
            }
            break;
        case SettingKind::EffectSet:
            if (HeaderFieldNamed(row.name) ||
                !std::holds_alternative<EffectSet SaverSettings::*>(row.member) ||
                !std::holds_alternative<std::vector<uint8_t> ExtraData::*>(row.source) || row.range) {
                return false;
            }
            break;
        }
    }
    return kSettingCount == 14;
}

} // namespace detail

static_assert(detail::RowsMatchTheHeader());

} // namespace tessaviro
