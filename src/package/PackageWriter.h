#pragma once

#include "package/PackageFormat.h"
#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// Builds packages: used by `tessaviro-pkg build`, by the demo and by every test that
// needs a fixture. By default the writer lays the package out consistently and fills
// in every position, size and count; the overrides store other values as they are,
// for fixtures of damaged packages.

// A slide or a melody.
struct PackageItem {
    ItemRecord record;         // every field as stored; Start, Size and StoredSize are computed
    std::vector<uint8_t> data; // the file's content, uncompressed
    bool compressed = false;   // store it as one zlib stream
    std::optional<int32_t> Start, Size, StoredSize;
};

struct PackageMask {
    MaskRecord record; // Start, Size and StoredSize are computed
    std::vector<uint8_t> data;
    bool compressed = false;
    std::optional<int32_t> Start, Size, StoredSize;
};

// Layout fields of the header to store as given instead of as computed.
struct LayoutOverrides {
    std::optional<int32_t> DataSize, SlideCount, MelodyCount, MaskCount, SlideTableSize, BackgroundStoredSize,
        BackgroundSize, MaskTableSize, PreviewImageSize, MelodySectionSize, BannerImageSize, FlashPlayerSize;
};

struct PackageContent {
    PackageHeader header; // settings and colours as given; layout fields are computed
    LayoutOverrides overrides;
    ExtraData extra; // raw Windows-1252 bytes
    std::vector<uint8_t> flashPlayer;
    std::vector<uint8_t> preview; // a Windows bitmap file
    std::vector<uint8_t> banner;  // a Windows bitmap file
    std::vector<uint8_t>
        background; // the picture file, always stored compressed; header.BackgroundExt names it
    std::vector<PackageItem> slides;
    std::vector<PackageMask> masks;
    std::vector<PackageItem> melodies;
    // Zero bytes after the records of a table, inside its section.
    int32_t slideTablePadding = 0;
    int32_t maskTablePadding = 0;
    int32_t melodySectionPadding = 0;
    std::string magic = std::string(kMagic); // exactly 10 bytes
    int compressionLevel = 9;
};

// Where the writer put things, as offsets into the built package (0 = data start).
struct PackageLayout {
    std::vector<uint8_t> bytes; // the package: data, header and magic
    int64_t slideTable = 0, maskTable = 0, background = 0, melodySection = 0, extraData = 0, header = 0;
};

// The package on its own (what goes after the player's bytes).
Result<PackageLayout> BuildPackage(const PackageContent& content);

// Writes `playerPath`'s bytes (none when empty) followed by the package to `outPath`,
// replacing it only when complete. With a player the result is made executable.
Status WritePackage(const PackageContent& content, const std::string& outPath,
                    const std::string& playerPath = {});

// One zlib stream (with its header), as the package stores compressed files.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level = 9);

} // namespace tessaviro
