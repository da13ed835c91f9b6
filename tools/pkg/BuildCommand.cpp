/*
 * Runs the build command: it turns the command line into a manifest path, an output path and
 * either a player program or bare mode, then parses the manifest and writes the package. When
 * neither --player nor --bare is given, DefaultPlayer supplies the player: a compiled-in path if
 * it is executable, otherwise a "tessaviro" program in the running tool's own directory.
 * Command-line problems return through UsageError, while read, load and write failures print a
 * message and return kExitFailed.
 */
#include "Commands.h"
#include "Manifest.h"
#include "package/PackageWriter.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <unistd.h>

namespace tessaviro::pkg {
namespace {

// The player built beside this tool, if there is one.
std::string DefaultPlayer() {
#ifdef TESSAVIRO_PLAYER_PATH
    // The compiled-in path is used only when it is executable, otherwise the search goes on beside
    // the running program.
    if (::access(TESSAVIRO_PLAYER_PATH, X_OK) == 0) {
        return TESSAVIRO_PLAYER_PATH;
    }
#endif
    std::error_code ec;
    // When /proc/self/exe cannot be read, ec is set and the lookup falls through to the empty
    // result.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "tessaviro";
        if (::access(beside.c_str(), X_OK) == 0) {
            return beside.string();
        }
    }
    // An empty string tells RunBuild that no player was found.
    return {};
}

} // namespace

int RunBuild(const Args& args) {
    std::string manifest, out, player;
    bool bare = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A trailing "-o" or "--player" with no value falls through to the dash check and is
        // reported as an unknown option.
        if ((a == "-o" || a == "--player") && i + 1 < args.size()) {
            (a == "-o" ? out : player) = args[++i];
        } else if (a == "--bare") {
            bare = true;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("build", "unknown option " + a);
        } else if (manifest.empty()) {
            manifest = a;
        } else {
            return UsageError("build", "more than one manifest given");
        }
    }
    if (manifest.empty() || out.empty()) {
        return UsageError("build", "build needs a MANIFEST and -o OUT");
    }
    if (bare && !player.empty()) {
        return UsageError("build", "--player and --bare exclude each other");
    }
    if (!bare && player.empty()) {
        player = DefaultPlayer();
        if (player.empty()) {
            return UsageError("build",
                              "no player program found beside the tool: give --player EXE or --bare");
        }
    }

    QFile file(QString::fromStdString(manifest));
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError("cannot read " + manifest + ": " + file.errorString().toStdString());
        return kExitFailed;
    }
    // The files are checked now and read only while the package is written: a build
    // of gigabytes needs no more memory than one of kilobytes.
    Result<Manifest> parsed = ParseManifest(file.readAll());
    // A parse failure is carried into the content Result, so the single check below reports either
    // error.
    Result<PackageContent> content =
        parsed ? LoadManifestStreamed(*parsed, FileRefsBeside(QFileInfo(file).absolutePath()))
               : Result<PackageContent>(parsed.error());
    if (!content) {
        PrintError(manifest + ": " + content.error().Text());
        return kExitFailed;
    }
    if (Status s = WritePackage(*content, out, bare ? std::string() : player); !s) {
        PrintError(s.error().Text());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace tessaviro::pkg
