// Stands in until the Wayland backend is built.
#include "Backends.h"

namespace tessaviro::idle {

std::unique_ptr<IdleSource> MakeWaylandIdleSource() {
    return nullptr;
}

} // namespace tessaviro::idle
