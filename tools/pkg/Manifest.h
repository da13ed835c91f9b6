#pragma once

#include "base/Result.h"
#include "package/PackageWriter.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessaviro::pkg {

// Gives the bytes of a file the manifest names, or fails saying why.
using ManifestFileLoader = std::function<Result<std::vector<uint8_t>>(const QString& path)>;

// The loader of a build: paths relative to baseDir (the manifest's folder); regular
// files only, of at most 2 GiB - 1.
ManifestFileLoader FilesBeside(const QString& baseDir);

// The package content a build manifest (JSON) describes, its files taken from load.
// Failures say where in the manifest the fault is ("slides[2].SizingMode: 9 is out of
// range").
Result<PackageContent> ReadManifest(const QByteArray& json, const ManifestFileLoader& load);

} // namespace tessaviro::pkg
