// The fuzzers' held bits as the null seam's frames (see fuzz_input.hpp).
#include "fuzz_input.hpp"

namespace {

struct bit_binding_t {
    std::uint8_t bits;  // any of these held holds the code
    int code;           // KEY_ or GAMEPAD_BUTTON_ value
};

// Each entry is tested on its own, so one byte can hold several keys: 0x05, NULL_LEFT | NULL_JUMP,
// sets both KEY_LEFT and KEY_SPACE.
constexpr bit_binding_t KEY_BITS[] = {
    {NULL_LEFT, KEY_LEFT}, {NULL_RIGHT, KEY_RIGHT}, {NULL_JUMP, KEY_SPACE},
    {NULL_UP, KEY_UP},     {NULL_DOWN, KEY_DOWN},   {NULL_SELECT, KEY_ENTER},
    {NULL_BACK, KEY_ESCAPE},
};

// The entry that joins NULL_JUMP and NULL_SELECT is a mask: either bit alone is enough to hold the
// button.
constexpr bit_binding_t BUTTON_BITS[] = {
    {NULL_LEFT, GAMEPAD_BUTTON_LEFT_FACE_LEFT},
    {NULL_RIGHT, GAMEPAD_BUTTON_LEFT_FACE_RIGHT},
    {NULL_UP, GAMEPAD_BUTTON_LEFT_FACE_UP},
    {NULL_DOWN, GAMEPAD_BUTTON_LEFT_FACE_DOWN},
    {NULL_JUMP | NULL_SELECT, GAMEPAD_BUTTON_RIGHT_FACE_DOWN},
    {NULL_BACK, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
};

}  // namespace

std::vector<null_frame_t> fuzz_frames(const std::vector<std::uint8_t>& held, float frame_time) {
    std::vector<null_frame_t> frames(held.empty() ? 1 : held.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        null_frame_t& f = frames[k];
        std::uint8_t bits = k < held.size() ? held[k] : 0;
        if (bits & NULL_PAD) {
            for (const bit_binding_t& b : BUTTON_BITS)
                if (bits & b.bits) f.buttons |= 1u << b.code;
        } else {
            for (const bit_binding_t& b : KEY_BITS)
                if (bits & b.bits) f.keys.set(std::size_t(b.code));
        }
        f.frame_seconds = frame_time;
        // The time of day follows the frame's index, not frame_time, so frames of 2.5/60 s get the
        // same clock times as frames of 1/60 s.
        f.time_of_day = null_time_of_frame(NULL_CLOCK_START_US, k);
    }
    return frames;
}
