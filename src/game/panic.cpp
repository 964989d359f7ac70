// The one fatal-error exit.
#include "game/panic.hpp"

#include <cstdio>
#include <cstdlib>

void panic(const char* msg) {
    std::printf("[PANIC] %s\n", msg);
    std::fflush(stdout);
    std::exit(1);
}
