// The real game, built on the SDL2 seam, run headless under SDL's dummy video
// driver and ended by SIGTERM (which SDL turns into a close request): with
// each data file missing or damaged, and with no sound device at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "sturdy_common.hpp"
#include "testdir.hpp"

namespace {

struct RealGame : testing::Test {
    scoped_workdir dir;
    void SetUp() override { copy_shipped_assets(); }

    // Starts the game and, once it has started (it prints the map's size
    // last), lets it run a second and asks it to close.
    process_result run_game(const std::string& audio_driver = "dummy") {
        process_options o;
        o.argv = {GLIMMERPATH_BINARY};
        o.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=" + audio_driver};
        o.term_once_printed = "Map size: ";
        o.term_after_ms = 1000;
        o.timeout_s = 300;  // ends only a hung case: a damaged file must not hang it
        return run_process(o);
    }
};

void expect_ran_and_closed(const process_result& r, const std::string& out) {
    EXPECT_FALSE(r.timed_out) << "it hung";
    std::printf("ran and closed in %.1f s\n", r.seconds);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out);
    EXPECT_FALSE(file_exists("save.dat")) << "closing writes nothing";
}

// ---- Missing and damaged data files -------------------------------------------

struct data_fault_case {
    const char* name;
    const char* file;
    std::string bytes;   // what the file holds instead; "MISSING": no file at all
    const char* lines;   // standard output before the map size
};
void PrintTo(const data_fault_case& c, std::ostream* os) { *os << c.name; }

std::string be32(std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// PNG's CRC-32 (polynomial 0xEDB88320) over the chunk's type and data.
std::uint32_t png_crc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string png_chunk(const std::string& kind, const std::string& data) {
    return be32(std::uint32_t(data.size())) + kind + data + be32(png_crc(kind + data));
}

const std::string PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

std::string ihdr(std::uint32_t w, std::uint32_t h, char color_type) {
    return png_chunk("IHDR", be32(w) + be32(h) + std::string{8, color_type, 0, 0, 0});
}

std::string png_claiming(std::uint32_t w, std::uint32_t h) {
    return PNG_SIGNATURE + ihdr(w, h, 6) + png_chunk("IDAT", std::string(16, '\0')) +
           png_chunk("IEND", "");
}

// A palette picture whose transparency chunk claims 671 MB at the file's end:
// a reader that does not stop at the end of the file goes round for ever.
std::string png_with_chunk_past_the_end() {
    return PNG_SIGNATURE + ihdr(2, 1, 3) + png_chunk("PLTE", std::string("\0\0\0\x09\x08\x07", 6)) +
           be32(0x28000001) + "tRNS" + std::string(3, '\0');
}

const std::string MISSING = "MISSING";

// An input the sound fuzzer found: a damaged FLAC stream, which SDL_mixer's
// FLAC decoder leaks on.
std::string fuzz_seed(const char* name) {
    return file_text(std::string(GLIMMERPATH_SOURCE_DIR) + "/tools/fuzz/corpus/" + name);
}

class DataFault : public RealGame, public testing::WithParamInterface<data_fault_case> {};

TEST_P(DataFault, TheGameRunsAndClosesWithStatusZero) {
    std::string path = std::string("assets/") + GetParam().file;
    std::remove(path.c_str());
    if (GetParam().bytes != MISSING) write_file(path, GetParam().bytes);
    process_result r = run_game();
    expect_ran_and_closed(r, std::string(GetParam().lines) + "Map size: 32640\n");
    std::printf("%s: peak RSS %ld KiB\n", GetParam().name, r.max_rss_kb);
    // No file, whatever it claims, makes the game ask for gigabytes.
    EXPECT_LT(r.max_rss_kb, (SANITIZED ? 600L : 200L) * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFault,
    testing::Values(
        data_fault_case{"AllInPlace", "none", MISSING, ""},
        data_fault_case{"TilesMissing", "tiles.png", MISSING, "[ERROR] Couldn't load tiles!\n"},
        data_fault_case{"SpritesMissing", "sprites.png", MISSING,
                        "[ERROR] Couldn't load sprites!\n"},
        data_fault_case{"FontMissing", "kongtext.ttf", MISSING, ""},
        data_fault_case{"IconMissing", "icon.png", MISSING, ""},
        data_fault_case{"DeathMissing", "death.ogg", MISSING, ""},
        data_fault_case{"NextMissing", "next.ogg", MISSING, ""},
        data_fault_case{"PickupMissing", "pickup.ogg", MISSING, ""},
        data_fault_case{"SelectMissing", "select.ogg", MISSING, ""},
        data_fault_case{"TilesClaimingTenGigapixels", "tiles.png", png_claiming(100000, 100000),
                        "[ERROR] Couldn't load tiles!\n"},
        data_fault_case{"SpritesClaimingTooMuch", "sprites.png", png_claiming(9000, 9000),
                        "[ERROR] Couldn't load sprites!\n"},
        data_fault_case{"TilesChunkPastTheEnd", "tiles.png", png_with_chunk_past_the_end(),
                        "[ERROR] Couldn't load tiles!\n"},
        data_fault_case{"TilesAreText", "tiles.png", "<svg xmlns='http://www.w3.org/2000/svg'/>",
                        "[ERROR] Couldn't load tiles!\n"},
        data_fault_case{"IconEmpty", "icon.png", "", ""},
        data_fault_case{"FontIsGarbage", "kongtext.ttf", std::string(5000, '\x7f'), ""},
        data_fault_case{"FontCutShort", "kongtext.ttf", std::string("\0\1\0\0\0\x0b\0\x80", 8), ""},
        data_fault_case{"SoundClaimingFourGigabytes", "death.ogg",
                        std::string("RIFF\x24\x01\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x22\x56\0\0"
                                    "\x88\x58\x01\0\x04\0\x10\0data\0\xff\xff\xff",
                                    44) +
                            std::string(64, '\x11'),
                        ""},
        data_fault_case{"SoundIsNoise", "pickup.ogg", std::string(3000, '\x55'), ""},
        data_fault_case{"SoundIsADamagedFlac", "next.ogg", fuzz_seed("fuzz_sound/regress_flac_leaks"),
                        ""},
        // 235 KiB that decode to 635 MB of samples.
        data_fault_case{"SoundIsAnHourOfSilence", "next.ogg",
                        fuzz_seed("fuzz_sound/regress_hour_of_silence"), ""},
        // 91 KiB of Ogg Opus, an hour; the hour of Vorbis beside a header page
        // no decoder takes; 1 KiB of WAV at 1 Hz with a second format chunk
        // (634 MB, 635 MB and 219 MB of samples, decoded whole).
        data_fault_case{"SoundIsAnHourOfOpus", "next.ogg", fuzz_seed("fuzz_sound/opus_hour"), ""},
        data_fault_case{"SoundHasABadHeaderPage", "death.ogg",
                        fuzz_seed("fuzz_sound/vorbis_hour_bad_header_page"), ""},
        data_fault_case{"SoundHasTwoWavFormats", "select.ogg", fuzz_seed("fuzz_sound/wav_two_formats"),
                        ""}),
    [](const testing::TestParamInfo<data_fault_case>& info) { return info.param.name; });

TEST_F(RealGame, WithoutAMapItPanicsWithStatusOne) {
    std::remove("assets/map.map");
    process_options o;
    o.argv = {GLIMMERPATH_BINARY};
    o.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    o.timeout_s = 300;
    process_result r = run_process(o);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PANIC] Cannot open map file!\n");
}

// ---- No sound device -------------------------------------------------------------

class NoSoundDevice : public RealGame, public testing::WithParamInterface<const char*> {};

TEST_P(NoSoundDevice, TheGameRunsSilently) {
    process_result r = run_game(GetParam());
    expect_ran_and_closed(r, "Map size: 32640\n");
}

// "dummy" opens a device that plays nowhere; "none-such" is a driver SDL
// does not have, so no device opens at all; "disk" is left out: it writes.
INSTANTIATE_TEST_SUITE_P(Drivers, NoSoundDevice, testing::Values("dummy", "none-such"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name == "dummy" ? std::string("Dummy") : std::string("NoneSuch");
                         });

}  // namespace
