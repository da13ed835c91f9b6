#include "app/Player.h"
#include "platform/Allocator.h"

int main(int argc, char** argv) {
    tessaviro::LimitAllocatorArenas(); // before any thread starts
    return tessaviro::RunPlayer(argc, argv);
}
