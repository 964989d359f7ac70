// Named input actions bound to keys, gamepad 0's buttons and its left stick.
#ifndef GLIMMERPATH_INPUT_HPP
#define GLIMMERPATH_INPUT_HPP

#include "platform/utils.hpp"

// The keyboard's keys, named after the library's key codes and equal to them.
enum keyboard_key_t : uint32_t {
    K_NULL = KEY_NULL,
    K_APOSTROPHE = KEY_APOSTROPHE,
    K_COMMA = KEY_COMMA,
    K_MINUS = KEY_MINUS,
    K_PERIOD = KEY_PERIOD,
    K_SLASH = KEY_SLASH,
    K_ZERO = KEY_ZERO,
    K_ONE = KEY_ONE,
    K_TWO = KEY_TWO,
    K_THREE = KEY_THREE,
    K_FOUR = KEY_FOUR,
    K_FIVE = KEY_FIVE,
    K_SIX = KEY_SIX,
    K_SEVEN = KEY_SEVEN,
    K_EIGHT = KEY_EIGHT,
    K_NINE = KEY_NINE,
    K_SEMICOLON = KEY_SEMICOLON,
    K_EQUAL = KEY_EQUAL,
    K_A = KEY_A,
    K_B = KEY_B,
    K_C = KEY_C,
    K_D = KEY_D,
    K_E = KEY_E,
    K_F = KEY_F,
    K_G = KEY_G,
    K_H = KEY_H,
    K_I = KEY_I,
    K_J = KEY_J,
    K_K = KEY_K,
    K_L = KEY_L,
    K_M = KEY_M,
    K_N = KEY_N,
    K_O = KEY_O,
    K_P = KEY_P,
    K_Q = KEY_Q,
    K_R = KEY_R,
    K_S = KEY_S,
    K_T = KEY_T,
    K_U = KEY_U,
    K_V = KEY_V,
    K_W = KEY_W,
    K_X = KEY_X,
    K_Y = KEY_Y,
    K_Z = KEY_Z,
    K_LEFT_BRACKET = KEY_LEFT_BRACKET,
    K_BACKSLASH = KEY_BACKSLASH,
    K_RIGHT_BRACKET = KEY_RIGHT_BRACKET,
    K_GRAVE = KEY_GRAVE,
    K_SPACE = KEY_SPACE,
    K_ESCAPE = KEY_ESCAPE,
    K_ENTER = KEY_ENTER,
    K_TAB = KEY_TAB,
    K_BACKSPACE = KEY_BACKSPACE,
    K_INSERT = KEY_INSERT,
    K_DELETE = KEY_DELETE,
    K_RIGHT = KEY_RIGHT,
    K_LEFT = KEY_LEFT,
    K_DOWN = KEY_DOWN,
    K_UP = KEY_UP,
    K_PAGE_UP = KEY_PAGE_UP,
    K_PAGE_DOWN = KEY_PAGE_DOWN,
    K_HOME = KEY_HOME,
    K_END = KEY_END,
    K_CAPS_LOCK = KEY_CAPS_LOCK,
    K_SCROLL_LOCK = KEY_SCROLL_LOCK,
    K_NUM_LOCK = KEY_NUM_LOCK,
    K_PRINT_SCREEN = KEY_PRINT_SCREEN,
    K_PAUSE = KEY_PAUSE,
    K_F1 = KEY_F1,
    K_F2 = KEY_F2,
    K_F3 = KEY_F3,
    K_F4 = KEY_F4,
    K_F5 = KEY_F5,
    K_F6 = KEY_F6,
    K_F7 = KEY_F7,
    K_F8 = KEY_F8,
    K_F9 = KEY_F9,
    K_F10 = KEY_F10,
    K_F11 = KEY_F11,
    K_F12 = KEY_F12,
    K_LEFT_SHIFT = KEY_LEFT_SHIFT,
    K_LEFT_CONTROL = KEY_LEFT_CONTROL,
    K_LEFT_ALT = KEY_LEFT_ALT,
    K_LEFT_SUPER = KEY_LEFT_SUPER,
    K_RIGHT_SHIFT = KEY_RIGHT_SHIFT,
    K_RIGHT_CONTROL = KEY_RIGHT_CONTROL,
    K_RIGHT_ALT = KEY_RIGHT_ALT,
    K_RIGHT_SUPER = KEY_RIGHT_SUPER,
    K_KB_MENU = KEY_KB_MENU,
    K_KP_0 = KEY_KP_0,
    K_KP_1 = KEY_KP_1,
    K_KP_2 = KEY_KP_2,
    K_KP_3 = KEY_KP_3,
    K_KP_4 = KEY_KP_4,
    K_KP_5 = KEY_KP_5,
    K_KP_6 = KEY_KP_6,
    K_KP_7 = KEY_KP_7,
    K_KP_8 = KEY_KP_8,
    K_KP_9 = KEY_KP_9,
    K_KP_DECIMAL = KEY_KP_DECIMAL,
    K_KP_DIVIDE = KEY_KP_DIVIDE,
    K_KP_MULTIPLY = KEY_KP_MULTIPLY,
    K_KP_SUBTRACT = KEY_KP_SUBTRACT,
    K_KP_ADD = KEY_KP_ADD,
    K_KP_ENTER = KEY_KP_ENTER,
    K_KP_EQUAL = KEY_KP_EQUAL,
};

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
