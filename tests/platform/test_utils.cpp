// The point list, random numbers, and start-up / shut-down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.hpp"
#include "platform/gr.hpp"
#include "platform/tex.hpp"
#include "platform/utils.hpp"
#include "record.hpp"
#include "testdir.hpp"

namespace {

// Covers the growable point list, the random range, the time of day, and the start-up, shut-down
// and sound playing of the platform layer. The list and random tests call their functions
// directly; the others script the recorder with rec_begin first, then compare its calls and
// events. The recorder, font, sounds and sound level are globals shared between tests, so each
// test that loads something also releases it with quit or audio_free.
TEST(PointList, PushPopClearKeepExactStorage) {
    vec2lst_t lst{0, nullptr};
    push_vec2(&lst, {3.0f, 4.0f});
    ASSERT_EQ(lst.cnt, 1u);
    ASSERT_NE(lst.data, nullptr);
    EXPECT_EQ(lst.data[0].x, 3.0f);
    push_vec2(&lst, {5.0f, 6.0f});
    push_vec2(&lst, {5.0f, 6.0f});
    ASSERT_EQ(lst.cnt, 3u);
    EXPECT_EQ(lst.data[1].y, 6.0f);
    EXPECT_EQ(lst.data[2].x, 5.0f) << "the same point is held twice";
    // Pops take the newest point first, so two of them remove both copies of (5, 6) and leave (3,
    // 4).
    pop_vec2(&lst);
    pop_vec2(&lst);
    ASSERT_EQ(lst.cnt, 1u);
    EXPECT_EQ(lst.data[0].y, 4.0f);
    pop_vec2(&lst);
    EXPECT_EQ(lst.cnt, 0u);
    EXPECT_EQ(lst.data, nullptr) << "popping the only point leaves no storage";
    // Popping and clearing a list that is already empty must change nothing, and the list must
    // still accept points afterwards.
    pop_vec2(&lst);
    clear_vec2lst(&lst);
    EXPECT_EQ(lst.cnt, 0u);
    push_vec2(&lst, {1.0f, 2.0f});
    EXPECT_EQ(lst.cnt, 1u);
    clear_vec2lst(&lst);
    EXPECT_EQ(lst.data, nullptr);
}

TEST(PointList, ExactSearchAndMissingLists) {
    vec2lst_t lst{0, nullptr};
    EXPECT_EQ(in_vec2lst(&lst, {3.0f, 4.0f}), 0);
    push_vec2(&lst, {1.0f, 1.0f});
    push_vec2(&lst, {3.0f, 4.0f});
    EXPECT_EQ(in_vec2lst(&lst, {3.0f, 4.0f}), 1);
    // Near 4 a float step is about 0.00000048, so 4.000001f is a different value, two steps up.
    // The search compares exactly, with no tolerance.
    EXPECT_EQ(in_vec2lst(&lst, {3.0f, 4.000001f}), 0);
    clear_vec2lst(&lst);
    // A null list is ignored by push, pop and clear, and a search in it finds nothing.
    push_vec2(nullptr, {1, 1});
    pop_vec2(nullptr);
    clear_vec2lst(nullptr);
    EXPECT_EQ(in_vec2lst(nullptr, {1, 1}), 0);
}

TEST(Random, StaysWithinItsBounds) {
    std::srand(12345);
    bool low_half = false, high_half = false;
    for (int i = 0; i < 10000; ++i) {
        double v = random_range(-4.0, 4.0);
        ASSERT_GE(v, -4.0);
        ASSERT_LE(v, 4.0);
        low_half |= v < 0;
        high_half |= v > 0;
        // The bounds may come in either order: 5 and 1 give the same range as 1 and 5. Equal
        // bounds must return exactly that value.
        double w = random_range(5.0, 1.0);
        ASSERT_GE(w, 1.0);
        ASSERT_LE(w, 5.0);
        ASSERT_EQ(random_range(2.5, 2.5), 2.5);
    }
    EXPECT_TRUE(low_half && high_half) << "draws spread over the whole range";
}

TEST(Random, FollowsTheSystemGenerator) {
    std::srand(99);
    int r = std::rand();
    // Seeding again makes random_range draw the same number that r holds. This works only while it
    // takes its value from the first rand() after the seed.
    std::srand(99);
    // The draw is scaled to the width 8 and shifted by -4: r = 0 gives -4, and r = 2147483647
    // gives 4.
    EXPECT_DOUBLE_EQ(random_range(-4.0, 4.0), 8.0 * (r / 2147483647.0) - 4.0);
}

TEST(Clock, TheRunClockReadsTheSeamsTimeOfDay) {
    std::vector<rec_input_t> script(2);
    // Microseconds since the epoch: 1234005678 splits into 1234 seconds and 5678 microseconds.
    script[0].clock_us = 1234005678;
    rec_begin(script);
    timeval tv = time_of_day();
    EXPECT_EQ(tv.tv_sec, 1234);
    EXPECT_EQ(tv.tv_usec, 5678);
    // Unscripted, each frame is a sixtieth of a second after the start.
    rec.frame = 1;
    // The frame number was changed by hand, so the recorder has to refresh its inputs before the
    // clock is read.
    rec_refresh();
    tv = time_of_day();
    EXPECT_EQ(tv.tv_sec, 1000000000);
    // A sixtieth of a second is 16666.67 microseconds, and the fraction is cut off, not rounded.
    EXPECT_EQ(tv.tv_usec, 16666);
}

void make_all_assets() {
    system("mkdir -p assets");
    for (const char* f : {"icon.png", "sprites.png", "tiles.png", "kongtext.ttf", "death.ogg",
                          "next.ogg", "pickup.ogg", "select.ogg"})
        write_file(std::string("assets/") + f, "x");
}

TEST(StartUp, OpensTheWindowThenLoadsInOrderAndReleasesInOrder) {
    scoped_workdir dir;
    make_all_assets();
    rec_begin(rec_idle(1));
    init();
    EXPECT_EQ(rec.window_width, 960);
    EXPECT_EQ(rec.window_height, 544);
    EXPECT_EQ(rec.window_title, "Glimmerpath");
    EXPECT_EQ(rec.exit_key, 0);
    EXPECT_EQ(rec.target_fps, 60);
    EXPECT_TRUE(rec.icon_set);
    quit();
    // The whole list is compared, so order counts. Textures and fonts need the window's graphics
    // context: they load after InitWindow and are released before CloseWindow. Sounds likewise are
    // unloaded before their device closes.
    const std::vector<std::string> expected = {
        "InitWindow", "LoadImage assets/icon.png", "SetWindowIcon", "SetTargetFPS 60",
        "SetExitKey 0", "LoadTexture assets/sprites.png", "LoadTexture assets/tiles.png",
        "LoadFont assets/kongtext.ttf", "InitAudioDevice", "LoadSound assets/death.ogg",
        "LoadSound assets/next.ogg", "LoadSound assets/pickup.ogg", "LoadSound assets/select.ogg",
        "UnloadImage", "UnloadTexture", "UnloadTexture", "UnloadFont", "CloseWindow",
        "UnloadSound", "UnloadSound", "UnloadSound", "UnloadSound", "CloseAudioDevice",
    };
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(rec.textures_loaded, 0);
    EXPECT_EQ(rec.fonts_loaded, 0);
    EXPECT_EQ(rec.sounds_loaded, 0);
    EXPECT_EQ(font, nullptr);
}

TEST(StartUp, MissingFilesLeaveTheProgramRunning) {
    scoped_workdir dir;
    rec_begin(rec_idle(1));
    testing::internal::CaptureStdout();
    // Start-up succeeds even with every file missing. Just the two sheets are reported; the icon,
    // font and sounds fall back silently.
    EXPECT_EQ(init(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[ERROR] Couldn't load sprites!\n[ERROR] Couldn't load tiles!\n");
    EXPECT_FALSE(rec.icon_set) << "no icon: the window keeps the default one";
    ASSERT_NE(font, nullptr) << "the built-in font stands in";
    font_set_style(0.5f, color_t{255, 255, 255, 255}, ALIGN_LEFT);
    draw_text(8, 536, " Select");
    EXPECT_EQ(rec_texts(-1).size(), 1u);
    audio_sfx_play(SFX_DEATH);
    EXPECT_TRUE(rec_find(REC_SOUND).empty());
    quit();
}

TEST(Audio, PlaysAtTheCurrentLevelAndOnlyWithADevice) {
    scoped_workdir dir;
    make_all_assets();
    std::remove("assets/next.ogg");
    rec_begin(rec_idle(1));
    audio_init();
    sfx_level = 0.5;
    // The level is taken at the moment of each play, so changing it in between gives 0.5 for the
    // first sound and 1.0 for the second.
    audio_sfx_play(SFX_PICKUP);
    sfx_level = 1.0;
    audio_sfx_play(SFX_SELECT);
    audio_sfx_play(SFX_NEXT);  // missing file: plays nothing
    // There are four sounds, so 4 and -1 lie just outside the range at either end and must be
    // ignored.
    audio_sfx_play(4);
    audio_sfx_play(-1);
    auto sounds_played = rec_find(REC_SOUND);
    ASSERT_EQ(sounds_played.size(), 2u);
    EXPECT_EQ(sounds_played[0].sound_path, "assets/pickup.ogg");
    EXPECT_EQ(sounds_played[0].volume, 0.5f);
    EXPECT_EQ(sounds_played[1].sound_path, "assets/select.ogg");
    EXPECT_EQ(sounds_played[1].volume, 1.0f);
    audio_free();

    rec_begin(rec_idle(1));
    // Set before audio_init, so start-up finds no device. The death sound's file exists, so the
    // silence comes from the device alone.
    rec.audio_device = false;
    audio_init();
    audio_sfx_play(SFX_DEATH);
    EXPECT_TRUE(rec_find(REC_SOUND).empty());
    audio_free();
}

// The stand-in refuses what the real library would turn into a read of
// random memory: a sound that was never loaded, or is already unloaded.
TEST(AudioDeathTest, ASoundThatIsNotLoadedEndsTheTestLoudly) {
    scoped_workdir dir;
    make_all_assets();
    rec_begin(rec_idle(1));
    audio_init();
    // Both handles are invented and have a frame count above zero, so neither can pass for the
    // empty sound of a failed load.
    Sound never{};
    never.stream.buffer = reinterpret_cast<rAudioBuffer*>(uintptr_t(SFX_COUNT + 1));
    never.frameCount = 1;
    Sound garbage{};
    garbage.stream.buffer = reinterpret_cast<rAudioBuffer*>(uintptr_t(0x5eed));
    garbage.frameCount = 7;
    // EXPECT_DEATH runs its statement in a child process, so the abort leaves the recorder and the
    // loaded sounds here untouched.
    EXPECT_DEATH(PlaySound(never), "PlaySound of a sound that is not loaded");
    EXPECT_DEATH(PlaySound(garbage), "PlaySound of a sound that is not loaded");
    EXPECT_DEATH(SetSoundVolume(garbage, 0.5f), "SetSoundVolume of a sound that is not loaded");
    // This is a copy of the handle; unloading through it makes the entry in sounds stale too.
    Sound death = sounds[SFX_DEATH];
    UnloadSound(death);
    EXPECT_DEATH(PlaySound(death), "PlaySound of a sound that is not loaded");
    EXPECT_DEATH(UnloadSound(death), "UnloadSound of a sound that is not loaded");
    // Zeroed memory looks like the empty sound of a failed load, but only
    // the one LoadSound gave plays (nothing) without a fault.
    EXPECT_DEATH(PlaySound(Sound{}), "PlaySound of a sound that is not loaded");
    Sound failed = LoadSound("assets/none-such.ogg");
    EXPECT_EQ(failed.frameCount, 0u);
    EXPECT_EQ(failed.stream.buffer, nullptr);
    PlaySound(failed);
    SetSoundVolume(failed, 0.5f);
    UnloadSound(failed);
    EXPECT_TRUE(rec_find(REC_SOUND).empty());
    // audio_free unloads the death sound again, and a stale handle would end the test there, so a
    // freshly loaded one goes back first.
    sounds[SFX_DEATH] = LoadSound("assets/death.ogg");
    audio_free();
}

}  // namespace
