// The web seam's sounds: the same Ogg (or WAV) files decoded by Web Audio,
// one voice per sound (a new start stops the last one), a linear gain kept
// with each sound. Browsers hold sound back until the player first presses a
// key or clicks; until then a sound that starts plays nothing.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rl/rl.hpp"
#include "rl/web/rl_web.hpp"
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
// Starts decoding the bytes (copied) and answers the slot (from 1) at once:
// the game's first frame does not wait for its sounds. A sound played before
// its decoding ends plays nothing; one that cannot be decoded is reported then.
EM_JS(int, rlweb_audio_decode_start, (const unsigned char* data, int size, const char* name), {
    return Module.rlweb.audioDecodeStart(data, size, UTF8ToString(name));
});
EM_JS(void, rlweb_audio_play, (int slot, float volume), { Module.rlweb.audioPlay(slot, volume); });
EM_JS(void, rlweb_audio_unload, (int slot), { Module.rlweb.audioUnload(slot); });

rAudioBuffer* voice_of(const Sound& sound) {
    for (int i = 0; i < voices_used; ++i)
        if (sound.stream.buffer == &voices[i]) return voices[i].slot ? &voices[i] : nullptr;
    return nullptr;
}

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct length_t {
    unsigned frames = 0;  // 0: not a sound this game plays
    unsigned rate = 0;
};

// The length of an Ogg Vorbis file from its headers, without decoding it:
// the rate from the identification header, the sample frames from the
// granule position of the last page. Only the containers the desktop build
// decodes: Ogg, and RIFF WAVE (its data chunk over the frame size).
length_t length_of(const unsigned char* b, long size) {
    length_t none;
    if (size >= 4 && std::memcmp(b, "OggS", 4) == 0) {
        length_t len;
        for (long i = 0; i + 16 <= size && i < 256; ++i)
            if (std::memcmp(b + i, "\x01vorbis", 7) == 0) {
                len.rate = le32(b + i + 12);
                break;
            }
        for (long i = size - 27; i >= 0; --i)
            if (std::memcmp(b + i, "OggS", 4) == 0) {
                std::uint64_t granule = le32(b + i + 6) | std::uint64_t(le32(b + i + 10)) << 32;
                if (granule > 0 && granule < (std::uint64_t(1) << 31)) len.frames = unsigned(granule);
                break;
            }
        return len.rate ? len : none;
    }
    if (size >= 44 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0) {
        unsigned block = unsigned(b[32]) | unsigned(b[33]) << 8;
        length_t len;
        len.rate = le32(b + 24);
        len.frames = block ? unsigned((size - 44) / long(block)) : 0;
        return len;
    }
    return none;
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
    // The browser decodes the whole sound into memory and cannot be stopped
    // part way: one that would play for hours, or whose length cannot be
    // told, is refused before it is handed over.
    double seconds = sound_seconds_at_most(data, size_t(size));
    if (!(seconds >= 0.0 && seconds <= MAX_SOUND_SECONDS)) {
        std::free(data);
        if (seconds > MAX_SOUND_SECONDS)
            std::fprintf(stderr, "WARNING: SOUND: Failed to load %s: longer than %g seconds\n", fileName,
                         MAX_SOUND_SECONDS);
        else
            std::fprintf(stderr, "WARNING: SOUND: Failed to load %s: not a sound this game plays\n", fileName);
        return none;
    }
    length_t len = length_of(data, size);
    int slot = len.frames ? rlweb_audio_decode_start(data, int(size), fileName) : 0;
    std::free(data);
    if (slot == 0) {
        std::fprintf(stderr, "WARNING: SOUND: Failed to load %s: not a sound this game plays\n", fileName);
        return none;
    }
    rAudioBuffer* v = &voices[voices_used++];
    *v = rAudioBuffer{slot, 1.0f};
    Sound s{};
    s.stream.buffer = v;
    s.stream.sampleRate = len.rate;
    s.stream.sampleSize = 32;
    s.stream.channels = 2;
    s.frameCount = len.frames;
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
