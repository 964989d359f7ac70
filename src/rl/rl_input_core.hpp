// What both input halves keep alike, the SDL2 seam's and the browser's: the
// size of their key and button tables, the stick's dead zone, the point past
// which a trigger counts as its button, and the press edge of a key or
// button. The game never includes this.
#ifndef GLIMMERPATH_RL_INPUT_CORE_HPP
#define GLIMMERPATH_RL_INPUT_CORE_HPP

#include "rl/rl.hpp"

// Slots in the key table, above every KEY_* value.
constexpr int RL_KEY_SLOTS = 512;
// Slots in a pad's button table, one per GAMEPAD_BUTTON_* value.
constexpr int RL_BUTTON_SLOTS = GAMEPAD_BUTTON_RIGHT_THUMB + 1;
// A stick reads 0 until it leaves this much of its -1..1 travel.
constexpr float RL_STICK_DEAD_ZONE = 0.1f;
// A trigger counts as its button past a tenth of its -1..1 travel.
constexpr float RL_TRIGGER_BUTTON_POINT = 0.1f;

// Held state after the last poll, and the press edges that poll saw.
struct rl_button_state {
    bool down;
    bool pressed;
};

// A key or button seen down or up: going down counts as a press until the
// next poll forgets the edges, so a tap within one poll is still pressed.
inline void rl_press(rl_button_state& s, bool down) {
    if (down && !s.down) s.pressed = true;
    s.down = down;
}

#endif
