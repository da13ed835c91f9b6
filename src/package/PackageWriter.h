#pragma once

#include "base/Result.h"
#include "package/PackageFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// Builds packages: used by `tessaviro-pkg build`, the maker, the demo and every test
// that needs a fixture. By default the writer lays the package out consistently and
// fills in every position, size and count; the overrides store other values as they
// are, for fixtures of damaged packages.
//
// A stored file's bytes are either held in memory or named by a FileRef and read only
// while the package is written, in chunks: a saver of thousands of photos never sits in
// memory whole. Compressed files are compressed one at a time before anything is
// written (their stored size goes into the tables first), keeping only what is stored.

// A file whose bytes are read while the package is written. `size` is its size when the
// content was gathered: the layout is computed from it, and a file that no longer has
// it when read fails the write instead of giving a package whose tables lie.
struct FileRef {
    std::string path;
    int64_t size = 0;

    bool operator==(const FileRef&) const = default;
};

// A slide or a melody.
struct PackageItem {
    ItemRecord record;         // every field as stored; Start, Size and StoredSize are computed
    std::vector<uint8_t> data; // the file's content, uncompressed
    bool compressed = false;   // store it as one zlib stream
    std::optional<int32_t> Start, Size, StoredSize;
    std::optional<FileRef> file; // instead of `data`: the content is this file's
};

struct PackageMask {
    MaskRecord record; // Start, Size and StoredSize are computed
    std::vector<uint8_t> data;
    bool compressed = false;
    std::optional<int32_t> Start, Size, StoredSize;
    std::optional<FileRef> file;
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
    // Instead of the byte vectors of the same name: sections read from files.
    std::optional<FileRef> flashPlayerFile, previewFile, bannerFile, backgroundFile;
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

// One stored file of a package, as progress and errors name it ("slide 3").
enum class PackagePart { FlashPlayer, Preview, Banner, Slide, Mask, Background, Melody };
struct PartRef {
    PackagePart part = PackagePart::Slide;
    size_t index = 0; // of the slide, mask or melody

    bool operator==(const PartRef&) const = default;
};
std::string PartName(const PartRef& ref);

struct WriteControl {
    // Called once for each stored file when it is done: compressed ones when compressed
    // (before the output is written), plain ones when copied into the output. Sections
    // without content are not reported.
    std::function<void(const PartRef& part)> stored;
    // Called after each chunk of a file read or copied: the file's bytes done so far.
    std::function<void(const PartRef& part, int64_t done)> chunk;
    // Looked at between chunks; once set, the write fails ("cancelled") leaving no output.
    const std::atomic<bool>* cancel = nullptr;
};

// The package on its own (what goes after the player's bytes), in memory: for tests,
// fixtures and packages known to be small. Files named by a FileRef are read into it.
Result<PackageLayout> BuildPackage(const PackageContent& content);

// Writes `playerPath`'s bytes (none when empty) followed by the package to `outPath`,
// byte for byte what BuildPackage gives, streaming: files named by a FileRef are copied
// in chunks, never held whole. The output goes to a temporary file beside `outPath`
// that replaces it only when complete; any failure or a cancel leaves no output (an
// earlier file of that name stays as it was). With a player the result is made
// executable.
Status WritePackage(const PackageContent& content, const std::string& outPath,
                    const std::string& playerPath = {}, const WriteControl& control = {});

// One zlib stream (with its header), as the package stores compressed files.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level = 9);

} // namespace tessaviro
