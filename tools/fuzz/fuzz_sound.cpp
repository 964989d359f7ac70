// Fuzzer: any bytes as an Ogg sound effect, through the seam's LoadSound on
// SDL's dummy audio device, then played and unloaded while the mixer runs.
// A sound that fails to load is empty and harmless; one that loads has a
// voice of its own, plays no longer than the limit, and no longer than the
// bound the browser build refuses sounds by, when that bound is known.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "rl/rl_sound_length.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_workdir(*argc, *argv);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudioDevice();
    if (!IsAudioDeviceReady()) fuzz_fail("dummy audio device");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_write_file("effect.ogg", data, size);

    Sound sound = LoadSound("effect.ogg");
    if (sound.stream.buffer) {
        FUZZ_CHECK(rl_sound_channel(sound) >= 0);
        FUZZ_CHECK(sound.stream.channels >= 1 && sound.stream.sampleRate > 0);
        double seconds = double(sound.frameCount) / double(sound.stream.sampleRate);
        FUZZ_CHECK(seconds <= MAX_SOUND_SECONDS);
        // The resampler may add a few frames at the end: 10 ms of slack.
        double bound = sound_seconds_at_most(data, size);
        FUZZ_CHECK(bound < 0 || seconds <= bound + 0.01);
    } else {
        FUZZ_CHECK(sound.frameCount == 0 && rl_sound_channel(sound) == -1);
    }
    SetSoundVolume(sound, 0.5f);
    PlaySound(sound);
    PlaySound(sound);  // restarts on its own voice
    UnloadSound(sound);
    return 0;
}
