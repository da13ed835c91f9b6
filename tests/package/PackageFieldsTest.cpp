#include "package/PackageFields.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace tessaviro {
namespace {

// Read straight from the bytes, so a codec that put a value at the wrong width or in
// the wrong byte order cannot agree with itself.
uint32_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
    uint32_t n = 0;
    for (size_t i = 0; i < width; ++i) {
        n |= uint32_t{bytes[at + i]} << (8 * i);
    }
    return n;
}

// A value for every field of a record, different from field to field. Flags cannot
// differ from each other, so pass p sets only the p-th flag: over all passes each flag
// is seen true once among false neighbours. Odd passes use texts shorter than their
// room, even passes fill it.
template <class Record>
Record FillRecord(std::span<const RecordField<Record>> rows, int pass) {
    Record record;
    int flag = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RecordField<Record>& row = rows[i];
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) {
                    value = flag++ == pass;
                } else if constexpr (std::is_integral_v<T>) {
                    // Four different bytes, the top bit set: sign and byte order both show.
                    value = static_cast<T>(0x80000000u ^ (uint32_t(i + 1) * 0x01030507u) ^ uint32_t(pass));
                } else if constexpr (std::is_same_v<T, std::string>) {
                    const int32_t room =
                        row.type.kind == FieldKind::ShortText ? row.type.width - 1 : row.type.width;
                    const int32_t length = pass % 2 == 0 ? room : room / 2;
                    for (int32_t k = 0; k < length; ++k) {
                        value.push_back(char(0x21 + (int32_t(i) * 31 + k) % 0xDE)); // never a zero byte
                    }
                } else {
                    for (size_t k = 0; k < value.size(); ++k) {
                        value[k] = uint8_t(0x40 + i * 13 + k + size_t(pass));
                    }
                }
            },
            row.member);
    }
    return record;
}

// Checks that `record`'s value of `row` stands in `bytes` as stored, and that the
// bytes of the field it does not use are zero.
template <class Record>
void ExpectStored(const std::vector<uint8_t>& bytes, const Record& record, const RecordField<Record>& row) {
    const size_t at = size_t(row.offset);
    const size_t width = size_t(row.type.width);
    std::visit(
        [&](auto member) {
            const auto& value = record.*member;
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                EXPECT_EQ(bytes[at], value ? 1 : 0);
            } else if constexpr (std::is_integral_v<T>) {
                EXPECT_EQ(LittleEndian(bytes, at, width),
                          static_cast<uint32_t>(value) & (~0u >> (32 - 8 * width)));
            } else if constexpr (std::is_same_v<T, std::string>) {
                size_t text = at;
                if (row.type.kind == FieldKind::ShortText) {
                    EXPECT_EQ(bytes[at], value.size());
                    text = at + 1;
                }
                EXPECT_EQ(std::string(bytes.begin() + text, bytes.begin() + text + value.size()), value);
                EXPECT_EQ(
                    std::vector<uint8_t>(bytes.begin() + text + value.size(), bytes.begin() + at + width),
                    std::vector<uint8_t>(at + width - text - value.size(), 0));
            } else {
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + width),
                          std::vector<uint8_t>(value.begin(), value.end()));
            }
        },
        row.member);
}

template <class Record, size_t Size>
void ExpectRoundTrip(std::span<const RecordField<Record>> rows,
                     Record (*decode)(std::span<const uint8_t, Size>),
                     void (*encode)(const Record&, std::span<uint8_t, Size>)) {
    // The rows follow each other from byte 0 to the record's end: none is missed,
    // none overlaps another.
    int32_t end = 0;
    int flags = 0;
    for (const RecordField<Record>& row : rows) {
        EXPECT_EQ(row.offset, end) << row.name;
        EXPECT_GT(row.type.width, 0) << row.name;
        end = row.End();
        flags += row.type.kind == FieldKind::Flag;
    }
    EXPECT_EQ(size_t(end), Size);

    for (int pass = 0; pass <= std::max(flags, 1); ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const Record record = FillRecord(rows, pass);
        std::vector<uint8_t> bytes(Size, uint8_t{0xEE});
        encode(record, std::span<uint8_t, Size>(bytes.data(), Size));
        for (const RecordField<Record>& row : rows) {
            SCOPED_TRACE(std::string(row.name));
            ExpectStored(bytes, record, row);
        }
        EXPECT_TRUE(decode(std::span<const uint8_t, Size>(bytes.data(), Size)) == record);
    }
}

TEST(PackageFields, EveryFieldRoundTripsAtItsOffset) {
    {
        SCOPED_TRACE("header");
        ExpectRoundTrip<PackageHeader, kHeaderSize>(HeaderFields(), DecodeHeader, EncodeHeader);
    }
    {
        SCOPED_TRACE("item");
        ExpectRoundTrip<ItemRecord, kItemRecordSize>(ItemFields(), DecodeItemRecord, EncodeItemRecord);
    }
    {
        SCOPED_TRACE("mask");
        ExpectRoundTrip<MaskRecord, kMaskRecordSize>(MaskFields(), DecodeMaskRecord, EncodeMaskRecord);
    }
}

// What the settings will do: find a header field by its name and read or write it as a
// number, within what the stored field can hold.
TEST(PackageFields, HeaderFieldsByName) {
    using Get = int64_t (*)(const PackageHeader&);
    struct Case {
        std::string_view name;
        int64_t value;
        bool written;
        Get member;
        int64_t expected; // the member afterwards
    };
    const Case cases[] = {
        {"Seconds", 42, true, [](const PackageHeader& h) -> int64_t { return h.Seconds; }, 42},
        {"Seconds", int64_t{1} << 31, false, [](const PackageHeader& h) -> int64_t { return h.Seconds; }, 5},
        {"EffectSpeed", INT32_MIN, true, [](const PackageHeader& h) -> int64_t { return h.EffectSpeed; },
         INT32_MIN},
        {"ExitESC", 0, true, [](const PackageHeader& h) -> int64_t { return h.ExitESC; }, 0},
        {"IntroItem", 7, true, [](const PackageHeader& h) -> int64_t { return h.IntroItem; }, 1},
        {"Mute", 256, false, [](const PackageHeader& h) -> int64_t { return h.Mute; }, 0},
        {"Mute", -1, false, [](const PackageHeader& h) -> int64_t { return h.Mute; }, 0},
        {"StartColor", 0xFFFFFFFF, true, [](const PackageHeader& h) -> int64_t { return h.StartColor; },
         0xFFFFFFFF},
        {"EndColor", -1, false, [](const PackageHeader& h) -> int64_t { return h.EndColor; }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " = " + std::to_string(k.value));
        PackageHeader header;
        const HeaderField* row = FindHeaderField(k.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, k.name);
        EXPECT_EQ(WriteNumber(header, *row, k.value), k.written);
        EXPECT_EQ(k.member(header), k.expected);
        EXPECT_EQ(ReadNumber(header, *row), k.expected);
    }

    // Reserved bytes are no setting; names are matched exactly.
    for (std::string_view missing : {"Reserved4", "Reserved113", "seconds", "Seconds ", "", "Caption"}) {
        EXPECT_EQ(FindHeaderField(missing), nullptr) << missing;
    }

    // A text field is no number, and a number field no text.
    PackageHeader header;
    const HeaderField* ext = FindHeaderField("BackgroundExt");
    ASSERT_NE(ext, nullptr);
    EXPECT_FALSE(ReadNumber(header, *ext));
    EXPECT_FALSE(WriteNumber(header, *ext, 1));
    EXPECT_TRUE(WriteText(header, *ext, ".png"));
    EXPECT_EQ(header.BackgroundExt, ".png");
    EXPECT_EQ(*ReadText(header, *ext), ".png");
    EXPECT_EQ(ReadText(header, *FindHeaderField("Seconds")), nullptr);
    EXPECT_FALSE(WriteText(header, *FindHeaderField("Seconds"), "5"));
}

} // namespace
} // namespace tessaviro
