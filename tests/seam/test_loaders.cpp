// The loaders of pictures, fonts and sounds facing a pipe where a file should
// be: each is refused at once, as a missing file is, instead of start-up
// waiting for something to write to it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "testdir.hpp"

namespace {

TEST(SeamLoaders, APipeInPlaceOfAnAssetLoadsAsNothingWithoutWaiting) {
    scoped_workdir dir;
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(rl_offscreen_open(64, 64));
    InitAudioDevice();
    ASSERT_TRUE(IsAudioDeviceReady());

    Image image = LoadImage("pipe");
    EXPECT_EQ(image.data, nullptr);
    Texture2D texture = LoadTexture("pipe");
    EXPECT_EQ(texture.id, 0u);
    Font font = LoadFont("pipe");
    Font fallback = rl_fallback_font();
    EXPECT_EQ(font.glyphCount, fallback.glyphCount) << "the built-in font";
    EXPECT_EQ(font.texture.width, fallback.texture.width);
    Sound sound = LoadSound("pipe");
    EXPECT_EQ(sound.frameCount, 0u);

    UnloadSound(sound);
    UnloadFont(fallback);
    UnloadFont(font);
    UnloadTexture(texture);
    UnloadImage(image);
    CloseAudioDevice();
    rl_offscreen_close();
}

}  // namespace
