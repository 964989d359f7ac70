// The browser's drawing half draws the faded scene (faded_scene.hpp) and
// writes its frame to standard output as r, g, b bytes, row by row, for the
// test that holds it against the desktop's picture of the same calls.
#include <cstdio>

#include "faded_scene.hpp"
#include "rl/web/rl_web.hpp"

int main() {
    if (!rl_fb_open(FADED_SCENE_W, FADED_SCENE_H) || !draw_faded_scene()) {
        std::fprintf(stderr, "the scene could not be drawn\n");
        return 1;
    }
    const unsigned char* px = rl_fb_pixels();
    for (int i = 0; i < FADED_SCENE_W * FADED_SCENE_H; ++i)
        if (std::fwrite(px + size_t(i) * 4, 1, 3, stdout) != 3) return 1;
    rl_fb_close();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
