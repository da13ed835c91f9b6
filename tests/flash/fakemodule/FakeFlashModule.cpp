// A stand-in for the Flash part, built as a module of its own, so that the loader's
// checks run against a real shared object without the web engine. Built twice: once
// as this build's (its view takes every movie) and once claiming another ABI.
#include "flash/FlashModule.h"

#include <cstdlib>

namespace {

class TakesEveryMovie final : public tessaviro::FlashView {
public:
    bool LoadMovie(const std::string&) override { return true; }
    void Play() override {}
    void Stop() override {}
    bool IsPlaying() const override { return false; }
    void Unload() override {}
};

void Prepare() {
    ::setenv("TESSAVIRO_FAKE_FLASH_PREPARED", "1", 1);
}

std::unique_ptr<tessaviro::FlashView> MakeView(const char*, tessaviro::Clock&) {
    return std::make_unique<TakesEveryMovie>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const tessaviro::FlashModuleEntry*
tessaviro_flash_module() {
    static const tessaviro::FlashModuleEntry entry{FAKE_FLASH_ABI, TESSAVIRO_VERSION, &Prepare, &MakeView};
    return &entry;
}
