#include "app/Player.h"

int main(int argc, char** argv) {
    return tessaviro::RunPlayer(argc, argv);
}
