// The window answers every headless seam without a window of its own gives
// alike (the null seam's, the replay runner's): a size and nothing else. Each
// seam's InitWindow sets the size; closing is its own.
#include "rl/null/rl_null.hpp"

int null_screen_width = 0;
int null_screen_height = 0;

void SetWindowIcon(Image) {}
int GetScreenWidth() { return null_screen_width; }
int GetScreenHeight() { return null_screen_height; }
void SetExitKey(int) {}
void SetTargetFPS(int) {}
void BeginDrawing() {}
