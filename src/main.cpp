// Glimmerpath's entry point. Command-line arguments are ignored.
#include "game/loop.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "game/state.hpp"
#include "rl/rl.hpp"

// The key a tap on the game's picture stands for on a touch screen: each
// screen's safe choice. Enter on the menu and in the pause overlay; Escape
// on the completion message and the statistics screen, whose Enter wipes the
// record; none while playing.
extern "C" EMSCRIPTEN_KEEPALIVE int glimmerpath_tap_key() {
    switch (screen) {
    case SCREEN_MENU: return KEY_ENTER;
    case SCREEN_STATS: return KEY_ESCAPE;
    case SCREEN_GAME:
        if (paused) return KEY_ENTER;
        if (finished_game) return KEY_ESCAPE;
        return 0;
    default: return 0;
    }
}
#endif

int main() { return run_game(); }
