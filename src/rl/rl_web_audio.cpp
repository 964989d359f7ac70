// The web seam's sounds: the same Ogg (or WAV) files decoded by Web Audio,
// one voice per sound (a new start stops the last one), a linear gain kept
// with each sound. Browsers hold sound back until the player first presses a
// key or clicks; until then a sound that starts plays nothing.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rl/rl.hpp"
#include "rl/rl_web.hpp"
#include "rl/rl_sound_length.hpp"

// The seam's voice record behind Sound::stream.buffer.
struct rAudioBuffer {
    int slot;      // the page's decoded buffer, from 1
    float volume;  // linear gain for the next start
};

namespace {

constexpr int MAX_SOUNDS = 32;
constexpr long MAX_SOUND_FILE = 8L << 20;
rAudioBuffer voices[MAX_SOUNDS];
int voices_used = 0;
bool device_open = false;

EM_JS(int, rlweb_audio_open, (), { return Module.rlweb.audioOpen(); });
EM_JS(void, rlweb_audio_close, (), { Module.rlweb.audioClose(); });
// Decodes the bytes; the slot (from 1) and the sample frames, or 0 on failure.
EM_ASYNC_JS(int, rlweb_audio_decode, (const unsigned char* data, int size, int* frames, int* rate), {
    return await Module.rlweb.audioDecode(data, size, frames >> 2, rate >> 2);
});
EM_JS(void, rlweb_audio_play, (int slot, float volume), { Module.rlweb.audioPlay(slot, volume); });
EM_JS(void, rlweb_audio_unload, (int slot), { Module.rlweb.audioUnload(slot); });

rAudioBuffer* voice_of(const Sound& sound) {
    for (int i = 0; i < voices_used; ++i)
        if (sound.stream.buffer == &voices[i]) return voices[i].slot ? &voices[i] : nullptr;
    return nullptr;
}

// Only the containers the desktop build decodes: Ogg, and RIFF WAVE.
bool known_container(const unsigned char* b, long size) {
    if (size >= 4 && std::memcmp(b, "OggS", 4) == 0) return true;
    return size >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0;
}

}  // namespace

void InitAudioDevice() {
    device_open = rlweb_audio_open() != 0;
    if (!device_open) std::fprintf(stderr, "WARNING: AUDIO: This browser has no Web Audio; the game is silent\n");
}

void CloseAudioDevice() {
    if (device_open) rlweb_audio_close();
    device_open = false;
    voices_used = 0;
}

bool IsAudioDeviceReady() { return device_open; }

Sound LoadSound(const char* fileName) {
    Sound none{};
    if (!device_open || !fileName || voices_used == MAX_SOUNDS) return none;
    unsigned char* data = nullptr;
    long size = 0;
    if (!rl_web_read_file(fileName, MAX_SOUND_FILE, &data, &size)) {
        std::fprintf(stderr, "WARNING: SOUND: Failed to load %s: cannot be read\n", fileName);
        return none;
    }
    // The browser decodes the whole sound into memory: one that would play
    // for hours is refused before it is handed over.
    if (sound_seconds_at_most(data, size_t(size)) > MAX_SOUND_SECONDS) {
        std::free(data);
        std::fprintf(stderr, "WARNING: SOUND: Failed to load %s: longer than %g seconds\n", fileName,
                     MAX_SOUND_SECONDS);
        return none;
    }
    int frames = 0, rate = 0, slot = 0;
    if (known_container(data, size)) slot = rlweb_audio_decode(data, int(size), &frames, &rate);
    std::free(data);
    if (slot == 0 || frames <= 0) {
        std::fprintf(stderr, "WARNING: SOUND: Failed to load %s: not a sound this game plays\n", fileName);
        if (slot) rlweb_audio_unload(slot);
        return none;
    }
    rAudioBuffer* v = &voices[voices_used++];
    *v = rAudioBuffer{slot, 1.0f};
    Sound s{};
    s.stream.buffer = v;
    s.stream.sampleRate = unsigned(rate);
    s.stream.sampleSize = 32;
    s.stream.channels = 2;
    s.frameCount = unsigned(frames);
    return s;
}

void UnloadSound(Sound sound) {
    rAudioBuffer* v = voice_of(sound);
    if (!v) return;
    rlweb_audio_unload(v->slot);
    v->slot = 0;
}

void SetSoundVolume(Sound sound, float volume) {
    if (rAudioBuffer* v = voice_of(sound)) v->volume = volume;
}

void PlaySound(Sound sound) {
    rAudioBuffer* v = voice_of(sound);
    if (!device_open || !v) return;
    rlweb_audio_play(v->slot, v->volume);
}
