// What both input halves keep alike, the SDL2 seam's and the browser's: the
// size of their key tables (the null seam's frame record takes it too) and
// button tables, the stick's dead zone, the point past which a trigger counts
// as its button, the gamepad's buttons, and the press edge of a key or
// button. The game never includes this.
#ifndef GLIMMERPATH_RL_INPUT_CORE_HPP
#define GLIMMERPATH_RL_INPUT_CORE_HPP

#include "rl/rl.hpp"

// Slots in a key table, one per KEY_* value: 0 to KEY_KB_MENU, the highest.
constexpr int RL_KEY_SLOTS = KEY_KB_MENU + 1;
// Slots in a pad's button table, one per GAMEPAD_BUTTON_* value.
constexpr int RL_BUTTON_SLOTS = GAMEPAD_BUTTON_RIGHT_THUMB + 1;
// A stick reads 0 until it leaves this much of its -1..1 travel.
constexpr float RL_STICK_DEAD_ZONE = 0.1f;
// A trigger counts as its button past a tenth of its -1..1 travel.
constexpr float RL_TRIGGER_BUTTON_POINT = 0.1f;

// Every gamepad button both halves read as a button, once:
// RL_PAD_BUTTON_LIST(row) calls row(NAME, SDL, STANDARD) for each, where
//   NAME      is raylib's name without GAMEPAD_BUTTON_,
//   SDL       is SDL's game controller button without SDL_CONTROLLER_BUTTON_,
//   STANDARD  is its index in the Gamepad API's standard mapping.
// SDL reads the two lower triggers as axes, so they have no row; the
// standard mapping has them as its buttons 6 and 7.
#define RL_PAD_BUTTON_LIST(row)                 \
    row(RIGHT_FACE_DOWN, A, 0)                  \
    row(RIGHT_FACE_RIGHT, B, 1)                 \
    row(RIGHT_FACE_LEFT, X, 2)                  \
    row(RIGHT_FACE_UP, Y, 3)                    \
    row(LEFT_TRIGGER_1, LEFTSHOULDER, 4)        \
    row(RIGHT_TRIGGER_1, RIGHTSHOULDER, 5)      \
    row(MIDDLE_LEFT, BACK, 8)                   \
    row(MIDDLE_RIGHT, START, 9)                 \
    row(LEFT_THUMB, LEFTSTICK, 10)              \
    row(RIGHT_THUMB, RIGHTSTICK, 11)            \
    row(LEFT_FACE_UP, DPAD_UP, 12)              \
    row(LEFT_FACE_DOWN, DPAD_DOWN, 13)          \
    row(LEFT_FACE_LEFT, DPAD_LEFT, 14)          \
    row(LEFT_FACE_RIGHT, DPAD_RIGHT, 15)        \
    row(MIDDLE, GUIDE, 16)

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
