// Keyboard and gamepad 0 in the browser: KeyboardEvent.code in raylib's key
// numbering, the Gamepad API's standard mapping in raylib's button numbering,
// and the per-frame press edges, as the desktop build keeps them.
#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "rl/rl.hpp"
#include "rl/rl_input_core.hpp"
#include "rl/rl_key_list.hpp"
#include "rl/web/rl_web.hpp"

namespace {

constexpr int MAX_EVENTS = 256;

struct code_key {
    std::string_view code;
    short key;
};

// Physical key positions, by the names KeyboardEvent.code gives them.
constexpr code_key code_table[] = {
#define CODE_KEY(name, sdl, code) {code, KEY_##name},
    RL_KEY_LIST(CODE_KEY)
#undef CODE_KEY
};

// The standard mapping's buttons 0..16 in raylib's numbering; 6 and 7 are
// the lower triggers.
constexpr std::array<signed char, 17> standard_buttons = [] {
    std::array<signed char, 17> t{};
#define STANDARD_BUTTON(name, sdl, standard) t[standard] = GAMEPAD_BUTTON_##name;
    RL_PAD_BUTTON_LIST(STANDARD_BUTTON)
#undef STANDARD_BUTTON
    t[6] = GAMEPAD_BUTTON_LEFT_TRIGGER_2;
    t[7] = GAMEPAD_BUTTON_RIGHT_TRIGGER_2;
    return t;
}();
static_assert([] {
    for (signed char b : standard_buttons)
        if (b == GAMEPAD_BUTTON_UNKNOWN) return false;
    return true;
}(), "every standard button is read");

rl_button_state keys[RL_KEY_SLOTS];

// Gamepad 0 as last read: the pad's arrival number (0 for none), its
// buttons, and its six axes (sticks -1..1 with the dead zone, triggers
// -1 released .. 1 full).
int pad_serial = 0;
rl_button_state pad_buttons[RL_BUTTON_SLOTS];
float pad_axes[6];

// Reads gamepad 0 into raw (17 standard button values, 4 stick axes);
// returns its arrival number, 0 without a standard-mapped pad.
EM_JS(int, rlweb_read_gamepad, (float* raw), {
    return Module.rlweb ? Module.rlweb.readGamepad(raw >> 2) : 0;
});

// Moves up to max queued key events into out as (key, down) pairs; returns the count.
EM_JS(int, rlweb_take_key_events, (int* out, int max), {
    return Module.rlweb ? Module.rlweb.takeKeyEvents(out >> 2, max) : 0;
});

void read_gamepad() {
    float raw[17 + 4] = {};
    int serial = rlweb_read_gamepad(raw);
    if (serial == 0) {
        pad_serial = 0;
        for (auto& b : pad_buttons) b = rl_button_state{false, false};
        for (float& a : pad_axes) a = 0.0f;
        return;
    }
    bool arrived = serial != pad_serial;
    pad_serial = serial;
    bool down[RL_BUTTON_SLOTS] = {};
    for (int i = 0; i < 17; ++i) {
        int b = standard_buttons[i];
        // Triggers are buttons 6 and 7 with a 0..1 value.
        if (i == 6 || i == 7) {
            float t = std::fmin(std::fmax(raw[i], 0.0f), 1.0f) * 2.0f - 1.0f;
            pad_axes[i == 6 ? GAMEPAD_AXIS_LEFT_TRIGGER : GAMEPAD_AXIS_RIGHT_TRIGGER] = t;
            down[b] = t > RL_TRIGGER_BUTTON_POINT;
        } else {
            down[b] = raw[i] > 0.5f;
        }
    }
    for (int a = 0; a < 4; ++a) pad_axes[a] = rl_web_stick(raw[17 + a]);
    for (int b = 0; b < RL_BUTTON_SLOTS; ++b) {
        // What a pad holds as it arrives was not pressed in this frame.
        if (arrived) pad_buttons[b] = rl_button_state{down[b], false};
        else rl_press(pad_buttons[b], down[b]);
    }
}

}  // namespace

void (*rl_web_input_hook)() = nullptr;

extern "C" {
// The page asks for each event's key number: a pure lookup, safe while the
// game's loop waits for the next frame.
EMSCRIPTEN_KEEPALIVE int rl_web_key_code(const char* code) { return rl_web_key_from_code(code); }
}

int rl_web_key_from_code(const char* code) {
    if (!code) return KEY_NULL;
    std::string_view c(code, strnlen(code, 32));
    for (const code_key& e : code_table)
        if (e.code == c) return e.key;
    return KEY_NULL;
}

void rl_web_key_event(int key, bool down) {
    if (key > 0 && key < RL_KEY_SLOTS) rl_press(keys[key], down);
}

void rl_web_keys_release_all() {
    for (auto& k : keys) k.down = false;
}

float rl_web_stick(float value) {
    if (!(value == value)) return 0.0f;  // NaN from a broken pad
    float v = std::fmin(std::fmax(value, -1.0f), 1.0f);
    return std::fabs(v) < RL_STICK_DEAD_ZONE ? 0.0f : v;
}

void rl_web_script_pad(std::uint32_t buttons, float lx, float ly) {
    pad_serial = 1;
    for (int b = 0; b < RL_BUTTON_SLOTS; ++b) rl_press(pad_buttons[b], (buttons >> b & 1u) != 0);
    for (float& a : pad_axes) a = 0.0f;
    pad_axes[GAMEPAD_AXIS_LEFT_X] = lx;
    pad_axes[GAMEPAD_AXIS_LEFT_Y] = ly;
}

void rl_web_input_poll() {
    for (auto& k : keys) k.pressed = false;
    for (auto& b : pad_buttons) b.pressed = false;
    int events[2 * MAX_EVENTS];
    // Events are applied in the order they came, so a tap that goes down and
    // up between two frames still counts as pressed in the next one.
    for (int n; (n = rlweb_take_key_events(events, MAX_EVENTS)) > 0;) {
        for (int i = 0; i < n; ++i) {
            int key = events[2 * i], down = events[2 * i + 1];
            if (key < 0) rl_web_keys_release_all();
            else rl_web_key_event(key, down != 0);
        }
        if (n < MAX_EVENTS) break;
    }
    read_gamepad();
    if (rl_web_input_hook) rl_web_input_hook();
}

bool IsKeyDown(int key) { return key > 0 && key < RL_KEY_SLOTS && keys[key].down; }

bool IsKeyPressed(int key) { return key > 0 && key < RL_KEY_SLOTS && keys[key].pressed; }

bool IsGamepadButtonDown(int gamepad, int button) {
    return gamepad == 0 && pad_serial != 0 && button > 0 && button < RL_BUTTON_SLOTS &&
           pad_buttons[button].down;
}

bool IsGamepadButtonPressed(int gamepad, int button) {
    return gamepad == 0 && pad_serial != 0 && button > 0 && button < RL_BUTTON_SLOTS &&
           pad_buttons[button].pressed;
}

float GetGamepadAxisMovement(int gamepad, int axis) {
    if (gamepad != 0 || pad_serial == 0 || axis < 0 || axis > GAMEPAD_AXIS_RIGHT_TRIGGER) return 0.0f;
    return pad_axes[axis];
}
