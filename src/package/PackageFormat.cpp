/*
 * Turns the fixed-size package records (header, item and mask records) into structs and back,
 * using the row tables of PackageFields.h for each field's offset, width and kind. DecodeRecord
 * and EncodeRecord walk those rows and, through std::visit on the row's member pointer, hand each
 * field's byte span to DecodeValue or EncodeValue, which choose the conversion by the member's C++
 * type. Integers are little-endian, texts are either length-prefixed or zero-terminated, and byte
 * arrays are copied as they are. The file also maps the sixteen stored texts to ExtraData,
 * computes absolute section positions from the header and names mask file extensions.
 */
#include "package/PackageFormat.h"

#include "package/PackageFields.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace tessaviro {
namespace {

// One field's bytes to its member and back. The rows (PackageFields.h) say where each
// field is; the member's type says how it is held. Every field lies inside its record
// (checked while compiling), and a record arrives as a span of exactly its size.

template <class T>
void DecodeValue(FieldKind kind, std::span<const uint8_t> field, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        // Any nonzero byte reads as true; only the field's first byte is looked at.
        value = field[0] != 0;
    } else if constexpr (std::is_integral_v<T>) {
        // The field's bytes are assembled least significant first: bytes 10 27 00 00 give 0x2710 =
        // 10000, and a one-byte field gives just its value.
        uint32_t n = 0;
        for (size_t i = 0; i < field.size(); ++i) {
            n |= uint32_t{field[i]} << (8 * i);
        }
        value = static_cast<T>(n);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (kind == FieldKind::ShortText) {
            // A length beyond the field's room is clamped to the field, so a damaged
            // record never reads into its neighbour.
            const size_t n = std::min<size_t>(field[0], field.size() - 1);
            const auto text = field.subspan(1, n);
            value.assign(text.begin(), text.end());
        } else {
            // Plain text fields end at the first zero byte or, when none is present, at the
            // field's end, so a fully used five-byte extension needs no terminator.
            value.assign(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
        }
    } else {
        // Fixed byte arrays (the reserved gaps) are copied byte for byte, as many as the member
        // holds.
        std::copy_n(field.begin(), value.size(), value.begin());
    }
}

template <class T>
void EncodeValue(FieldKind kind, const T& value, std::span<uint8_t> field) {
    if constexpr (std::is_same_v<T, bool>) {
        field[0] = value ? 1 : 0;
    } else if constexpr (std::is_integral_v<T>) {
        // Signed values are cast to 32 bits and written low byte first, so -1 becomes FF FF FF FF.
        const auto n = static_cast<uint32_t>(value);
        for (size_t i = 0; i < field.size(); ++i) {
            field[i] = uint8_t(n >> (8 * i));
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Only what fits is kept; the writer refuses longer texts before this.
        if (kind == FieldKind::ShortText) {
            // The first byte holds the stored length: a 300-character text in a 252-byte field
            // keeps 251 characters with length byte 251.
            const size_t n = std::min(field.size() - 1, value.size());
            field[0] = uint8_t(n);
            std::copy_n(value.begin(), n, field.begin() + 1);
        } else {
            // No terminator is written here; a text that ends early is followed by the zeros
            // EncodeRecord laid down before.
            std::copy_n(value.begin(), std::min(field.size(), value.size()), field.begin());
        }
    } else {
        std::copy(value.begin(), value.end(), field.begin());
    }
}

template <class Record>
Record DecodeRecord(std::span<const RecordField<Record>> rows, std::span<const uint8_t> bytes) {
    Record record;
    for (const RecordField<Record>& row : rows) {
        // Each row's offset and width select its field; the rows stay inside the record, so
        // subspan cannot go past the span.
        const auto field = bytes.subspan(size_t(row.offset), size_t(row.type.width));
        std::visit([&](auto member) { DecodeValue(row.type.kind, field, record.*member); }, row.member);
    }
    return record;
}

template <class Record>
void EncodeRecord(std::span<const RecordField<Record>> rows, const Record& record, std::span<uint8_t> bytes) {
    // Zeroing first leaves every byte no row covers, and every unused tail of a text, as zero.
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    for (const RecordField<Record>& row : rows) {
        const auto field = bytes.subspan(size_t(row.offset), size_t(row.type.width));
        std::visit([&](auto member) { EncodeValue(row.type.kind, record.*member, field); }, row.member);
    }
}

} // namespace

PackageHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    return DecodeRecord(HeaderFields(), bytes);
}

void EncodeHeader(const PackageHeader& header, std::span<uint8_t, kHeaderSize> bytes) {
    EncodeRecord(HeaderFields(), header, bytes);
}

ItemRecord DecodeItemRecord(std::span<const uint8_t, kItemRecordSize> bytes) {
    return DecodeRecord(ItemFields(), bytes);
}

void EncodeItemRecord(const ItemRecord& record, std::span<uint8_t, kItemRecordSize> bytes) {
    EncodeRecord(ItemFields(), record, bytes);
}

MaskRecord DecodeMaskRecord(std::span<const uint8_t, kMaskRecordSize> bytes) {
    return DecodeRecord(MaskFields(), bytes);
}

void EncodeMaskRecord(const MaskRecord& record, std::span<uint8_t, kMaskRecordSize> bytes) {
    EncodeRecord(MaskFields(), record, bytes);
}

// The position in the array is the stored order: Title first, the seven Unused texts in positions
// 3 to 9, and the effect bytes, held as a string, last.
std::array<std::string, kExtraDataStrings> ExtraData::Strings() const {
    return {Title,      AboutText, WebLink,   Unused[0],
            Unused[1],  Unused[2], Unused[3], Unused[4],
            Unused[5],  Unused[6], F1link,    Exitlink,
            Bannerlink, License,   Readme,    std::string(Effect.begin(), Effect.end())};
}

// Does the reverse of Strings(), by the same positions, so that FromStrings(e.Strings()) rebuilds
// e.
ExtraData ExtraData::FromStrings(const std::array<std::string, kExtraDataStrings>& s) {
    ExtraData e;
    e.Title = s[0];
    e.AboutText = s[1];
    e.WebLink = s[2];
    for (size_t i = 0; i < e.Unused.size(); ++i) {
        e.Unused[i] = s[3 + i];
    }
    e.F1link = s[10];
    e.Exitlink = s[11];
    e.Bannerlink = s[12];
    e.License = s[13];
    e.Readme = s[14];
    e.Effect.assign(s[15].begin(), s[15].end());
    return e;
}

SectionLayout ComputeLayout(const PackageHeader& h, int64_t fileLength) {
    SectionLayout l;
    l.fileLength = fileLength;
    // The package data ends the file: for a 1000-byte file with DataSize 500, dataStart is 500 and
    // headerStart is 826.
    l.dataStart = fileLength - int64_t{h.DataSize};
    l.headerStart = fileLength - kTrailerSize;
    l.flashPlayer = l.dataStart;
    // Each section starts where the one before it ends, in this fixed order; the sums are not
    // checked here, so callers must check any position they use.
    l.preview = l.flashPlayer + h.FlashPlayerSize;
    l.banner = l.preview + h.PreviewImageSize;
    l.slideTable = l.banner + h.BannerImageSize;
    l.maskTable = l.slideTable + h.SlideTableSize;
    l.background = l.maskTable + h.MaskTableSize;
    l.melodySection = l.background + h.BackgroundStoredSize;
    l.extraData = l.melodySection + h.MelodySectionSize;
    return l;
}

std::string_view MaskExtension(uint8_t maskType) {
    switch (maskType) {
    case 0:
        return ".bmp";
    case 1:
        return ".png";
    default:
        // Every type other than 0 and 1 counts as GIF.
        return ".gif";
    }
}

} // namespace tessaviro
