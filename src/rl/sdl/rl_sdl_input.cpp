// Keyboard and gamepad state for the SDL seam: SDL scancodes and controller
// buttons in raylib's numbering, the per-frame press edges, and the
// hot-plugged list of game controllers (pad 0 is the first still connected).
#include <SDL2/SDL.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rl/rl.hpp"
#include "rl/rl_input_core.hpp"
#include "rl/rl_key_list.hpp"
#include "rl/sdl/rl_sdl.hpp"

namespace {

constexpr int MAX_PADS = 8;

// Each SDL scancode's key in raylib's numbering, 0 for keys raylib does not name.
constexpr std::array<short, SDL_NUM_SCANCODES> key_table = [] {
    std::array<short, SDL_NUM_SCANCODES> t{};
#define SCANCODE_KEY(name, sdl, code) t[SDL_SCANCODE_##sdl] = KEY_##name;
    RL_KEY_LIST(SCANCODE_KEY)
#undef SCANCODE_KEY
    return t;
}();

// Two keys of the list on one scancode would leave one of them unreachable.
static_assert([] {
    int listed = 0, mapped = 0;
#define COUNT_KEY(name, sdl, code) ++listed;
    RL_KEY_LIST(COUNT_KEY)
#undef COUNT_KEY
    for (short key : key_table) mapped += key != 0;
    return listed == mapped;
}());

// Each SDL controller button's raylib button, 0 for those raylib does not name.
constexpr std::array<signed char, SDL_CONTROLLER_BUTTON_MAX> button_table = [] {
    std::array<signed char, SDL_CONTROLLER_BUTTON_MAX> t{};
#define CONTROLLER_BUTTON(name, sdl, standard) \
    t[SDL_CONTROLLER_BUTTON_##sdl] = GAMEPAD_BUTTON_##name;
    RL_PAD_BUTTON_LIST(CONTROLLER_BUTTON)
#undef CONTROLLER_BUTTON
    return t;
}();

// Two buttons of the list on one SDL button would leave one of them unread.
static_assert([] {
    int listed = 0, mapped = 0;
#define COUNT_BUTTON(name, sdl, standard) ++listed;
    RL_PAD_BUTTON_LIST(COUNT_BUTTON)
#undef COUNT_BUTTON
    for (signed char button : button_table) mapped += button != 0;
    return listed == mapped;
}());

struct pad_t {
    SDL_GameController* controller;
    SDL_JoystickID id;
    rl_button_state buttons[RL_BUTTON_SLOTS];
};

rl_button_state keys[RL_KEY_SLOTS];
pad_t pads[MAX_PADS];
int pad_count = 0;

int find_pad(SDL_JoystickID id) {
    for (int i = 0; i < pad_count; ++i)
        if (pads[i].id == id) return i;
    return -1;
}

// A pad's held buttons as SDL sees them now, without press edges: what a pad
// holds as it arrives was not pressed in this frame.
void sync_buttons(pad_t& pad) {
    for (auto& b : pad.buttons) b = rl_button_state{false, false};
    for (int sdl = 0; sdl < SDL_CONTROLLER_BUTTON_MAX; ++sdl) {
        int rl = button_table[size_t(sdl)];
        if (rl && SDL_GameControllerGetButton(pad.controller, SDL_GameControllerButton(sdl)))
            pad.buttons[rl].down = true;
    }
    pad.buttons[GAMEPAD_BUTTON_LEFT_TRIGGER_2].down =
        rl_trigger_from_sdl(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) >
        RL_TRIGGER_BUTTON_POINT;
    pad.buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_2].down =
        rl_trigger_from_sdl(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) >
        RL_TRIGGER_BUTTON_POINT;
}

void add_pad(int device_index) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0 || find_pad(id) >= 0) return;
    if (pad_count == MAX_PADS) return;
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) {
        std::fprintf(stderr, "WARNING: GAMEPAD: Could not open controller %d: %s\n", device_index,
                     SDL_GetError());
        return;
    }
    pad_t& pad = pads[pad_count++];
    pad.controller = c;
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    sync_buttons(pad);
}

void remove_pad(SDL_JoystickID id) {
    int i = find_pad(id);
    if (i < 0) return;
    SDL_GameControllerClose(pads[i].controller);
    // The pads behind move up one place, keeping their state: when pad 0
    // goes, the next one connected becomes pad 0.
    for (int j = i; j + 1 < pad_count; ++j) pads[j] = pads[j + 1];
    --pad_count;
    pads[pad_count] = pad_t{};
}

const pad_t* pad_at(int gamepad) {
    return gamepad >= 0 && gamepad < pad_count ? &pads[gamepad] : nullptr;
}

}  // namespace

int rl_key_from_scancode(SDL_Scancode scancode) {
    int s = int(scancode);
    return s >= 0 && s < SDL_NUM_SCANCODES ? int(key_table[size_t(s)]) : int(KEY_NULL);
}

int rl_gamepad_button_from_sdl(SDL_GameControllerButton button) {
    int b = int(button);
    return b >= 0 && b < SDL_CONTROLLER_BUTTON_MAX ? int(button_table[size_t(b)]) : int(GAMEPAD_BUTTON_UNKNOWN);
}

float rl_stick_from_sdl(Sint16 value) {
    // SDL's range is lopsided; divide each side by its own extreme so that
    // full deflection is exactly 1.0 either way.
    float v = value >= 0 ? float(value) / 32767.0f : float(value) / 32768.0f;
    return std::fabs(v) < RL_STICK_DEAD_ZONE ? 0.0f : v;
}

float rl_trigger_from_sdl(Sint16 value) {
    float v = value > 0 ? float(value) / 32767.0f : 0.0f;
    return v * 2.0f - 1.0f;
}

void rl_input_begin_frame() {
    for (auto& k : keys) k.pressed = false;
    for (int i = 0; i < pad_count; ++i)
        for (auto& b : pads[i].buttons) b.pressed = false;
}

void rl_input_handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is no new press.
            if (e.key.repeat) return;
            int key = rl_key_from_scancode(e.key.keysym.scancode);
            if (key != KEY_NULL) rl_press(keys[key], e.type == SDL_KEYDOWN);
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: add_pad(e.cdevice.which); return;
        case SDL_CONTROLLERDEVICEREMOVED: remove_pad(e.cdevice.which); return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            int i = find_pad(e.cbutton.which);
            int button = rl_gamepad_button_from_sdl(SDL_GameControllerButton(e.cbutton.button));
            if (i >= 0 && button != GAMEPAD_BUTTON_UNKNOWN)
                rl_press(pads[i].buttons[button], e.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            int i = find_pad(e.caxis.which);
            if (i < 0) return;
            float t = rl_trigger_from_sdl(e.caxis.value);
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
                rl_press(pads[i].buttons[GAMEPAD_BUTTON_LEFT_TRIGGER_2],
                         t > RL_TRIGGER_BUTTON_POINT);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                rl_press(pads[i].buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_2],
                         t > RL_TRIGGER_BUTTON_POINT);
            return;
        }
        default: return;
    }
}

void rl_input_reset() {
    for (int i = 0; i < pad_count; ++i) SDL_GameControllerClose(pads[i].controller);
    for (auto& p : pads) p = pad_t{};
    pad_count = 0;
    for (auto& k : keys) k = rl_button_state{false, false};
}

int rl_gamepad_count() { return pad_count; }

bool IsKeyDown(int key) { return key > 0 && key < RL_KEY_SLOTS && keys[key].down; }

bool IsKeyPressed(int key) { return key > 0 && key < RL_KEY_SLOTS && keys[key].pressed; }

bool IsGamepadButtonDown(int gamepad, int button) {
    const pad_t* pad = pad_at(gamepad);
    return pad && button > 0 && button < RL_BUTTON_SLOTS && pad->buttons[button].down;
}

bool IsGamepadButtonPressed(int gamepad, int button) {
    const pad_t* pad = pad_at(gamepad);
    return pad && button > 0 && button < RL_BUTTON_SLOTS && pad->buttons[button].pressed;
}

float GetGamepadAxisMovement(int gamepad, int axis) {
    const pad_t* pad = pad_at(gamepad);
    if (!pad) return 0.0f;
    switch (axis) {
        case GAMEPAD_AXIS_LEFT_X: return rl_stick_from_sdl(SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_LEFTX));
        case GAMEPAD_AXIS_LEFT_Y: return rl_stick_from_sdl(SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_LEFTY));
        case GAMEPAD_AXIS_RIGHT_X: return rl_stick_from_sdl(SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_RIGHTX));
        case GAMEPAD_AXIS_RIGHT_Y: return rl_stick_from_sdl(SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_RIGHTY));
        case GAMEPAD_AXIS_LEFT_TRIGGER: return rl_trigger_from_sdl(SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        case GAMEPAD_AXIS_RIGHT_TRIGGER: return rl_trigger_from_sdl(SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        default: return 0.0f;
    }
}
