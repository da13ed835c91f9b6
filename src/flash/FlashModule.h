#pragma once

#include "base/Clock.h"
#include "flash/FlashView.h"

#include <cstdint>
#include <memory>

namespace tessaviro {

// The Flash part is a module the player loads at run time, so that the player itself
// never links the web engine: an install without it stays lean and a picture saver
// starts as fast as it can. This is all the module gives the player.
//
// Player and module come from one build (their packages depend on each other's exact
// version), so the table speaks C++; the ABI number and the version are checked before
// anything in it is used, so that a module of another build is refused, not called.
struct FlashModuleEntry {
    uint32_t Abi;
    const char* Version;
    // Sets up what the web engine needs before the application object exists.
    void (*Prepare)();
    // A view that plays movies with Ruffle, looked for first in the directory the
    // environment names (may be null).
    std::unique_ptr<FlashView> (*MakeView)(const char* ruffleDirFromEnvironment, Clock& clock);
};

// Raised whenever FlashModuleEntry or FlashView changes shape.
inline constexpr uint32_t kFlashModuleAbi = 2;

// The name of the module's one exported function, which returns its entry.
inline constexpr char kFlashModuleSymbol[] = "tessaviro_flash_module";
using FlashModuleFunction = const FlashModuleEntry* (*)();

// The Debian package that carries the module, for the lines that tell a person what to add.
inline constexpr char kFlashPackageName[] = "tessaviro-flash";

} // namespace tessaviro
