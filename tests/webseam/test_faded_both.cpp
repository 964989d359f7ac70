// Both drawing halves against each other: the desktop's SDL2 software
// renderer and the browser's framebuffer draw the same scene of sprites with
// tints that only lower alpha (the ghost's kind) over many colours, and must
// give the very same pixels. The browser's half runs as its own program
// (the two halves define the same seam functions).
#include <gtest/gtest.h>

#include <string>

#include "faded_scene.hpp"
#include "process.hpp"
#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "testdir.hpp"

namespace {

std::string desktop_picture(bool (*draw)()) {
    std::string rgb;
    if (!rl_offscreen_open(FADED_SCENE_W, FADED_SCENE_H)) return rgb;
    if (draw())
        for (int y = 0; y < FADED_SCENE_H; ++y)
            for (int x = 0; x < FADED_SCENE_W; ++x) {
                Color c = rl_offscreen_pixel(x, y);
                rgb += {char(c.r), char(c.g), char(c.b)};
            }
    rl_offscreen_close();
    return rgb;
}

std::string at(size_t pixel, const std::string& rgb) {
    auto ch = [&](size_t k) { return std::to_string(static_cast<unsigned char>(rgb[pixel * 3 + k])); };
    return "(" + ch(0) + "," + ch(1) + "," + ch(2) + ")";
}

TEST(BothDrawingHalves, SpritesFadedByTheirTintGiveTheSamePixels) {
    scoped_workdir dir;
    std::string desktop = desktop_picture(draw_faded_scene);
    std::string background = desktop_picture(draw_faded_scene_background);
    const size_t pixels = size_t(FADED_SCENE_W) * FADED_SCENE_H;
    ASSERT_EQ(desktop.size(), pixels * 3);
    ASSERT_EQ(background.size(), pixels * 3);

    process_options run;
    run.argv = {GLIMMERPATH_WEB_FADED_SCENE};
    process_result web = run_process(run);
    ASSERT_TRUE(web.exited && web.status == 0) << web.err;
    ASSERT_EQ(web.out.size(), pixels * 3);

    size_t shown = 0, differing = 0;
    std::string first;
    for (size_t i = 0; i < pixels; ++i) {
        if (desktop.compare(i * 3, 3, background, i * 3, 3) != 0) ++shown;
        if (desktop.compare(i * 3, 3, web.out, i * 3, 3) != 0 && differing++ < 5)
            first += " at " + std::to_string(i % FADED_SCENE_W) + "," + std::to_string(i / FADED_SCENE_W) +
                     " desktop " + at(i, desktop) + " browser " + at(i, web.out) + ";";
    }
    EXPECT_EQ(differing, 0u) << first;
    // The sprites cover a good part of the frame: the comparison is of blends.
    EXPECT_GT(shown, pixels / 4);
}

}  // namespace
