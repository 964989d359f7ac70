// The null seam: every library call the game makes, answered without a
// device. Sheets are 128 x 128 pixels, text is 32 pixels to a character at
// size 32, and every draw is checked for finite numbers inside its sheet.
#include "null_seam.hpp"

#include <cmath>
#include <cstring>

#include "fuzz_support.hpp"
#include "platform/utils.hpp"
#include "rl/rl.hpp"

namespace {

// LoadTexture reports this size and DrawTexturePro checks against it, so the two must stay equal.
constexpr int SHEET_PX = 128;

std::vector<null_frame_t> script;
std::size_t frame = 0;
float frame_seconds = 1.0f / 60.0f;
std::uint64_t ended = 0;
// Starts at 1 because DrawTexturePro skips its bounds check for id 0. null_begin does not reset
// it, so ids carry on from run to run.
unsigned int next_texture_id = 1;

// Past the end of the script, or with an empty one, nothing is held.
std::uint8_t held_in(std::size_t k) { return k < script.size() ? script[k].held : 0; }

// Multiplying by 1000000 before dividing by 60 keeps rounding from adding up: frame 1 is 16666
// microseconds after the start and frame 60 exactly one second.
void pin_clock() {
    // 60 frames a second from a fixed start, in whole microseconds.
    std::int64_t us = 1000000000LL * 1000000LL + std::int64_t(frame) * 1000000LL / 60;
    clock_pinned = true;
    pinned_time.tv_sec = time_t(us / 1000000);
    pinned_time.tv_usec = suseconds_t(us % 1000000);
}

// Which of the frame's bits a key stands for; 0 for keys the fuzzer never holds.
std::uint8_t bit_of_key(int key) {
    switch (key) {
        case KEY_LEFT: return NULL_LEFT;
        case KEY_RIGHT: return NULL_RIGHT;
        case KEY_SPACE: return NULL_JUMP;
        case KEY_UP: return NULL_UP;
        case KEY_DOWN: return NULL_DOWN;
        case KEY_ENTER: return NULL_SELECT;
        case KEY_ESCAPE: return NULL_BACK;
        default: return 0;
    }
}

std::uint8_t bit_of_button(int button) {
    switch (button) {
        case GAMEPAD_BUTTON_LEFT_FACE_LEFT: return NULL_LEFT;
        case GAMEPAD_BUTTON_LEFT_FACE_RIGHT: return NULL_RIGHT;
        case GAMEPAD_BUTTON_LEFT_FACE_UP: return NULL_UP;
        case GAMEPAD_BUTTON_LEFT_FACE_DOWN: return NULL_DOWN;
        // Both bits are returned and button_held only needs an overlap, so jump or select alone
        // holds this button.
        case GAMEPAD_BUTTON_RIGHT_FACE_DOWN: return NULL_JUMP | NULL_SELECT;
        case GAMEPAD_BUTTON_RIGHT_FACE_RIGHT: return NULL_BACK;
        default: return 0;
    }
}

// NULL_PAD picks the device for the whole frame: 0x81 holds the left face button and no key, 0x01
// the left key and no button.
bool key_held(std::size_t k, int key) {
    std::uint8_t held = held_in(k);
    return !(held & NULL_PAD) && (held & bit_of_key(key));
}

bool button_held(std::size_t k, int gamepad, int button) {
    std::uint8_t held = held_in(k);
    return gamepad == 0 && (held & NULL_PAD) && (held & bit_of_button(button));
}

// Only finiteness is required here, so a destination may lie partly or wholly off the screen.
void check_rect(const Rectangle& r) {
    FUZZ_CHECK(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
               std::isfinite(r.height));
}

}  // namespace

// Starts a run from frame 0. The clock is pinned last because it is computed from frame, so code
// that runs before the first EndDrawing already sees this run's start time.
void null_begin(std::vector<null_frame_t> frames, float frame_time) {
    script = std::move(frames);
    frame = 0;
    ended = 0;
    frame_seconds = frame_time;
    running = 1;
    pin_clock();
}

std::uint64_t null_frames_ended() { return ended; }

void (*null_after_frame)() = nullptr;

// ---- Window and frame ------------------------------------------------------

void InitWindow(int, int, const char*) {}
// Becomes true while the last scripted frame is current: with three frames it is false at 0 and 1,
// true at 2. Adding to frame, rather than subtracting from size(), keeps an empty script from
// wrapping round.
bool WindowShouldClose() { return frame + 1 >= script.size(); }
void CloseWindow() {}
void SetWindowIcon(Image) {}
int GetScreenWidth() { return 960; }
int GetScreenHeight() { return 544; }
void SetExitKey(int) {}
void SetTargetFPS(int) {}
float GetFrameTime() { return frame_seconds; }
void BeginDrawing() {}
// The hook runs before frame advances, so it still sees the input and clock of the frame just
// drawn. pin_clock must follow the increment to give the next frame its time.
void EndDrawing() {
    if (null_after_frame) null_after_frame();
    ++frame;
    ++ended;
    pin_clock();
}

// ---- Drawing ---------------------------------------------------------------

void ClearBackground(Color) {}
// The top byte is red and the lowest alpha, each cast keeping only the low 8 bits: 0x11223344
// gives 0x11, 0x22, 0x33, 0x44.
Color GetColor(unsigned int hex) {
    return Color{static_cast<unsigned char>(hex >> 24), static_cast<unsigned char>(hex >> 16),
                 static_cast<unsigned char>(hex >> 8), static_cast<unsigned char>(hex)};
}
void DrawRectangle(int, int, int, int, Color) {}
void DrawTexture(Texture2D, int, int, Color) {}
// A source may touch the sheet's far edge: x 112 with width 16 ends at 128 and passes, x 113
// fails.
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                    float rotation, Color) {
    check_rect(source);
    check_rect(dest);
    FUZZ_CHECK(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(rotation));
    // Every cell the game names lies inside its sheet.
    if (texture.id != 0)
        FUZZ_CHECK(source.x >= 0 && source.y >= 0 && source.x + source.width <= SHEET_PX &&
                   source.y + source.height <= SHEET_PX);
}

// ---- Images, textures and fonts -------------------------------------------

Image LoadImage(const char*) { return Image{nullptr, 0, 0, 0, 0}; }
void UnloadImage(Image) {}
Texture2D LoadTexture(const char*) {
    return Texture2D{next_texture_id++, SHEET_PX, SHEET_PX, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}
void UnloadTexture(Texture2D) {}
Font LoadFont(const char*) { return Font{32, 0, 4, Texture2D{}, nullptr, nullptr}; }
void UnloadFont(Font) {}
// Width counts bytes, line breaks included, and height is one line whatever the text: "PLAY" at
// size 20 measures 80 by 20.
Vector2 MeasureTextEx(Font, const char* text, float fontSize, float) {
    FUZZ_CHECK(text != nullptr && std::isfinite(fontSize));
    return Vector2{float(std::strlen(text)) * fontSize, fontSize};
}
void DrawTextEx(Font, const char* text, Vector2 position, float fontSize, float, Color) {
    FUZZ_CHECK(text != nullptr && std::isfinite(position.x) && std::isfinite(position.y) &&
               std::isfinite(fontSize));
}

// ---- Audio -----------------------------------------------------------------

void InitAudioDevice() {}
void CloseAudioDevice() {}
bool IsAudioDeviceReady() { return true; }
Sound LoadSound(const char*) { return Sound{AudioStream{nullptr, nullptr, 44100, 16, 1}, 1}; }
void UnloadSound(Sound) {}
// NaN fails both comparisons, so it is rejected along with volumes out of range.
void SetSoundVolume(Sound, float volume) { FUZZ_CHECK(volume >= 0.0f && volume <= 1.0f); }
void PlaySound(Sound) {}

// ---- Input -----------------------------------------------------------------

bool IsKeyDown(int key) { return key_held(frame, key); }
// A key held over several frames is pressed only in the first. Frame 0 has no predecessor, so a
// key held there counts as pressed, and the frame > 0 test keeps frame - 1 from wrapping.
bool IsKeyPressed(int key) { return key_held(frame, key) && !(frame > 0 && key_held(frame - 1, key)); }
bool IsGamepadButtonDown(int gamepad, int button) { return button_held(frame, gamepad, button); }
// The previous frame is judged for the pad alone, so going from a held left key to the pad's left
// is a fresh press.
bool IsGamepadButtonPressed(int gamepad, int button) {
    return button_held(frame, gamepad, button) &&
           !(frame > 0 && button_held(frame - 1, gamepad, button));
}
// The sticks stay at rest, so pad movement comes from the buttons.
float GetGamepadAxisMovement(int, int) { return 0.0f; }
