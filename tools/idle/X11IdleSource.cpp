// Stands in until the X11 backend is built.
#include "Backends.h"

namespace tessaviro::idle {

std::unique_ptr<IdleSource> MakeX11IdleSource() {
    return nullptr;
}

} // namespace tessaviro::idle
