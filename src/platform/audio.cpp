// The four sound effects: the audio device, loading, and playing by id.
#include "platform/audio.hpp"

// Keeps one loaded sound per effect id: audio_init fills the array, audio_sfx_play reads it and
// sfx_level at each call, and audio_free empties it.
Sound sounds[SFX_COUNT] = {};
double sfx_level = 1.0;

namespace {

// Indexed by effect id, so the order must match the SFX_ values.
constexpr const char* SFX_FILES[SFX_COUNT] = {
    "assets/death.ogg",
    "assets/next.ogg",
    "assets/pickup.ogg",
    "assets/select.ogg",
};

}  // namespace

void audio_init() {
    InitAudioDevice();
    for (int id = 0; id < SFX_COUNT; ++id) sounds[id] = LoadSound(SFX_FILES[id]);
}

void audio_free() {
    for (int id = 0; id < SFX_COUNT; ++id) {
        UnloadSound(sounds[id]);
        sounds[id] = Sound{};
    }
    CloseAudioDevice();
}

void audio_sfx_play(int id) {
    if (!IsAudioDeviceReady() || id < 0 || id >= SFX_COUNT) return;
    SetSoundVolume(sounds[id], float(sfx_level));
    PlaySound(sounds[id]);
}
