// The audio half on SDL's disk audio driver: one voice per sound, restarts,
// mixing, the volume kept with the sound, and the harmless paths without a
// device or a file. The mixer's output is watched through a post-mix hook.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "seam_fixtures.hpp"
#include "testdir.hpp"

namespace {

std::atomic<int> loudest{0};
std::atomic<int> buffers_mixed{0};

void SDLCALL watch_output(void*, Uint8* stream, int len) {
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    int peak = loudest.load();
    for (int i = 0; i < len / 2; ++i) {
        int v = samples[i] < 0 ? -samples[i] : samples[i];
        if (v > peak) peak = v;
    }
    loudest.store(peak);
    buffers_mixed.fetch_add(1);
}

// The loudest sample in the next three buffers the mixer puts out. The mixer
// runs on its own thread, late on a busy machine: it is waited for by the
// buffer, not by the clock. The mixer's lock makes every buffer counted here
// one mixed after the calls made before this one.
int loudest_of_next_buffers() {
    loudest.store(0);
    buffers_mixed.store(0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (buffers_mixed.load() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return buffers_mixed.load() >= 3 ? loudest.load() : -1;
}

// Halting takes the mixer's lock, so no buffer mixed after it holds a sound.
void silence() { Mix_HaltChannel(-1); }

struct SeamAudio : ::testing::Test {
    scoped_workdir dir;
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir.path + "/out.raw").c_str(), 1);
        InitAudioDevice();
        ASSERT_TRUE(IsAudioDeviceReady());
        Mix_SetPostMix(watch_output, nullptr);
        // One second of a steady level: overlapping copies would add up.
        write_file("a.wav", wav_bytes(44100, 44100, 8000));
        write_file("b.wav", wav_bytes(44100, 44100, 8000));
    }
    void TearDown() override {
        Mix_SetPostMix(nullptr, nullptr);
        CloseAudioDevice();
    }
};

}  // namespace

TEST_F(SeamAudio, ASoundLoadsWithItsLengthAndItsOwnChannel) {
    Sound a = LoadSound("a.wav");
    Sound b = LoadSound("b.wav");
    EXPECT_EQ(a.frameCount, 44100u);
    EXPECT_EQ(a.stream.sampleRate, 44100u);
    EXPECT_EQ(a.stream.channels, 2u);
    EXPECT_EQ(a.stream.sampleSize, 16u);
    EXPECT_GE(rl_sound_channel(a), 0);
    EXPECT_GE(rl_sound_channel(b), 0);
    EXPECT_NE(rl_sound_channel(a), rl_sound_channel(b));
    int freed = rl_sound_channel(a);
    UnloadSound(a);
    Sound c = LoadSound("a.wav");
    EXPECT_EQ(rl_sound_channel(c), freed);  // an unloaded sound's channel is reused
    UnloadSound(b);
    UnloadSound(c);
}

TEST_F(SeamAudio, PlayingASoundAgainRestartsItInsteadOfAddingACopy) {
    Sound a = LoadSound("a.wav");
    ASSERT_GT(a.frameCount, 0u);
    PlaySound(a);
    EXPECT_EQ(loudest_of_next_buffers(), 8000);
    PlaySound(a);
    EXPECT_EQ(loudest_of_next_buffers(), 8000);
    EXPECT_EQ(Mix_Playing(-1), 1);
    UnloadSound(a);
}

TEST_F(SeamAudio, DifferentSoundsMix) {
    Sound a = LoadSound("a.wav");
    Sound b = LoadSound("b.wav");
    PlaySound(a);
    PlaySound(b);
    EXPECT_EQ(loudest_of_next_buffers(), 16000);
    EXPECT_EQ(Mix_Playing(-1), 2);
    UnloadSound(a);
    UnloadSound(b);
}

TEST_F(SeamAudio, VolumeIsALinearGainKeptWithTheSoundForItsNextPlay) {
    Sound a = LoadSound("a.wav");
    SetSoundVolume(a, 0.5f);
    PlaySound(a);
    EXPECT_EQ(loudest_of_next_buffers(), 4000);
    EXPECT_EQ(Mix_Volume(rl_sound_channel(a), -1), 64);
    silence();
    PlaySound(a);  // the gain stays with the sound
    EXPECT_EQ(loudest_of_next_buffers(), 4000);
    silence();
    struct {
        float gain;
        int mixer_volume;
    } cases[] = {{1.0f, 128}, {0.0f, 0}, {0.25f, 32}, {0.3f, 38}, {2.0f, 128}, {-1.0f, 0}};
    for (const auto& c : cases) {
        SetSoundVolume(a, c.gain);
        PlaySound(a);
        EXPECT_EQ(Mix_Volume(rl_sound_channel(a), -1), c.mixer_volume) << c.gain;
    }
    UnloadSound(a);
}

TEST_F(SeamAudio, AMissingFileIsAnEmptySoundThatDoesNothing) {
    Sound none = LoadSound("none.ogg");
    EXPECT_EQ(none.frameCount, 0u);
    EXPECT_EQ(none.stream.buffer, nullptr);
    EXPECT_EQ(rl_sound_channel(none), -1);
    SetSoundVolume(none, 0.5f);
    PlaySound(none);
    EXPECT_EQ(Mix_Playing(-1), 0);
    UnloadSound(none);
    write_file("junk.ogg", "OggS but not really");
    Sound junk = LoadSound("junk.ogg");
    EXPECT_EQ(junk.frameCount, 0u);
    UnloadSound(junk);
}

TEST(SeamAudioWithoutDevice, EveryCallIsAHarmlessNoOp) {
    scoped_workdir dir;
    write_file("a.wav", wav_bytes(44100, 100, 8000));
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    InitAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
    Sound a = LoadSound("a.wav");
    EXPECT_EQ(a.frameCount, 0u);
    SetSoundVolume(a, 0.5f);
    PlaySound(a);
    UnloadSound(a);
    CloseAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
}
