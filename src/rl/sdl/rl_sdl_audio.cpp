// The audio half of the SDL seam, on SDL2_mixer: the device, and sounds that
// each own one mixer channel, so replaying a sound restarts it while
// different sounds mix.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "file/file.hpp"
#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "rl/rl_sound_length.hpp"

// The seam's voice record behind Sound.stream.buffer.
struct rAudioBuffer {
    Mix_Chunk* chunk;
    int channel;
    float volume;  // linear gain, applied at the next PlaySound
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

Uint32 little_endian_u32(const unsigned char* p) {
    return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16 | Uint32(p[3]) << 24;
}

// Only Ogg and WAV are decoded: SDL_mixer would also take FLAC, MP3, AIFF and
// more by their content, through decoders the game never needs (its FLAC
// path leaks on a damaged file).
bool is_ogg_or_wav(const std::vector<unsigned char>& b) {
    if (b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0) return true;
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}

// SDL's WAV reader allocates what a chunk claims before reading it, so a RIFF
// file whose chunks claim more than the file holds is refused here. Ogg is
// decoded as it streams and needs no such check.
bool riff_chunks_fit(const std::vector<unsigned char>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return true;
    for (size_t at = 12; at + 8 <= b.size();) {
        size_t length = little_endian_u32(b.data() + at + 4);
        if (length > b.size() - at - 8) return false;
        at += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
    return true;
}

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
    if (!file_read_whole(fileName, MAX_SOUND_FILE, &bytes) || !is_ogg_or_wav(bytes) || !riff_chunks_fit(bytes)) {
        std::fprintf(stderr, "WARNING: SOUND: Could not load %s: unreadable or damaged\n", fileName);
        return empty_sound();
    }
    // The whole sound is decoded into memory: one that would play for hours
    // is refused before a byte of it is.
    if (sound_seconds_at_most(bytes.data(), bytes.size()) > MAX_SOUND_SECONDS) {
        std::fprintf(stderr, "WARNING: SOUND: Could not load %s: longer than %g seconds\n", fileName,
                     MAX_SOUND_SECONDS);
        return empty_sound();
    }
    // Closed here, not by SDL_mixer: version 2.6 leaks what it was handed
    // when the data is too short to tell its format.
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    Mix_Chunk* chunk = file ? Mix_LoadWAV_RW(file, 0) : nullptr;
    if (file) SDL_RWclose(file);
    if (!chunk) {
        std::fprintf(stderr, "WARNING: SOUND: Could not load %s: %s\n", fileName, Mix_GetError());
        return empty_sound();
    }
    int channel = take_channel();
    auto* voice = channel >= 0 ? new (std::nothrow) rAudioBuffer{chunk, channel, 1.0f} : nullptr;
    if (!voice) {
        if (channel >= 0) channel_taken[size_t(channel)] = false;
        Mix_FreeChunk(chunk);
        return empty_sound();
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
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
