// The null seam's device half: a window that is only a size, a frame loop
// that plays the list of frames handed to null_begin, drawing and sound that
// do nothing but look at their numbers, and stand-in textures, font and sounds.
#include <cmath>
#include <cstring>
#include <utility>

#include "rl/null/rl_null.hpp"

// Replaces the device with a scripted one, so the game's loop can run without a real window,
// graphics or sound. null_begin takes the list of frames, and each EndDrawing runs the optional
// hook, moves one frame on and publishes the previous and current frames through null_before and
// null_now. Several drawing and sound calls check their arguments, and the first failed check is
// kept for null_contract_breach to return. Call null_begin before a run and read the two queries
// after it.
void (*null_after_frame)() = nullptr;

namespace {

constexpr int SHEET_PX = 128;

std::vector<null_frame_t> script;
std::size_t frame = 0;
std::uint64_t ended = 0;
unsigned int next_texture_id = 1;
const char* breach = nullptr;

// With three frames, frame 0 has a blank predecessor, and frame 2 sees frame 1 before it and is
// told to close. An empty script or a frame past the end reads as blank with close set, so a loop
// that heeds close ends.
void tell_frame() {
    null_before = frame > 0 && frame - 1 < script.size() ? script[frame - 1] : null_frame_t{};
    null_now = frame < script.size() ? script[frame] : null_frame_t{};
    if (frame + 1 >= script.size()) null_now.close = true;
}

// Only the first breach is kept, as later ones may just follow from it. The pointer itself is
// stored, so what must outlive the run; the callers here pass literals.
void expect(bool holds, const char* what) {
    if (!holds && !breach) breach = what;
}

bool finite_rect(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

}  // namespace

// Frame 0 is published at once, so input is ready before the first EndDrawing. The hook, the
// window size and the texture ids carry over from an earlier run.
void null_begin(std::vector<null_frame_t> frames) {
    script = std::move(frames);
    frame = 0;
    ended = 0;
    breach = nullptr;
    tell_frame();
}

std::uint64_t null_frames_ended() { return ended; }

const char* null_contract_breach() { return breach; }

// ---- Window and frame ------------------------------------------------------

void InitWindow(int width, int height, const char*) {
    null_screen_width = width;
    null_screen_height = height;
}
void CloseWindow() {}
void EndDrawing() {
    // The hook runs before the step forward, so null_now still describes the frame just drawn.
    if (null_after_frame) null_after_frame();
    ++frame;
    ++ended;
    tell_frame();
}

// ---- Drawing ---------------------------------------------------------------

void ClearBackground(Color) {}
// The bytes run red, green, blue, alpha from the top: 0x11223344 gives red 0x11 and alpha 0x44.
Color GetColor(unsigned int hex) {
    return Color{static_cast<unsigned char>(hex >> 24), static_cast<unsigned char>(hex >> 16),
                 static_cast<unsigned char>(hex >> 8), static_cast<unsigned char>(hex)};
}
void DrawRectangle(int, int, int, int, Color) {}
void DrawTexture(Texture2D, int, int, Color) {}
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                    float rotation, Color) {
    expect(finite_rect(source) && finite_rect(dest), "a texture rectangle is not finite");
    expect(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(rotation),
           "a texture origin or rotation is not finite");
    // Every cell the game names lies inside its sheet.
    if (texture.id != 0)
        expect(source.x >= 0 && source.y >= 0 && source.x + source.width <= SHEET_PX &&
                   source.y + source.height <= SHEET_PX,
               "a texture source lies outside its sheet");
}

// ---- Images, textures and fonts -------------------------------------------

Image LoadImage(const char*) { return Image{nullptr, 0, 0, 0, 0}; }
void UnloadImage(Image) {}
Texture2D LoadTexture(const char*) {
    // Ids start at 1 because 0 marks a failed load, so both sheets count as loaded here.
    return Texture2D{next_texture_id++, SHEET_PX, SHEET_PX, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}
void UnloadTexture(Texture2D) {}
Font LoadFont(const char*) { return Font{32, 0, 4, Texture2D{}, nullptr, nullptr}; }
void UnloadFont(Font) {}
Vector2 MeasureTextEx(Font, const char* text, float fontSize, float) {
    expect(text != nullptr && std::isfinite(fontSize), "a measured text or its size is unusable");
    if (!text) return Vector2{0, 0};
    // Each byte counts as one full size wide, line breaks included: five characters at size 20
    // measure 100.
    return Vector2{float(std::strlen(text)) * fontSize, fontSize};
}
void DrawTextEx(Font, const char* text, Vector2 position, float fontSize, float, Color) {
    expect(text != nullptr && std::isfinite(position.x) && std::isfinite(position.y) &&
               std::isfinite(fontSize),
           "a drawn text, its position or its size is unusable");
}

// ---- Audio -----------------------------------------------------------------

void InitAudioDevice() {}
void CloseAudioDevice() {}
// Reporting a ready device lets sound code that tests for one go on to the volume check below.
bool IsAudioDeviceReady() { return true; }
Sound LoadSound(const char*) { return Sound{AudioStream{nullptr, nullptr, 44100, 16, 1}, 1}; }
void UnloadSound(Sound) {}
void SetSoundVolume(Sound, float volume) {
    expect(volume >= 0.0f && volume <= 1.0f, "a sound volume lies outside 0..1");
}
void PlaySound(Sound) {}
