#include "Commands.h"
#include "Items.h"
#include "package/PackageReader.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

namespace tessaviro::pkg {
namespace {

Result<Package> ReadOrReport(const std::string& path) {
    auto package = ReadPackage(path, {ReadScope::Tables});
    if (!package) {
        PrintError(path + ": " + package.error().Text());
    }
    return package;
}

bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    return (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

} // namespace

int RunExtract(const Args& args) {
    if (args.size() != 2) {
        return UsageError("extract", "extract takes FILE and DIR");
    }
    auto package = ReadOrReport(args[0]);
    if (!package) {
        return kExitFailed;
    }
    std::string dir = args[1];
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    if (!MakeDirectories(dir)) {
        PrintError("cannot create the directory " + dir + ": " + std::strerror(errno));
        return kExitFailed;
    }
    int written = 0;
    int failed = 0;
    for (const NamedItem& item : ListItems(*package)) {
        if (!item.nameError.empty()) {
            PrintError(item.file.item + ": " + item.nameError);
            ++failed;
            continue;
        }
        // Written under a temporary name in DIR and renamed when complete: a failing
        // item leaves nothing behind.
        if (Status s = ExtractEmbedded(*package, item.file, dir + "/" + item.name); !s) {
            PrintError(s.error().Text());
            ++failed;
            continue;
        }
        ++written;
    }
    std::cout << "extracted " << written << " file" << (written == 1 ? "" : "s") << " to " << dir;
    if (failed) {
        std::cout << "; " << failed << " failed";
    }
    std::cout << '\n';
    return failed ? kExitFailed : kExitOk;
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
        if (!item.nameError.empty()) {
            PrintError(item.file.item + ": " + item.nameError);
            ++failed;
            continue;
        }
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
