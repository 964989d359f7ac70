// Glimmerpath's entry point. Command-line arguments are ignored.
#include "game/loop.hpp"

int main() { return run_game(); }
