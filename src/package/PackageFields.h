#pragma once

#include "package/PackageFormat.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tessaviro {

// The fixed-layout records as tables: one row per field in stored order, reserved
// bytes included, so a record's rows cover it from its first byte to its last. The
// rows are the one place that says where a field lives and how it is stored: decoding
// and encoding (PackageFormat.cpp), the JSON of `tessaviro-pkg inspect`, the build
// manifest and the settings all go through them. A row's name is its member's name,
// which is also the name the JSON, the manifest and the settings use.

enum class FieldKind : uint8_t {
    Int32,      // 4 bytes, little-endian, signed
    Colour,     // 4 bytes, little-endian, 0x00BBGGRR
    Flag,       // 1 byte: 0 false, anything else true
    Byte,       // 1 byte, unsigned
    PaddedText, // zero-padded: read up to the first zero byte, or whole when it has none
    ShortText,  // one length byte, then the text; the rest of the field is not interpreted
    Reserved,   // not interpreted: kept as stored so that a round trip loses nothing
};

struct StoredType {
    FieldKind kind;
    int32_t width; // bytes the field takes in the record
};

inline constexpr StoredType kInt32{FieldKind::Int32, 4};
inline constexpr StoredType kColour{FieldKind::Colour, 4};
inline constexpr StoredType kFlag{FieldKind::Flag, 1};
inline constexpr StoredType kByte{FieldKind::Byte, 1};
constexpr StoredType PaddedText(int32_t width) {
    return {FieldKind::PaddedText, width};
}
constexpr StoredType ShortText(int32_t width) {
    return {FieldKind::ShortText, width};
}
constexpr StoredType Reserved(int32_t width) {
    return {FieldKind::Reserved, width};
}

// The member a row reads and writes. Reserved bytes are held as an unsigned number of
// the field's width (stored little-endian) or as a byte array of that width. Each
// record lists exactly the member types it has: a row can point at nothing else, and
// code for a type the record lacks would be dead code that the compiler's bounds
// analysis rightly distrusts.
template <class Record, class... Types>
using MemberOf = std::variant<Types Record::*...>;

template <class Record>
struct FieldMemberOf;
template <>
struct FieldMemberOf<PackageHeader> {
    using type =
        MemberOf<PackageHeader, int32_t, uint32_t, bool, uint8_t, std::string, std::array<uint8_t, 51>>;
};
template <>
struct FieldMemberOf<ItemRecord> {
    using type = MemberOf<ItemRecord, int32_t, uint32_t, std::string, std::array<uint8_t, 3>>;
};
template <>
struct FieldMemberOf<MaskRecord> {
    using type = MemberOf<MaskRecord, int32_t, uint8_t, std::array<uint8_t, 3>>;
};

template <class Record>
using FieldMember = typename FieldMemberOf<Record>::type;

template <class Record>
struct RecordField {
    std::string_view name;
    int32_t offset;
    StoredType type;
    FieldMember<Record> member;

    constexpr int32_t End() const { return offset + type.width; }
    constexpr bool IsReserved() const { return type.kind == FieldKind::Reserved; }
    constexpr bool IsText() const {
        return type.kind == FieldKind::PaddedText || type.kind == FieldKind::ShortText;
    }
    constexpr bool IsNumber() const { return !IsReserved() && !IsText(); }
};

using HeaderField = RecordField<PackageHeader>;
using ItemField = RecordField<ItemRecord>;
using MaskField = RecordField<MaskRecord>;

inline constexpr HeaderField kHeaderFields[] = {
    {"DataSize", 0, kInt32, &PackageHeader::DataSize},
    {"Reserved4", 4, Reserved(4), &PackageHeader::Reserved4},
    {"SlideCount", 8, kInt32, &PackageHeader::SlideCount},
    {"MelodyCount", 12, kInt32, &PackageHeader::MelodyCount},
    {"MaskCount", 16, kInt32, &PackageHeader::MaskCount},
    {"Seconds", 20, kInt32, &PackageHeader::Seconds},
    {"DisplayOrder", 24, kInt32, &PackageHeader::DisplayOrder},
    {"SlideTableSize", 28, kInt32, &PackageHeader::SlideTableSize},
    {"BackgroundStoredSize", 32, kInt32, &PackageHeader::BackgroundStoredSize},
    {"BackgroundSize", 36, kInt32, &PackageHeader::BackgroundSize},
    {"MaskTableSize", 40, kInt32, &PackageHeader::MaskTableSize},
    {"PreviewImageSize", 44, kInt32, &PackageHeader::PreviewImageSize},
    {"MelodySectionSize", 48, kInt32, &PackageHeader::MelodySectionSize},
    {"Reserved52", 52, Reserved(4), &PackageHeader::Reserved52},
    {"BannerImageSize", 56, kInt32, &PackageHeader::BannerImageSize},
    {"FlashPlayerSize", 60, kInt32, &PackageHeader::FlashPlayerSize},
    {"StartColor", 64, kColour, &PackageHeader::StartColor},
    {"EndColor", 68, kColour, &PackageHeader::EndColor},
    {"BackgroundStyle", 72, kInt32, &PackageHeader::BackgroundStyle},
    {"BackgroundPictureMode", 76, kInt32, &PackageHeader::BackgroundPictureMode},
    {"RandomColors", 80, kFlag, &PackageHeader::RandomColors},
    {"RandomStyle", 81, kFlag, &PackageHeader::RandomStyle},
    {"NewBackgroundPerSlide", 82, kFlag, &PackageHeader::NewBackgroundPerSlide},
    {"Reserved83", 83, Reserved(1), &PackageHeader::Reserved83},
    {"Stretch", 84, kInt32, &PackageHeader::Stretch},
    {"Loop", 88, kFlag, &PackageHeader::Loop},
    {"Mute", 89, kFlag, &PackageHeader::Mute},
    {"ShuffleMelody", 90, kFlag, &PackageHeader::ShuffleMelody},
    {"DesktopStart", 91, kFlag, &PackageHeader::DesktopStart},
    {"IntroItem", 92, kFlag, &PackageHeader::IntroItem},
    {"PlayOneRandom", 93, kFlag, &PackageHeader::PlayOneRandom},
    {"ExitMouseMove", 94, kFlag, &PackageHeader::ExitMouseMove},
    {"ExitMouseButton", 95, kFlag, &PackageHeader::ExitMouseButton},
    {"ExitKeyboard", 96, kFlag, &PackageHeader::ExitKeyboard},
    {"ExitESC", 97, kFlag, &PackageHeader::ExitESC},
    {"HideGeneralTab", 98, kFlag, &PackageHeader::HideGeneralTab},
    {"HidePositionTab", 99, kFlag, &PackageHeader::HidePositionTab},
    {"HideEffectsTab", 100, kFlag, &PackageHeader::HideEffectsTab},
    {"HideSoundTab", 101, kFlag, &PackageHeader::HideSoundTab},
    {"HideBehaviorTab", 102, kFlag, &PackageHeader::HideBehaviorTab},
    {"Reserved103", 103, Reserved(1), &PackageHeader::Reserved103},
    {"EffectSpeed", 104, kInt32, &PackageHeader::EffectSpeed},
    {"BackgroundExt", 108, PaddedText(kExtSize), &PackageHeader::BackgroundExt},
    {"Reserved113", 113, Reserved(51), &PackageHeader::Reserved113},
};

// Slides and melodies.
inline constexpr ItemField kItemFields[] = {
    {"Start", 0, kInt32, &ItemRecord::Start},
    {"Size", 4, kInt32, &ItemRecord::Size},
    {"StoredSize", 8, kInt32, &ItemRecord::StoredSize},
    {"Ext", 12, PaddedText(kExtSize), &ItemRecord::Ext},
    {"Reserved17", 17, Reserved(3), &ItemRecord::Reserved17},
    {"CaptionPosition", 20, kInt32, &ItemRecord::CaptionPosition},
    {"CaptionColor", 24, kColour, &ItemRecord::CaptionColor},
    {"CaptionMargin", 28, kInt32, &ItemRecord::CaptionMargin},
    {"CaptionBackColor", 32, kColour, &ItemRecord::CaptionBackColor},
    {"CaptionFontName", 36, ShortText(kShortTextSize), &ItemRecord::CaptionFontName},
    {"CaptionFontStyle", 288, kInt32, &ItemRecord::CaptionFontStyle},
    {"CaptionFontSize", 292, kInt32, &ItemRecord::CaptionFontSize},
    {"Caption", 296, ShortText(kShortTextSize), &ItemRecord::Caption},
    {"CaptionTransparent", 548, kInt32, &ItemRecord::CaptionTransparent},
    {"CaptionMultiLine", 552, kInt32, &ItemRecord::CaptionMultiLine},
    {"CaptionShadow", 556, kInt32, &ItemRecord::CaptionShadow},
    {"ItemSeconds", 560, kInt32, &ItemRecord::ItemSeconds},
    {"SizingMode", 564, kInt32, &ItemRecord::SizingMode},
    {"MaskIndex", 568, kInt32, &ItemRecord::MaskIndex},
};

// A melody is only a file: of its record, only where the file is and its type count.
inline constexpr size_t kMelodyFieldCount = 4;

inline constexpr MaskField kMaskFields[] = {
    {"Start", 0, kInt32, &MaskRecord::Start},
    {"Size", 4, kInt32, &MaskRecord::Size},
    {"StoredSize", 8, kInt32, &MaskRecord::StoredSize},
    {"MaskType", 12, kByte, &MaskRecord::MaskType},
    {"Reserved13", 13, Reserved(3), &MaskRecord::Reserved13},
};

constexpr std::span<const HeaderField> HeaderFields() {
    return kHeaderFields;
}
constexpr std::span<const ItemField> ItemFields() {
    return kItemFields;
}
constexpr std::span<const ItemField> MelodyFields() {
    return ItemFields().first(kMelodyFieldCount);
}
constexpr std::span<const MaskField> MaskFields() {
    return kMaskFields;
}

// The named field `name` (exact spelling), or nullptr. Reserved rows are never found:
// they are no setting, no JSON key and no manifest field.
template <class Record>
constexpr const RecordField<Record>* FindField(std::span<const RecordField<Record>> rows,
                                               std::string_view name) {
    for (const RecordField<Record>& row : rows) {
        if (!row.IsReserved() && row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

constexpr const HeaderField* FindHeaderField(std::string_view name) {
    return FindField(HeaderFields(), name);
}
constexpr const ItemField* FindItemField(std::string_view name) {
    return FindField(ItemFields(), name);
}
constexpr const MaskField* FindMaskField(std::string_view name) {
    return FindField(MaskFields(), name);
}

// The values a number field holds. A flag is a stored byte, so it takes 0 to 255 and
// any value but 0 is true.
struct NumberRange {
    int64_t low;
    int64_t high;
};

template <class Record>
constexpr std::optional<NumberRange> FieldRange(const RecordField<Record>& row) {
    switch (row.type.kind) {
    case FieldKind::Int32:
        return NumberRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case FieldKind::Colour:
        return NumberRange{0, std::numeric_limits<uint32_t>::max()};
    case FieldKind::Flag:
    case FieldKind::Byte:
        return NumberRange{0, 255};
    default:
        return std::nullopt;
    }
}

// A number field (int, colour, flag, byte) as a number: a flag reads 0 or 1. Nothing
// for a text or reserved field.
template <class Record>
constexpr std::optional<int64_t> ReadNumber(const Record& record, const RecordField<Record>& row) {
    if (!row.IsNumber()) {
        return std::nullopt;
    }
    return std::visit(
        [&](auto member) -> std::optional<int64_t> {
            using T = std::remove_cvref_t<decltype(record.*member)>;
            if constexpr (std::is_integral_v<T>) {
                return static_cast<int64_t>(record.*member);
            } else {
                return std::nullopt;
            }
        },
        row.member);
}

// Sets a number field; false, leaving the record as it was, when the row is no number
// field or `value` is outside its FieldRange.
template <class Record>
constexpr bool WriteNumber(Record& record, const RecordField<Record>& row, int64_t value) {
    const std::optional<NumberRange> range = FieldRange(row);
    if (!range || value < range->low || value > range->high) {
        return false;
    }
    return std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                record.*member = value != 0;
                return true;
            } else if constexpr (std::is_integral_v<T>) {
                record.*member = static_cast<T>(value);
                return true;
            } else {
                return false;
            }
        },
        row.member);
}

// A text field's raw bytes (Windows-1252); nullptr for any other field.
template <class Record>
constexpr const std::string* ReadText(const Record& record, const RecordField<Record>& row) {
    return std::visit(
        [&](auto member) -> const std::string* {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*member)>, std::string>) {
                return row.IsText() ? &(record.*member) : nullptr;
            } else {
                return nullptr;
            }
        },
        row.member);
}

// Sets a text field as given; false for any other field. Whether it fits the field is
// the writer's to check: encoding keeps only what fits.
template <class Record>
constexpr bool WriteText(Record& record, const RecordField<Record>& row, std::string text) {
    return std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*member)>, std::string>) {
                if (row.IsText()) {
                    record.*member = std::move(text);
                    return true;
                }
            }
            return false;
        },
        row.member);
}

// Checked while compiling: the rows of a record follow each other without a gap or an
// overlap and end at the record's size, names are unique, and each member can hold
// what its stored type stores.
namespace detail {

template <class Record>
constexpr bool MemberHoldsType(const RecordField<Record>& row) {
    return std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(std::declval<Record&>().*member)>;
            const int32_t width = row.type.width;
            switch (row.type.kind) {
            case FieldKind::Int32:
                return std::is_same_v<T, int32_t>;
            case FieldKind::Colour:
                return std::is_same_v<T, uint32_t>;
            case FieldKind::Flag:
                return std::is_same_v<T, bool>;
            case FieldKind::Byte:
                return std::is_same_v<T, uint8_t>;
            case FieldKind::PaddedText:
                return std::is_same_v<T, std::string> && width > 0;
            case FieldKind::ShortText:
                return std::is_same_v<T, std::string> && width > 1 && width <= 256;
            case FieldKind::Reserved:
                if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                    return false;
                } else {
                    return sizeof(T) == size_t(width) && (std::is_unsigned_v<T> || !std::is_integral_v<T>);
                }
            }
            return false;
        },
        row.member);
}

template <class Record>
constexpr bool RowsCoverRecord(std::span<const RecordField<Record>> rows, int32_t recordSize) {
    int32_t at = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].offset != at || rows[i].type.width <= 0 || !MemberHoldsType(rows[i])) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (rows[j].name == rows[i].name) {
                return false;
            }
        }
        at = rows[i].End();
    }
    return at == recordSize;
}

} // namespace detail

static_assert(detail::RowsCoverRecord(HeaderFields(), kHeaderSize));
static_assert(detail::RowsCoverRecord(ItemFields(), kItemRecordSize));
static_assert(detail::RowsCoverRecord(MaskFields(), kMaskRecordSize));
static_assert(kItemFields[kMelodyFieldCount - 1].name == "Ext", "melodies keep Start, Size, StoredSize, Ext");

} // namespace tessaviro
