// Feeds arbitrary bytes to the manifest reader of `tessaviro-pkg build` and writes the
// package it describes to memory. The files a manifest names come from a small set
// held in memory (any other name is missing), so the search stays in the reader and
// the writer rather than in the file system. A manifest that parses must parse to the
// same values once written out again. Seeds: manifests in the shapes the tests
// and the demo use (fuzz_seeds manifest).
#include "FuzzQt.h"
#include "package/PackageWriter.h"
#include "tools/pkg/Manifest.h"

#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

// The files the seeds name; their bytes matter little.
const std::map<QString, std::vector<uint8_t>>& Files() {
    static const std::map<QString, std::vector<uint8_t>> files = {
        {"a.jpg", std::vector<uint8_t>(64, 0xAB)}, {"b.bmp", std::vector<uint8_t>(300, 0x42)},
        {"m.png", std::vector<uint8_t>(20, 0x89)}, {"t.mid", std::vector<uint8_t>(40, 0x4D)},
        {"e.txt", std::vector<uint8_t>()},
    };
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tessaviro::fuzz::StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaviro;
    const tessaviro::pkg::ManifestFileLoader load = [](const QString& path) -> Result<std::vector<uint8_t>> {
        const auto it = Files().find(path);
        if (it == Files().end()) {
            return Fail("cannot read " + path.toStdString() + ": no such file");
        }
        return it->second;
    };
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // What a manifest says survives being written out: a maker saves its project so.
    if (Result<tessaviro::pkg::Manifest> parsed = tessaviro::pkg::ParseManifest(json)) {
        Result<tessaviro::pkg::Manifest> again =
            tessaviro::pkg::ParseManifest(tessaviro::pkg::WriteManifest(*parsed));
        if (!again || !(*again == *parsed)) {
            std::abort();
        }
    }
    Result<PackageContent> content = tessaviro::pkg::ReadManifest(json, load);
    if (!content) {
        if (content.error().Text().empty()) {
            std::abort(); // every failure must say what went wrong
        }
        return 0;
    }
    // Padding is the one thing a small manifest can make large: keep the writer's
    // output within what the search can afford, as a real build would write it.
    if (content->slideTablePadding + content->maskTablePadding + content->melodySectionPadding > (1 << 20)) {
        return 0;
    }
    const Result<PackageLayout> built = BuildPackage(*content);
    if (!built && built.error().Text().empty()) {
        std::abort();
    }
    return 0;
}
