// Sounds are decoded whole into memory, so one that would play for longer
// than the seam allows is refused from its container alone: the bound on its
// length holds whatever its headers claim, the shipped effects stay well
// inside it, and a small file of an hour of silence loads as an empty sound
// with one warning instead of filling memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "rl/rl_sound_length.hpp"
#include "seam_fixtures.hpp"
#include "testdir.hpp"

namespace {

std::string source_file(const std::string& relative) {
    std::string bytes;
    EXPECT_TRUE(read_file(std::string(GLIMMERPATH_SOURCE_DIR) + "/" + relative, &bytes)) << relative;
    return bytes;
}

const std::string HOUR_OF_SILENCE = "tools/fuzz/corpus/fuzz_sound/regress_hour_of_silence";

// The length an Ogg Vorbis file states: the last page's granule position
// over the sample rate of its identification header.
double stated_ogg_seconds(const std::string& b) {
    size_t last = b.rfind("OggS");
    size_t id = b.find("\x01vorbis");
    if (last == std::string::npos || id == std::string::npos || last + 14 > b.size()) return -1;
    unsigned long long granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | (unsigned char)b[last + 6 + size_t(i)];
    unsigned rate = 0;
    for (int i = 3; i >= 0; --i) rate = rate << 8 | (unsigned char)b[id + 12 + size_t(i)];
    return double(granule) / rate;
}

double bound_of(const std::string& b) {
    return sound_seconds_at_most(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

struct ogg_case {
    const char* name;
    std::string path;
    bool within;  // inside the limit
};

class SoundLength : public testing::TestWithParam<ogg_case> {};

TEST_P(SoundLength, TheBoundHoldsTheWholeSound) {
    std::string bytes = source_file(GetParam().path);
    double stated = stated_ogg_seconds(bytes), bound = bound_of(bytes);
    std::printf("%s: %.2f s, at most %.2f s\n", GetParam().name, stated, bound);
    ASSERT_GT(stated, 0);
    EXPECT_GE(bound, stated);
    EXPECT_EQ(bound <= MAX_SOUND_SECONDS, GetParam().within);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundLength,
    testing::Values(ogg_case{"Death", "assets/death.ogg", true},
                    ogg_case{"Next", "assets/next.ogg", true},
                    ogg_case{"Pickup", "assets/pickup.ogg", true},
                    ogg_case{"Select", "assets/select.ogg", true},
                    ogg_case{"HourOfSilence", HOUR_OF_SILENCE, false}),
    [](const testing::TestParamInfo<ogg_case>& i) { return i.param.name; });

TEST(SoundLengthClaims, AStatedLengthCannotHideTheSound) {
    // The hour of silence with every page's granule position set to 0: the
    // pages and their packets still tell the length.
    std::string bytes = source_file(HOUR_OF_SILENCE);
    for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4))
        if (at + 14 <= bytes.size()) bytes.replace(at + 6, 8, std::string(8, '\0'));
    EXPECT_GT(bound_of(bytes), 3600.0);
    // The pages cut apart by garbage, as a decoder skips it.
    std::string torn = source_file(HOUR_OF_SILENCE);
    for (size_t at = torn.find("OggS", 1000); at != std::string::npos; at = torn.find("OggS", at + 40))
        torn.insert(at, "garbage");
    EXPECT_GT(bound_of(torn), 3600.0);
}

TEST(SoundLengthClaims, WavesAreBoundByTheirDataAndNotTheirHeader) {
    struct wav_case {
        int rate, frames;
        double at_least;
    };
    // 16-bit stereo PCM; the bound counts a byte a sample, whatever the header says.
    for (wav_case k : {wav_case{44100, 44100, 1.0}, wav_case{8000, 8000 * 12, 12.0}}) {
        std::string w = wav_bytes(k.rate, k.frames, 100);
        EXPECT_GE(bound_of(w), k.at_least) << k.rate << " Hz, " << k.frames << " frames";
        // Claiming 64 bytes a frame does not shorten it.
        w[32] = 64;
        EXPECT_GE(bound_of(w), k.at_least);
    }
    EXPECT_LT(bound_of("RIFF\0\0\0\0WAVE"), 0) << "no format, no bound";
    EXPECT_LT(bound_of(std::string(3000, 'U')), 0);
    EXPECT_LT(bound_of("OggS"), 0) << "no Vorbis header";
}

TEST(SoundLengthLoading, AnHourOfSilenceLoadsAsAnEmptySoundWithOneWarning) {
    scoped_workdir dir;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudioDevice();
    ASSERT_TRUE(IsAudioDeviceReady());
    write_file("next.ogg", source_file(HOUR_OF_SILENCE));
    write_file("short.wav", wav_bytes(44100, 44100, 100));
    testing::internal::CaptureStderr();
    Sound bomb = LoadSound("next.ogg");
    Sound fine = LoadSound("short.wav");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bomb.stream.buffer, nullptr);
    EXPECT_EQ(bomb.frameCount, 0u);
    EXPECT_EQ(err, "WARNING: SOUND: Could not load next.ogg: longer than 10 seconds\n");
    EXPECT_EQ(fine.frameCount, 44100u) << "a sound within the limit still loads";
    PlaySound(bomb);  // silent, harmless
    UnloadSound(bomb);
    UnloadSound(fine);
    CloseAudioDevice();
}

}  // namespace
