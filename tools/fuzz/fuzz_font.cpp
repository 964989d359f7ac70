// Fuzzer: any bytes as the TrueType font, through the seam's LoadFont onto an
// offscreen software renderer, then measured and drawn. Whatever the file,
// a font comes back with the 95 printable characters, each glyph inside its
// atlas, and text measures to finite sizes.
#include <cmath>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "rl/sdl/rl_sdl.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_workdir(*argc, *argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!rl_offscreen_open(256, 64)) fuzz_fail("offscreen target");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_write_file("font.ttf", data, size);

    Font font = LoadFont("font.ttf");
    FUZZ_CHECK(font.baseSize == 32);
    FUZZ_CHECK(font.glyphCount == 95 && font.glyphs && font.recs);
    FUZZ_CHECK(font.texture.id != 0);
    for (int i = 0; i < font.glyphCount; ++i) {
        FUZZ_CHECK(font.glyphs[i].value == 32 + i);
        const Rectangle& r = font.recs[i];
        FUZZ_CHECK(r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0);
        FUZZ_CHECK(r.x + r.width <= float(font.texture.width));
        FUZZ_CHECK(r.y + r.height <= float(font.texture.height));
    }

    const char* text = "Play Game\nScores %% Exit ~_|\x01\xff\xc3\xa9";
    Vector2 size20 = MeasureTextEx(font, text, 20.0f, 0.0f);
    FUZZ_CHECK(std::isfinite(size20.x) && std::isfinite(size20.y) && size20.x >= 0);
    FUZZ_CHECK(size20.y == 20.0f + 30.0f);  // one line break at size 20
    DrawTextEx(font, text, Vector2{3.0f, 5.0f}, 20.0f, 0.0f, Color{255, 255, 255, 255});
    UnloadFont(font);
    return 0;
}
