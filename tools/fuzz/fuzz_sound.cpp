// Fuzzer: any bytes as an Ogg sound effect, through the seam's LoadSound on
// SDL's dummy audio device, then played and unloaded while the mixer runs.
// A sound that fails to load is empty and harmless; one that loads has a
// voice of its own.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "rl/sdl/rl_sdl.hpp"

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
    } else {
        FUZZ_CHECK(sound.frameCount == 0 && rl_sound_channel(sound) == -1);
    }
    SetSoundVolume(sound, 0.5f);
    PlaySound(sound);
    PlaySound(sound);  // restarts on its own voice
    UnloadSound(sound);
    return 0;
}
