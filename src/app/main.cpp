#include "app/Player.h"
#include "platform/Allocator.h"
#include "platform/XdgDirs.h"

int main(int argc, char** argv) {
    tessaviro::SetUpRuntimeDir();      // so that Qt finds one it accepts, and does not warn
    tessaviro::LimitAllocatorArenas(); // before any thread starts
    return tessaviro::RunPlayer(argc, argv);
}
