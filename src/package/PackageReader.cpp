/*
 * Reads a package from the end of a file: the last 174 bytes hold the header and the marker, and
 * the header's sizes place every other section inside the package data before them. ReadPackage
 * checks the marker and DataSize, computes the layout, and then reads as far as the requested
 * scope allows: the header alone, then the sixteen length-prefixed texts, then the slide, mask and
 * melody tables. Each later step relies on the layout that the earlier checks have confirmed, and
 * every read is checked against the package data bounds before any bytes are read or any memory is
 * allocated.
 */
#include "package/PackageReader.h"

#include <algorithm>
#include <array>

namespace tessaviro {
namespace {

// Reads `count` fixed-size records starting at `start`; they must all lie inside the
// package data. Counts below 1 give an empty table. The size check comes before the
// allocation, so an absurd count costs nothing.
template <class Record, int32_t RecordSize, class Decode>
Result<std::vector<Record>> ReadTable(const SourceFile& file, const SectionLayout& layout, int64_t start,
                                      int32_t count, const char* what, Decode decode) {
    std::vector<Record> table;
    if (count <= 0) {
        return table;
    }
    // The product is taken in 64 bits: a count of 2147483647 with 572-byte records does not wrap.
    const int64_t bytes = int64_t{count} * RecordSize;
    if (!RangeInside(start, bytes, layout.dataStart, layout.headerStart)) {
        return Fail(what, std::to_string(count) + " records of " + std::to_string(RecordSize) +
                              " bytes do not fit in the package data");
    }
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    if (Status s = file.ReadAt(start, raw); !s) {
        return std::move(s).About(what);
    }
    table.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Each record gets a span of exactly its fixed size, which is what the decode functions
        // accept.
        std::span<const uint8_t, RecordSize> one(raw.data() + size_t(i) * RecordSize, RecordSize);
        table.push_back(decode(one));
    }
    return table;
}

} // namespace

Result<std::string> ReadString16(const SourceFile& file, int64_t& position, int64_t end) {
    std::array<uint8_t, 2> lengthBytes{};
    // The position moves only after a whole text has been read, so on failure it still points at
    // the text's length.
    if (!RangeInside(position, 2, 0, end)) {
        return Fail("runs past the end of the package data");
    }
    if (Status s = file.ReadAt(position, lengthBytes); !s) {
        return s;
    }
    // The length is two bytes, low byte first: 05 01 gives 261.
    const int64_t n = lengthBytes[0] | lengthBytes[1] << 8;
    if (!RangeInside(position + 2, n, 0, end)) {
        return Fail("a text of " + std::to_string(n) + " bytes runs past the end of the package data");
    }
    // An empty text skips the read and only moves past the two length bytes.
    std::string text(static_cast<size_t>(n), '\0');
    if (n > 0) {
        if (Status s = file.ReadAt(position + 2, {reinterpret_cast<uint8_t*>(text.data()), text.size()});
            !s) {
            return s;
        }
    }
    position += 2 + n;
    return text;
}

Result<Package> ReadPackage(const std::string& path, ReadOptions options) {
    auto opened = SourceFile::Open(path);
    if (!opened) {
        return opened.error();
    }
    const SourceFile& file = opened.value();
    Package package;
    package.sourceName = path;

    // Trailer: the header and the magic are the file's last 174 bytes.
    const int64_t length = file.Length();
    // A file shorter than the trailer cannot hold a header and a marker.
    if (length < kTrailerSize) {
        return Fail("the file is too short to hold a package (" + std::to_string(length) +
                    " bytes, at least " + std::to_string(kTrailerSize) + " needed)");
    }
    std::array<uint8_t, kTrailerSize> trailer{};
    if (Status s = file.ReadAt(length - kTrailerSize, trailer); !s) {
        return std::move(s).About("header");
    }
    // The ten-byte marker follows the 164-byte header at the very end of the file.
    if (!std::equal(kMagic.begin(), kMagic.end(), trailer.begin() + kHeaderSize)) {
        return Fail("no package found: the file does not end with the package marker");
    }
    package.header = DecodeHeader(std::span<const uint8_t, kHeaderSize>(trailer.data(), kHeaderSize));
    const PackageHeader& h = package.header;
    // Keeping DataSize between 174 and the file length places dataStart between 0 and headerStart,
    // the bounds that every later range check uses.
    if (h.DataSize < kTrailerSize || h.DataSize > length) {
        return Fail("header", "DataSize " + std::to_string(h.DataSize) + " does not lie between " +
                                  std::to_string(kTrailerSize) + " and the file length " +
                                  std::to_string(length));
    }
    package.layout = ComputeLayout(h, length);
    const SectionLayout& layout = package.layout;
    // A header-only read stops before any section is read or checked.
    if (options.scope == ReadScope::Header) {
        return package;
    }

    // Texts: 16 strings from the end of the seventh section up to the header.
    if (layout.extraData < layout.dataStart || layout.extraData > layout.headerStart) {
        return Fail("texts", "the section sizes place the texts outside the package data");
    }
    std::array<std::string, kExtraDataStrings> strings;
    int64_t at = layout.extraData;
    for (size_t i = 0; i < strings.size(); ++i) {
        // `at` moves past each text in turn, so the sixteen texts are read back to back and none
        // may run past the header.
        auto text = ReadString16(file, at, layout.headerStart);
        if (!text) {
            return Failure{"texts", text.error().message};
        }
        strings[i] = std::move(text).value();
    }
    package.extra = ExtraData::FromStrings(strings);
    if (options.scope == ReadScope::Texts) {
        return package;
    }

    // The tables come after the texts, so a texts-scope read never depends on them.
    auto slides = ReadTable<ItemRecord, kItemRecordSize>(file, layout, layout.slideTable, h.SlideCount,
                                                         "slide table", DecodeItemRecord);
    if (!slides) {
        return slides.error();
    }
    package.slides = std::move(slides).value();

    auto masks = ReadTable<MaskRecord, kMaskRecordSize>(file, layout, layout.maskTable, h.MaskCount,
                                                        "mask table", DecodeMaskRecord);
    if (!masks) {
        return masks.error();
    }
    package.masks = std::move(masks).value();

    auto melodies = ReadTable<ItemRecord, kItemRecordSize>(file, layout, layout.melodySection, h.MelodyCount,
                                                           "melody table", DecodeItemRecord);
    if (!melodies) {
        return melodies.error();
    }
    package.melodies = std::move(melodies).value();
    return package;
}

} // namespace tessaviro
