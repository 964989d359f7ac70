// The audio half of the SDL seam, on SDL2_mixer: the device, and sounds that
// each own one mixer channel, so replaying a sound restarts it while
// different sounds mix.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "file/file.hpp"
#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "rl/sdl/rl_sdl_audio_decode.hpp"
#include "rl/rl_sound_length.hpp"

// The seam's voice record behind Sound.stream.buffer.
struct rAudioBuffer {
    Mix_Chunk* chunk;
    int channel;
    float volume;  // linear gain, applied at the next PlaySound
    std::vector<unsigned char> samples;  // what chunk plays, in the mixer's format
};

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int CHUNK_FRAMES = 512;  // about 12 ms: a jump sounds with the jump

bool device_ready = false;
std::vector<bool> channel_taken;

int take_channel() {
    for (size_t i = 0; i < channel_taken.size(); ++i)
        if (!channel_taken[i]) {
            channel_taken[i] = true;
            return int(i);
        }
    int channel = int(channel_taken.size());
    if (Mix_AllocateChannels(channel + 1) < channel + 1) return -1;
    channel_taken.push_back(true);
    return channel;
}

Sound empty_sound() { return Sound{AudioStream{nullptr, nullptr, 0, 0, 0}, 0}; }

// The game's effects are a few kilobytes each.
constexpr size_t MAX_SOUND_FILE = size_t(16) << 20;

}  // namespace

void InitAudioDevice() {
    if (device_ready) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "WARNING: AUDIO: No audio: %s\n", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(SAMPLE_RATE, MIX_DEFAULT_FORMAT, 2, CHUNK_FRAMES) != 0) {
        std::fprintf(stderr, "WARNING: AUDIO: Could not open the audio device: %s\n", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // Channels are handed out one per loaded sound.
    Mix_AllocateChannels(0);
    channel_taken.clear();
    device_ready = true;
}

void CloseAudioDevice() {
    if (!device_ready) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    channel_taken.clear();
    device_ready = false;
}

bool IsAudioDeviceReady() { return device_ready; }

Sound LoadSound(const char* fileName) {
    if (!device_ready || !fileName) return empty_sound();
    std::vector<unsigned char> bytes;
    if (!file_read_whole(fileName, MAX_SOUND_FILE, &bytes)) {
        std::fprintf(stderr, "WARNING: SOUND: Could not load %s: unreadable or damaged\n", fileName);
        return empty_sound();
    }
    // Decoded here, not by SDL_mixer, whose loaders take any format they can
    // sniff and decode it whole: this decoder stops at the limit.
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    auto* voice = new (std::nothrow) rAudioBuffer{nullptr, -1, 1.0f, {}};
    if (!voice) return empty_sound();
    sound_decode_result decoded = sound_decode_bounded(bytes.data(), bytes.size(), {rate, format, channels},
                                                       MAX_SOUND_SECONDS, &voice->samples);
    if (decoded != sound_decode_result::decoded) {
        delete voice;
        if (decoded == sound_decode_result::too_long)
            std::fprintf(stderr, "WARNING: SOUND: Could not load %s: longer than %g seconds\n", fileName,
                         MAX_SOUND_SECONDS);
        else
            std::fprintf(stderr, "WARNING: SOUND: Could not load %s: not a sound this game plays\n", fileName);
        return empty_sound();
    }
    voice->chunk = Mix_QuickLoad_RAW(voice->samples.data(), Uint32(voice->samples.size()));
    voice->channel = voice->chunk ? take_channel() : -1;
    if (voice->channel < 0) {
        if (voice->chunk) Mix_FreeChunk(voice->chunk);
        delete voice;
        std::fprintf(stderr, "WARNING: SOUND: Could not load %s: %s\n", fileName, Mix_GetError());
        return empty_sound();
    }
    Mix_Chunk* chunk = voice->chunk;
    unsigned sample_bytes = SDL_AUDIO_BITSIZE(format) / 8;
    unsigned frame_bytes = sample_bytes * unsigned(channels);
    Sound sound = empty_sound();
    sound.stream.buffer = voice;
    sound.stream.sampleRate = unsigned(rate);
    sound.stream.sampleSize = sample_bytes * 8;
    sound.stream.channels = unsigned(channels);
    sound.frameCount = frame_bytes ? chunk->alen / frame_bytes : 0;
    return sound;
}

void UnloadSound(Sound sound) {
    rAudioBuffer* voice = sound.stream.buffer;
    if (!voice) return;
    if (device_ready) {
        Mix_HaltChannel(voice->channel);
        if (size_t(voice->channel) < channel_taken.size()) channel_taken[size_t(voice->channel)] = false;
    }
    Mix_FreeChunk(voice->chunk);
    delete voice;
}

void SetSoundVolume(Sound sound, float volume) {
    if (!sound.stream.buffer) return;
    sound.stream.buffer->volume = volume;
}

void PlaySound(Sound sound) {
    rAudioBuffer* voice = sound.stream.buffer;
    if (!device_ready || !voice) return;
    float gain = voice->volume;
    if (!(gain > 0.0f)) gain = 0.0f;
    if (gain > 1.0f) gain = 1.0f;
    Mix_Volume(voice->channel, int(std::lround(gain * float(MIX_MAX_VOLUME))));
    // Playing on the sound's own channel cuts off what it was still playing.
    Mix_PlayChannel(voice->channel, voice->chunk, 0);
}

int rl_sound_channel(Sound sound) {
    return sound.stream.buffer ? sound.stream.buffer->channel : -1;
}
