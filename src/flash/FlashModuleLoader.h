#pragma once

#include "flash/FlashModule.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLibrary;

namespace tessaviro {

// Where the Flash part may be, in the order the player looks. When the environment
// names a file ($TESSAVIRO_FLASH_MODULE), that file alone. Otherwise the installed
// library directory, then the build tree's copy beside the player, but the latter only
// for a program that runs from the build tree itself: an installed player never loads
// code from a directory that happened to hold its build.
std::vector<std::string> FlashModuleCandidates(const char* environmentPath, const std::string& executable);

// The same, for this process: the environment and the running program.
std::vector<std::string> FlashModuleCandidates();

// The first candidate that is a file; none when the Flash part is not installed.
std::optional<std::string> FindFlashModule(const std::vector<std::string>& candidates);

// True when `path` lies inside `dir` (both made absolute and normal first).
bool IsInsideDirectory(const std::string& path, const std::string& dir);

// The Flash part, loaded. It stays mapped for the life of the process: the web engine
// it brings does not survive being unloaded.
class FlashModule {
public:
    // Loads the first candidate that exists. Never fails: without a usable module,
    // Problem() says why and MakeView() gives a view that skips movies with that line.
    explicit FlashModule(const std::vector<std::string>& candidates);
    ~FlashModule();
    FlashModule(const FlashModule&) = delete;
    FlashModule& operator=(const FlashModule&) = delete;

    bool Loaded() const { return entry_ != nullptr; }
    // Why there is no module; empty when it loaded.
    const std::string& Problem() const { return problem_; }

    // Before the application object exists; nothing without a module.
    void Prepare() const;
    // The module's view of Ruffle, or a stand-in that skips movies saying why.
    std::unique_ptr<FlashView> MakeView(const char* ruffleDirFromEnvironment, Clock& clock) const;

private:
    std::unique_ptr<QLibrary> library_;
    const FlashModuleEntry* entry_ = nullptr;
    std::string problem_;
};

} // namespace tessaviro
