/*
 * Runs the extract and verify commands. Extract hands the work to ExtractProject, prints each
 * failure and each "not kept" note, and then prints a summary line. Verify reads the package
 * tables, decompresses each embedded item into memory, and counts the good items, the failed ones
 * and the bytes read.
 */
#include "Commands.h"
#include "ExtractProject.h"
#include "Items.h"
#include "package/PackageReader.h"

#include <iostream>

namespace tessaviro::pkg {
namespace {

Result<Package> ReadOrReport(const std::string& path) {
    auto package = ReadPackage(path, {ReadScope::Tables});
    if (!package) {
        PrintError(path + ": " + package.error().Text());
    }
    return package;
}

} // namespace

int RunExtract(const Args& args) {
    if (args.size() != 2) {
        return UsageError("extract", "extract takes FILE and DIR");
    }
    Result<ExtractReport> report = ExtractProject(args[0], args[1]);
    if (!report) {
        // When the error names an item, its text stands alone, otherwise the package path goes in
        // front of it.
        PrintError((report.error().item.empty() ? args[0] + ": " : std::string()) + report.error().Text());
        return kExitFailed;
    }
    for (const Failure& failure : report->failures) {
        PrintError(failure.Text());
    }
    for (const std::string& note : report->notes) {
        PrintError("not kept: " + note);
    }
    // The files list includes manifest.json when it was written, so it is subtracted. For example,
    // three items plus the manifest give a size of 4 and print "extracted 3 files and
    // manifest.json".
    const size_t items = report->files.size() - (report->ManifestWritten() ? 1 : 0);
    std::cout << "extracted " << items << " file" << (items == 1 ? "" : "s");
    if (report->ManifestWritten()) {
        std::cout << " and manifest.json";
    }
    std::cout << " to " << args[1];
    if (!report->failures.empty()) {
        std::cout << "; " << report->failures.size() << " failed, no manifest written";
    }
    std::cout << '\n';
    // Notes about unkept bytes never change the exit status, only failures do.
    return report->failures.empty() ? kExitOk : kExitFailed;
}

int RunVerify(const Args& args) {
    if (args.size() != 1) {
        return UsageError("verify", "verify takes one FILE");
    }
    auto package = ReadOrReport(args[0]);
    if (!package) {
        return kExitFailed;
    }
    int good = 0;
    int failed = 0;
    int64_t bytes = 0;
    for (const NamedItem& item : ListItems(*package)) {
        // An item whose name could not be formed counts as failed without being read.
        if (!item.nameError.empty()) {
            PrintError(item.file.item + ": " + item.nameError);
            ++failed;
            continue;
        }
        // Each item is decompressed whole into memory, and only its size is kept.
        auto data = ExtractEmbeddedToMemory(*package, item.file);
        if (!data) {
            PrintError(data.error().Text());
            ++failed;
            continue;
        }
        bytes += static_cast<int64_t>(data->size());
        ++good;
    }
    const Package& p = *package;
    std::cout << (failed ? "damaged: " : "ok: ") << p.slides.size() << " slides, " << p.masks.size()
              << " masks, " << p.melodies.size() << " melodies; " << good << " embedded files read (" << bytes
              << " bytes)";
    if (failed) {
        std::cout << ", " << failed << " failed";
    }
    std::cout << '\n';
    return failed ? kExitFailed : kExitOk;
}

} // namespace tessaviro::pkg
