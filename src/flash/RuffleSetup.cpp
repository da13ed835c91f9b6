/*
 * Finds the Ruffle player's files and judges whether the web engine can start. Candidate
 * directories come in order: the environment's value when it is set and not empty, then the
 * installed and build directories built into the program. FindRuffleDir takes the first candidate
 * that holds a regular ruffle.js, and RuffleFiles lists that directory's .js and .wasm files.
 * SandboxProblem returns an empty string unless the saver runs as root with the sandbox on.
 */
#include "flash/RuffleSetup.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace tessaviro {

namespace fs = std::filesystem;

std::vector<std::string> RuffleCandidates(const char* environmentDir) {
    std::vector<std::string> dirs;
    if (environmentDir != nullptr && *environmentDir != '\0') {
        dirs.emplace_back(environmentDir);
    }
#ifdef TESSAVIRO_RUFFLE_INSTALLED_DIR
    dirs.emplace_back(TESSAVIRO_RUFFLE_INSTALLED_DIR);
#endif
#ifdef TESSAVIRO_RUFFLE_BUILD_DIR
    dirs.emplace_back(TESSAVIRO_RUFFLE_BUILD_DIR);
#endif
    return dirs;
}

std::optional<std::string> FindRuffleDir(const std::vector<std::string>& candidates) {
    for (const std::string& dir : candidates) {
        std::error_code error;
        // The error_code overload returns false for a missing or unreadable path instead of
        // throwing, so the search moves on to the next candidate.
        if (fs::is_regular_file(fs::path(dir) / "ruffle.js", error)) {
            return dir;
        }
    }
    return std::nullopt;
}

std::vector<std::string> RuffleFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // A directory that cannot be opened sets error and yields no entries, so the list comes back
    // empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if ((ext == ".js" || ext == ".wasm") && entry.is_regular_file(error)) {
            names.push_back(name);
        }
    }
    // Sorting by name makes the list independent of the order the directory returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::string SandboxProblem(unsigned effectiveUid, const char* disableSandbox, const char* chromiumFlags) {
    if (effectiveUid != 0) {
        return {};
    }
    // The engine takes the variable's presence, whatever its value, as the user's word.
    if (disableSandbox != nullptr) {
        return {};
    }
    // Any occurrence of --no-sandbox anywhere in the flags string counts.
    if (chromiumFlags != nullptr &&
        std::string_view(chromiumFlags).find("--no-sandbox") != std::string_view::npos) {
        return {};
    }
    return "the web engine that plays them does not run as root with its sandbox on; run the saver as an "
           "ordinary user";
}

} // namespace tessaviro
