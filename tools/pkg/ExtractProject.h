#pragma once

#include "Manifest.h"
#include "base/Result.h"

#include <string>
#include <vector>

namespace tessaviro::pkg {

// What ExtractProject did.
struct ExtractReport {
    Manifest manifest;              // what manifest.json holds; only when failures is empty
    std::vector<std::string> files; // names written in the folder, manifest.json last when written
    std::vector<Failure> failures;  // items that could not be read: then no manifest.json
    // What the package holds that a manifest cannot say, one line each ("slide 2: ...");
    // the rebuild differs from the original there and only there.
    std::vector<std::string> notes;

    bool ManifestWritten() const { return failures.empty(); }
};

// Writes the package's embedded files into `dir` (made if missing) and, when every
// one of them could be read, `dir`/manifest.json: the project that `tessaviro-pkg
// build` turns back into the same package, byte for byte, wherever the folder is
// moved (its paths are relative). The folder's manifest.json of an earlier extraction
// is removed first, so a failed extraction never leaves one behind. A failure is
// returned when the package itself cannot be read or the folder not made.
Result<ExtractReport> ExtractProject(const std::string& packageFile, const std::string& dir);

} // namespace tessaviro::pkg
