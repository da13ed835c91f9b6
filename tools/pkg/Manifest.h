#pragma once

#include "base/Result.h"
#include "package/PackageWriter.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaviro::pkg {

// A build manifest as values, its files named but not loaded: what `tessaviro-pkg
// build` reads, what `extract` writes, and a maker's project (a Manifest and its
// folder, edited in memory and saved with WriteManifest).
//
// The layout fields of `header` and of each `record` (sizes, counts, Start, Size,
// StoredSize) and their reserved bytes are no part of a manifest: the writer computes
// the layout and stores reserved bytes as zero. Parsing leaves them 0; writing leaves
// them out. A layout value to store as given instead goes in `overrides` or an item's
// Start / Size / StoredSize.

// A slide or a melody.
struct ManifestItem {
    QString file; // relative to the manifest's folder; empty = an empty item
    bool compressed = false;
    ItemRecord record;
    std::optional<int32_t> Start, Size, StoredSize;

    bool operator==(const ManifestItem&) const = default;
};

struct ManifestMask {
    QString file;
    bool compressed = false;
    MaskRecord record;
    std::optional<int32_t> Start, Size, StoredSize;

    bool operator==(const ManifestMask&) const = default;
};

struct Manifest {
    PackageHeader header;
    LayoutOverrides overrides;
    ExtraData extra;                                  // raw Windows-1252 bytes, as the package stores them
    QString flashPlayer, preview, banner, background; // relative paths; empty = none
    std::vector<ManifestItem> slides;
    std::vector<ManifestMask> masks;
    std::vector<ManifestItem> melodies;
    int32_t slideTablePadding = 0, maskTablePadding = 0, melodySectionPadding = 0;
    std::string magic = std::string(kMagic); // raw bytes, exactly 10 for a build
    int compressionLevel = 9;

    bool operator==(const Manifest& other) const;
};

// Gives the bytes of a file the manifest names, or fails saying why.
using ManifestFileLoader = std::function<Result<std::vector<uint8_t>>(const QString& path)>;

// The loader of a build: paths relative to baseDir (the manifest's folder); regular
// files only, of at most 2 GiB - 1.
ManifestFileLoader FilesBeside(const QString& baseDir);

// A file the manifest names as a build takes it: its bytes, or a file the writer reads
// only while it writes the package.
using ManifestFile = std::variant<std::vector<uint8_t>, FileRef>;
using ManifestFileSource = std::function<Result<ManifestFile>(const QString& path)>;

// FilesBeside's checks, reading nothing: each file becomes a FileRef of its present size.
ManifestFileSource FileRefsBeside(const QString& baseDir);

// The manifest a JSON text describes, every value checked against its field and the
// defaults applied (a missing Ext, MaskType or BackgroundExt comes from its file's
// name); no file is read. Failures say where the fault is ("slides[2].SizingMode: 9 is
// out of range").
Result<Manifest> ParseManifest(const QByteArray& json);

// The manifest as readable JSON (UTF-8, indented, one field a line), every field
// written, defaults included, so that ParseManifest(WriteManifest(m)) == m.
QByteArray WriteManifest(const Manifest& m);

// The package content the manifest describes, its files taken from load. Failures
// name the manifest entry ("slides[1].file: cannot read ...").
Result<PackageContent> LoadManifest(const Manifest& m, const ManifestFileLoader& load);

// The same for a streamed write (WritePackage): the files come from `source`, those it
// names by FileRef read only while the package is written.
Result<PackageContent> LoadManifestStreamed(const Manifest& m, const ManifestFileSource& source);

// ParseManifest, then LoadManifest.
Result<PackageContent> ReadManifest(const QByteArray& json, const ManifestFileLoader& load);

} // namespace tessaviro::pkg
