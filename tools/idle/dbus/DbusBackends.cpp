// Stands in until the D-Bus backends are built.
#include "Backends.h"

namespace tessaviro::idle {

std::unique_ptr<IdleSource> MakeGnomeIdleSource() {
    return nullptr;
}

std::vector<std::unique_ptr<Inhibitors>> MakeInhibitors() {
    return {};
}

std::unique_ptr<SessionControl> MakeSessionControl() {
    return nullptr;
}

} // namespace tessaviro::idle
