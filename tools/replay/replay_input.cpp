// The replay runner's keyboard and gamepad 0: what the script holds in this
// frame, and presses as the frames where a key is held after one where it was not.
#include "replay_seam.hpp"
#include "rl/rl.hpp"

namespace {

bool key_in(const frame_input_t& input, int key) {
    return key >= 0 && key < SCRIPT_KEY_SLOTS && input.keys.test(std::size_t(key));
}

bool button_in(const frame_input_t& input, int gamepad, int button) {
    return gamepad == 0 && button >= 0 && button < 32 && (input.buttons >> button & 1u) != 0;
}

}  // namespace

bool IsKeyDown(int key) { return key_in(replay_held, key); }

bool IsKeyPressed(int key) { return key_in(replay_held, key) && !key_in(replay_previous, key); }

bool IsGamepadButtonDown(int gamepad, int button) {
    return button_in(replay_held, gamepad, button);
}

bool IsGamepadButtonPressed(int gamepad, int button) {
    return button_in(replay_held, gamepad, button) && !button_in(replay_previous, gamepad, button);
}

float GetGamepadAxisMovement(int gamepad, int axis) {
    if (gamepad != 0) return 0.0f;
    if (axis == GAMEPAD_AXIS_LEFT_X) return replay_held.lx;
    if (axis == GAMEPAD_AXIS_LEFT_Y) return replay_held.ly;
    return 0.0f;
}
