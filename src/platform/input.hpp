// Named input actions bound to keys, gamepad 0's buttons and its left stick.
#ifndef GLIMMERPATH_INPUT_HPP
#define GLIMMERPATH_INPUT_HPP

#include "platform/utils.hpp"

// The keyboard's keys by the library's key codes.
enum keyboard_key_t : uint32_t {
    K_NULL = 0,
    K_APOSTROPHE = 39,
    K_COMMA = 44,
    K_MINUS = 45,
    K_PERIOD = 46,
    K_SLASH = 47,
    K_ZERO = 48,
    K_ONE = 49,
    K_TWO = 50,
    K_THREE = 51,
    K_FOUR = 52,
    K_FIVE = 53,
    K_SIX = 54,
    K_SEVEN = 55,
    K_EIGHT = 56,
    K_NINE = 57,
    K_SEMICOLON = 59,
    K_EQUAL = 61,
    K_A = 65,
    K_B = 66,
    K_C = 67,
    K_D = 68,
    K_E = 69,
    K_F = 70,
    K_G = 71,
    K_H = 72,
    K_I = 73,
    K_J = 74,
    K_K = 75,
    K_L = 76,
    K_M = 77,
    K_N = 78,
    K_O = 79,
    K_P = 80,
    K_Q = 81,
    K_R = 82,
    K_S = 83,
    K_T = 84,
    K_U = 85,
    K_V = 86,
    K_W = 87,
    K_X = 88,
    K_Y = 89,
    K_Z = 90,
    K_LEFT_BRACKET = 91,
    K_BACKSLASH = 92,
    K_RIGHT_BRACKET = 93,
    K_GRAVE = 96,
    K_SPACE = 32,
    K_ESCAPE = 256,
    K_ENTER = 257,
    K_TAB = 258,
    K_BACKSPACE = 259,
    K_INSERT = 260,
    K_DELETE = 261,
    K_RIGHT = 262,
    K_LEFT = 263,
    K_DOWN = 264,
    K_UP = 265,
    K_PAGE_UP = 266,
    K_PAGE_DOWN = 267,
    K_HOME = 268,
    K_END = 269,
    K_CAPS_LOCK = 280,
    K_SCROLL_LOCK = 281,
    K_NUM_LOCK = 282,
    K_PRINT_SCREEN = 283,
    K_PAUSE = 284,
    K_F1 = 290,
    K_F2 = 291,
    K_F3 = 292,
    K_F4 = 293,
    K_F5 = 294,
    K_F6 = 295,
    K_F7 = 296,
    K_F8 = 297,
    K_F9 = 298,
    K_F10 = 299,
    K_F11 = 300,
    K_F12 = 301,
    K_LEFT_SHIFT = 340,
    K_LEFT_CONTROL = 341,
    K_LEFT_ALT = 342,
    K_LEFT_SUPER = 343,
    K_RIGHT_SHIFT = 344,
    K_RIGHT_CONTROL = 345,
    K_RIGHT_ALT = 346,
    K_RIGHT_SUPER = 347,
    K_KB_MENU = 348,
    K_KP_0 = 320,
    K_KP_1 = 321,
    K_KP_2 = 322,
    K_KP_3 = 323,
    K_KP_4 = 324,
    K_KP_5 = 325,
    K_KP_6 = 326,
    K_KP_7 = 327,
    K_KP_8 = 328,
    K_KP_9 = 329,
    K_KP_DECIMAL = 330,
    K_KP_DIVIDE = 331,
    K_KP_MULTIPLY = 332,
    K_KP_SUBTRACT = 333,
    K_KP_ADD = 334,
    K_KP_ENTER = 335,
    K_KP_EQUAL = 336,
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
