// The action table and the two queries over keys, buttons and the stick.
#include "platform/input.hpp"

#include <cmath>
#include <cstring>

const keybind_t keybindings[] = {
    {"jump", 0, GAMEPAD_A | GAMEPAD_CR, {K_SPACE, K_UP, K_Z, K_NULL}},
    {"move", 1, GAMEPAD_LEFT | GAMEPAD_RIGHT, {K_LEFT, K_RIGHT, K_NULL, K_NULL}},
    {"select", 0, GAMEPAD_A | GAMEPAD_CR, {K_ENTER, K_NULL, K_NULL, K_NULL}},
    {"back", 0, GAMEPAD_B | GAMEPAD_CI, {K_ESCAPE, K_P, K_NULL, K_NULL}},
    {"menu_y", 2, GAMEPAD_UP | GAMEPAD_DOWN, {K_UP, K_DOWN, K_NULL, K_NULL}},
    // Hides and shows the ghost of the best run; nothing else reads G.
    {"ghost", 0, GAMEPAD_NULL, {K_G, K_NULL, K_NULL, K_NULL}},
    {nullptr, 0, GAMEPAD_NULL, {K_NULL, K_NULL, K_NULL, K_NULL}},
};

namespace {

const keybind_t* find_binding(const char* id) {
    if (!id) return nullptr;
    for (const keybind_t* b = keybindings; b->id; ++b)
        if (std::strcmp(b->id, id) == 0) return b;
    return nullptr;
}

// Left and up read as -1 in every binding; every other key as +1.
int key_value(keyboard_key_t key) { return (key == K_LEFT || key == K_UP) ? -1 : 1; }

struct pad_source_t {
    uint32_t bits;
    int button;
    int value;
    bool read_for_press;  // the d-pad's left and right only count while held
};

// The order in which the buttons are consulted: the first non-zero decides.
constexpr pad_source_t PAD_SOURCES[] = {
    {GAMEPAD_LEFT, GAMEPAD_BUTTON_LEFT_FACE_LEFT, -1, false},
    {GAMEPAD_RIGHT, GAMEPAD_BUTTON_LEFT_FACE_RIGHT, 1, false},
    {GAMEPAD_UP, GAMEPAD_BUTTON_LEFT_FACE_UP, -1, true},
    {GAMEPAD_DOWN, GAMEPAD_BUTTON_LEFT_FACE_DOWN, 1, true},
    {GAMEPAD_A | GAMEPAD_CR, GAMEPAD_BUTTON_RIGHT_FACE_DOWN, 1, true},
    {GAMEPAD_B | GAMEPAD_CI, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, 1, true},
};

bool pad_active(int button, bool pressed) {
    return pressed ? IsGamepadButtonPressed(0, button) : IsGamepadButtonDown(0, button);
}

bool key_active(keyboard_key_t key, bool pressed) {
    return pressed ? IsKeyPressed(int(key)) : IsKeyDown(int(key));
}

// Buttons first, then keys by priority; the first non-zero value decides.
int buttons_and_keys(const keybind_t* b, bool pressed) {
    for (const pad_source_t& s : PAD_SOURCES) {
        if ((b->gamepad_button & s.bits) == 0 || (pressed && !s.read_for_press)) continue;
        if (pad_active(s.button, pressed)) return s.value;
    }
    for (keyboard_key_t k : b->key_codes) {
        if (k == K_NULL) break;
        if (key_active(k, pressed)) return key_value(k);
    }
    return 0;
}

}  // namespace

float get_input(const char* id) {
    const keybind_t* b = find_binding(id);
    if (!b) return 0.0f;
    int value = buttons_and_keys(b, false);
    if (value == 0 && (b->axis_id == 1 || b->axis_id == 2)) {
        int axis = b->axis_id == 1 ? GAMEPAD_AXIS_LEFT_X : GAMEPAD_AXIS_LEFT_Y;
        float pos = GetGamepadAxisMovement(0, axis);
        // Only a full deflection counts: truncation toward zero.
        if (std::isfinite(pos) && pos >= -1.0f && pos <= 1.0f) value = int(pos);
    }
    return float(value);
}

i8 get_input_pressed(const char* id) {
    const keybind_t* b = find_binding(id);
    if (!b) return 0;
    return i8(buttons_and_keys(b, true));
}
