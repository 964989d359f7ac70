// The replay runner's audio device: it always opens, every sound loads, and
// every start of a sound is noted with the volume it was given, for the trace.
#include <cstdio>

#include "replay_seam.hpp"
#include "rl/rl.hpp"

// The runner's voice record behind Sound::stream.buffer.
struct rAudioBuffer {
    int id;         // load order since the device opened
    float volume;   // linear gain for the next start
    bool loaded;    // not yet unloaded
};

namespace {

constexpr int MAX_SOUNDS = 16;
rAudioBuffer voices[MAX_SOUNDS];
int voices_used = 0;
bool device_open = false;

bool file_readable(const char* path) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    std::fclose(f);
    return true;
}

rAudioBuffer* voice_of(const Sound& sound) {
    for (int i = 0; i < voices_used; ++i)
        if (sound.stream.buffer == &voices[i]) return voices[i].loaded ? &voices[i] : nullptr;
    return nullptr;
}

}  // namespace

void replay_audio_reset() {
    voices_used = 0;
    device_open = false;
}

void InitAudioDevice() {
    device_open = true;
    voices_used = 0;
}

void CloseAudioDevice() { device_open = false; }

bool IsAudioDeviceReady() { return device_open; }

Sound LoadSound(const char* fileName) {
    Sound sound{};
    if (voices_used >= MAX_SOUNDS) return sound;
    rAudioBuffer* v = &voices[voices_used];
    *v = rAudioBuffer{voices_used, 1.0f, true};
    ++voices_used;
    sound.stream.buffer = v;
    sound.stream.sampleRate = 44100;
    sound.stream.sampleSize = 16;
    sound.stream.channels = 1;
    // A missing file gives an empty sound, as a real device would; the
    // runner still notes when the game starts it.
    sound.frameCount = file_readable(fileName) ? 1u : 0u;
    return sound;
}

void UnloadSound(Sound sound) {
    if (rAudioBuffer* v = voice_of(sound)) v->loaded = false;
}

void SetSoundVolume(Sound sound, float volume) {
    if (rAudioBuffer* v = voice_of(sound)) v->volume = volume;
}

void PlaySound(Sound sound) {
    rAudioBuffer* v = voice_of(sound);
    if (!device_open || !v) return;
    replay_frame_sounds.push_back(replay_sound_t{v->id, v->volume});
}
