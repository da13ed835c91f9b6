#include "app/Player.h"
#include "platform/Allocator.h"
#include "platform/ChildProcesses.h"
#include "platform/XdgDirs.h"

#include <chrono>

int main(int argc, char** argv) {
    tessaviro::SetUpRuntimeDir();      // so that Qt finds one it accepts, and does not warn
    tessaviro::LimitAllocatorArenas(); // before any thread starts
    const int status = tessaviro::RunPlayer(argc, argv);
    // Last, once Qt and the web engine are gone: nothing the player started outlives it.
    tessaviro::EndChildProcesses(std::chrono::milliseconds(300));
    return status;
}
