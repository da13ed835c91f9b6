// The module's side of the Flash part: its one exported function.
#include "flash/FlashModule.h"
#include "flash/RuffleSetup.h"
#include "flash/RuffleView.h"

#include <QtGlobal>

namespace {

// Adapts RuffleView's construction to the plain function pointer that the entry's MakeView field
// holds.
std::unique_ptr<tessaviro::FlashView> MakeRuffleView(const char* ruffleDirFromEnvironment,
                                                     tessaviro::Clock& clock) {
    return std::make_unique<tessaviro::RuffleView>(tessaviro::RuffleCandidates(ruffleDirFromEnvironment),
                                                   clock);
}

} // namespace

extern "C" Q_DECL_EXPORT const tessaviro::FlashModuleEntry* tessaviro_flash_module() {
    // Static, so each call returns one entry that outlives the call; the loader compares its ABI
    // number and version before using either function.
    static const tessaviro::FlashModuleEntry entry{tessaviro::kFlashModuleAbi, TESSAVIRO_VERSION,
                                                   &tessaviro::PrepareFlashEngine, &MakeRuffleView};
    return &entry;
}
