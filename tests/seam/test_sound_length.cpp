// Sounds are decoded whole into memory, so none may play for longer than the
// seam allows. The desktop decodes through a stream that stops at the limit;
// the browser, which decodes a file whole, refuses one from its container
// alone, on a bound that holds whatever the headers claim. Either way the
// shipped effects stay well inside it, a sound of up to ten seconds loads,
// and a small file that decodes to an hour loads as an empty sound with one
// warning instead of filling memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
    // pages and their packets still tell the length: at least the whole hour
    // (all long blocks, so the bound is the hour exactly).
    std::string bytes = source_file(HOUR_OF_SILENCE);
    for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4))
        if (at + 14 <= bytes.size()) bytes.replace(at + 6, 8, std::string(8, '\0'));
    EXPECT_GE(bound_of(bytes), 3600.0);
    // The pages cut apart by garbage, as a decoder skips it.
    std::string torn = source_file(HOUR_OF_SILENCE);
    for (size_t at = torn.find("OggS", 1000); at != std::string::npos; at = torn.find("OggS", at + 40))
        torn.insert(at, "garbage");
    EXPECT_GE(bound_of(torn), 3600.0);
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

// ---- Whatever the format, the decode stops at the limit or the file is refused ----

const std::string SEEDS = "tools/fuzz/corpus/fuzz_sound/";
constexpr int TOO_LONG = -1, REFUSED = -2;

// Loads a file on SDL's dummy device: the frames at the mixer's 44.1 kHz, or
// TOO_LONG or REFUSED, each of which must come with its one warning line.
int frames_loaded(const std::string& bytes, std::string* warning) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudioDevice();
    EXPECT_TRUE(IsAudioDeviceReady());
    write_file("effect.ogg", bytes);
    testing::internal::CaptureStderr();
    Sound sound = LoadSound("effect.ogg");
    *warning = testing::internal::GetCapturedStderr();
    int frames = sound.stream.buffer ? int(sound.frameCount) : REFUSED;
    if (*warning == "WARNING: SOUND: Could not load effect.ogg: longer than 10 seconds\n") frames = TOO_LONG;
    EXPECT_TRUE(sound.stream.buffer || *warning != "") << "refused without a word";
    EXPECT_TRUE(!sound.stream.buffer || *warning == "") << *warning;
    UnloadSound(sound);
    CloseAudioDevice();
    return frames;
}

struct file_case {
    const char* seed;
    int frames;            // at 44.1 kHz, or TOO_LONG / REFUSED
    double bound_at_least;  // what the browser's bound must reach (negative: unknown)
    double bound_at_most;
};

constexpr double UNKNOWN = -1.0;

// The game's 22.05 kHz doubles to the mixer's rate; a tone lasts 1/20 s.
const file_case FILE_CASES[] = {
    {"vorbis_silence_9_9s", 2 * 218295, 9.9, MAX_SOUND_SECONDS},
    {"vorbis_silence_10s", 2 * 220500, 10.0, 10.1},
    {"vorbis_silence_10_1s", TOO_LONG, 10.1, 10.2},
    {"regress_hour_of_silence", TOO_LONG, 3600, 3601},
    {"vorbis_hour_bad_header_page", TOO_LONG, UNKNOWN, UNKNOWN},
    {"opus_hour", REFUSED, UNKNOWN, UNKNOWN},
    {"flac_tone", REFUSED, UNKNOWN, UNKNOWN},
    {"regress_flac_leaks", REFUSED, UNKNOWN, UNKNOWN},
    {"aiff_tone", REFUSED, UNKNOWN, UNKNOWN},
    {"voc_tone", REFUSED, UNKNOWN, UNKNOWN},
    {"mp3_zeros", REFUSED, UNKNOWN, UNKNOWN},
    {"wav_ms_adpcm", REFUSED, UNKNOWN, UNKNOWN},
    {"wav_two_formats", REFUSED, UNKNOWN, UNKNOWN},
    {"wav_one_hertz", REFUSED, 1244, 1245},
    {"wav_24bit_extensible", 2205, 0.05, 0.06},
    {"wav_float", 2205, 0.05, 0.06},
};

TEST(SoundLengthLoading, EveryFormatStopsAtTheLimitOrIsRefusedWithOneWarning) {
    scoped_workdir dir;
    for (const file_case& c : FILE_CASES) {
        SCOPED_TRACE(c.seed);
        std::string bytes = source_file(SEEDS + c.seed), warning;
        int frames = frames_loaded(bytes, &warning);
        if (c.frames >= 0)
            EXPECT_NEAR(frames, c.frames, 2) << warning;  // sox rounds a tone to whole frames
        else
            EXPECT_EQ(frames, c.frames) << warning;
        if (c.frames == REFUSED) {
            EXPECT_EQ(warning, "WARNING: SOUND: Could not load effect.ogg: not a sound this game plays\n");
        }
        double bound = bound_of(bytes);
        if (c.bound_at_least < 0) {
            EXPECT_LT(bound, 0) << "the browser refuses what it cannot bound";
        } else {
            EXPECT_GE(bound, c.bound_at_least);
            EXPECT_LE(bound, c.bound_at_most);
        }
        // What the desktop plays, the browser's bound covers.
        if (frames >= 0 && bound >= 0) {
            EXPECT_GE(bound + 0.01, frames / 44100.0);
        }
    }
}

void put16(std::string& s, unsigned v) { s += char(v & 255), s += char(v >> 8 & 255); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }

std::string chunk(const char* name, const std::string& body, uint32_t claimed = UINT32_MAX) {
    std::string c = name;
    put32(c, claimed == UINT32_MAX ? uint32_t(body.size()) : claimed);
    c += body;
    if (body.size() % 2) c += '\0';
    return c;
}

std::string pcm_format(uint32_t rate, unsigned channels, unsigned bits, unsigned block = 0) {
    std::string f;
    put16(f, 1);  // integer samples
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, block ? block : channels * bits / 8);
    put16(f, bits);
    return f;
}

std::string riff(const std::vector<std::string>& chunks) {
    std::string body = "WAVE";
    for (const std::string& c : chunks) body += c;
    std::string w = "RIFF";
    put32(w, uint32_t(body.size()));
    return w + body;
}

TEST(SoundLengthLoading, WavChunkLayoutsLoadWhatTheirOneFormatSaysOrNothing) {
    scoped_workdir dir;
    const std::string tenth_stereo(4410 * 4, '\x10');  // 0.1 s of 16-bit stereo at 44.1 kHz
    const std::string tenth_mono8(2205, '\x90');       // 0.1 s of 8-bit mono at 22.05 kHz
    struct {
        const char* name;
        std::string bytes;
        int frames;
    } cases[] = {
        {"plain", riff({chunk("fmt ", pcm_format(44100, 2, 16)), chunk("data", tenth_stereo)}), 4410},
        {"a list and an odd chunk first",
         riff({chunk("LIST", "INFOabc"), chunk("fmt ", pcm_format(44100, 2, 16)), chunk("data", tenth_stereo)}),
         4410},
        {"8-bit mono at half the rate",
         riff({chunk("fmt ", pcm_format(22050, 1, 8)), chunk("data", tenth_mono8)}), 4410},
        {"data cut short of its claim",
         riff({chunk("fmt ", pcm_format(44100, 2, 16)), chunk("data", tenth_stereo, 1u << 30)}), 4410},
        {"only the first data chunk plays",
         riff({chunk("fmt ", pcm_format(44100, 2, 16)), chunk("data", tenth_stereo), chunk("data", tenth_stereo)}),
         4410},
        {"twelve seconds", riff({chunk("fmt ", pcm_format(8000, 2, 16)), chunk("data", std::string(8000 * 4 * 12, '\0'))}),
         TOO_LONG},
        {"data before the format",
         riff({chunk("data", tenth_stereo), chunk("fmt ", pcm_format(44100, 2, 16))}), REFUSED},
        {"two formats", riff({chunk("fmt ", pcm_format(44100, 2, 16)), chunk("fmt ", pcm_format(8000, 1, 8)),
                              chunk("data", tenth_stereo)}), REFUSED},
        {"a block that is not one frame",
         riff({chunk("fmt ", pcm_format(44100, 2, 16, 64)), chunk("data", tenth_stereo)}), REFUSED},
        {"nine channels", riff({chunk("fmt ", pcm_format(44100, 9, 8)), chunk("data", tenth_stereo)}), REFUSED},
        {"below 1 kHz", riff({chunk("fmt ", pcm_format(999, 1, 8)), chunk("data", tenth_mono8)}), REFUSED},
        {"1 kHz", riff({chunk("fmt ", pcm_format(1000, 1, 8)), chunk("data", std::string(500, '\x90'))}), 22050},
        {"no data", riff({chunk("fmt ", pcm_format(44100, 2, 16))}), REFUSED},
    };
    for (const auto& c : cases) {
        std::string warning;
        EXPECT_EQ(frames_loaded(c.bytes, &warning), c.frames) << c.name << ": " << warning;
    }
}

}  // namespace
