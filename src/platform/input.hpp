// Named input actions bound to keys, gamepad 0's buttons and its left stick.
#ifndef GLIMMERPATH_INPUT_HPP
#define GLIMMERPATH_INPUT_HPP

#include "platform/utils.hpp"
#include "rl/rl_key_list.hpp"

// The keyboard's keys, named after the library's key codes and equal to them:
// K_NULL, then one K_ per key of the key list (K_SPACE, K_ENTER, K_UP, ...).
#define GLIMMERPATH_K_KEY(name, sdl, code) K_##name = KEY_##name,
enum keyboard_key_t : uint32_t {
    K_NULL = KEY_NULL,
    RL_KEY_LIST(GLIMMERPATH_K_KEY)
};
#undef GLIMMERPATH_K_KEY

// Gamepad buttons as a bit set. A and CR read the same button, as do B and CI;
// X, SQ, Y and TR are in the set but read nothing.
enum gamepad_button_t : uint32_t {
    GAMEPAD_NULL = 0,
    GAMEPAD_A = 1,
    GAMEPAD_CR = 2,
    GAMEPAD_B = 4,
    GAMEPAD_CI = 8,
    GAMEPAD_X = 16,
    GAMEPAD_SQ = 32,
    GAMEPAD_Y = 64,
    GAMEPAD_TR = 128,
    GAMEPAD_LEFT = 256,
    GAMEPAD_RIGHT = 512,
    GAMEPAD_UP = 1024,
    GAMEPAD_DOWN = 2048,
};

struct keybind_t {
    const char* id;              // action name; null ends the table
    uint axis_id;                // 0 none, 1 left stick x, 2 left stick y
    uint32_t gamepad_button;     // gamepad_button_t bits
    keyboard_key_t key_codes[4]; // by priority; ends at the first K_NULL
};

extern const keybind_t keybindings[];

// The action's held value now: -1, 0 or +1.
float get_input(const char* id);
// The action's value in the frame its press began: -1, 0 or +1; else 0.
i8 get_input_pressed(const char* id);

#endif
