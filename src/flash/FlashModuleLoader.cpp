/*
 * Finds the Flash module among candidate paths, loads it with QLibrary and checks its entry before
 * calling into it. The constructor looks up, loads, resolves the symbol and compares the ABI
 * number and version in that order. The first failure is kept in problem_ and entry_ stays null.
 * Prepare and MakeView then do nothing or return a NoFlashView carrying that text.
 */
#include "flash/FlashModuleLoader.h"

#include "platform/ProgramFile.h"

#include <QLibrary>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tessaviro {

namespace {

std::string NotInstalled() {
    return std::string("the Flash part is not installed; install the package ") + kFlashPackageName;
}

} // namespace

bool IsInsideDirectory(const std::string& path, const std::string& dir) {
    if (path.empty() || dir.empty()) {
        return false;
    }
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and normalizes the rest, so
    // symlinks and dot segments cannot change the outcome of the comparison.
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    const std::filesystem::path d = std::filesystem::weakly_canonical(dir, error);
    if (error) {
        return false;
    }
    // Component by component, so that /build-old is not inside /build.
    auto pi = p.begin();
    // Each component of dir must equal the one at the same place in path: with /a/b as dir, /a/b/c
    // passes and /a/bc fails at its last component.
    for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
        if (di->empty()) {
            continue; // a trailing separator
        }
        if (pi == p.end() || *pi != *di) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> FlashModuleCandidates(const char* environmentPath, const std::string& executable) {
    if (environmentPath != nullptr && *environmentPath != '\0') {
        return {environmentPath};
    }
    std::vector<std::string> candidates{TESSAVIRO_FLASH_MODULE_INSTALLED};
    if (IsInsideDirectory(executable, TESSAVIRO_FLASH_BUILD_TREE)) {
        candidates.push_back(TESSAVIRO_FLASH_MODULE_BUILT);
    }
    return candidates;
}

std::vector<std::string> FlashModuleCandidates() {
    return FlashModuleCandidates(std::getenv("TESSAVIRO_FLASH_MODULE"), RunningProgramFile());
}

std::optional<std::string> FindFlashModule(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        std::error_code error;
        // The error_code overload returns false instead of throwing, so a candidate that cannot be
        // examined is simply passed over.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

FlashModule::FlashModule(const std::vector<std::string>& candidates) {
    const std::optional<std::string> path = FindFlashModule(candidates);
    if (!path) {
        problem_ = NotInstalled();
        return;
    }
    library_ = std::make_unique<QLibrary>(QString::fromStdString(*path));
    // The web engine registers exit handlers and threads of its own: unloading it
    // while the process goes on is not something it supports.
    library_->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library_->load()) {
        problem_ = "the Flash part could not be loaded (" + library_->errorString().toStdString() +
                   "); reinstall the package " + kFlashPackageName;
        return;
    }
    const auto function = reinterpret_cast<FlashModuleFunction>(library_->resolve(kFlashModuleSymbol));
    // A missing symbol gives a null entry, which the check below reports as a module of another
    // version.
    const FlashModuleEntry* entry = function != nullptr ? function() : nullptr;
    if (entry == nullptr || entry->Abi != kFlashModuleAbi || entry->Version == nullptr ||
        std::strcmp(entry->Version, TESSAVIRO_VERSION) != 0) {
        problem_ = "the Flash part at " + *path +
                   " belongs to another version of the player; install the package " + kFlashPackageName +
                   " of version " + TESSAVIRO_VERSION;
        return;
    }
    // Set only after every check passes; Loaded, Prepare and MakeView all test this pointer.
    entry_ = entry;
}

FlashModule::~FlashModule() = default;

void FlashModule::Prepare() const {
    if (entry_ != nullptr) {
        entry_->Prepare();
    }
}

std::unique_ptr<FlashView> FlashModule::MakeView(const char* ruffleDirFromEnvironment, Clock& clock) const {
    if (entry_ == nullptr) {
        return std::make_unique<NoFlashView>(problem_);
    }
    return entry_->MakeView(ruffleDirFromEnvironment, clock);
}

} // namespace tessaviro
