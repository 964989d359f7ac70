// Fuzzer: any bytes as a PNG file, through the seam's LoadImage and
// LoadTexture onto an offscreen software renderer, then drawn. A decoded
// image has sane dimensions and every one of its bytes can be read; a
// texture matches its image; nothing asks for gigabytes.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "rl/sdl/rl_sdl.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_workdir(*argc, *argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!rl_offscreen_open(64, 64)) fuzz_fail("offscreen target");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_write_file("picture.png", data, size);

    Image image = LoadImage("picture.png");
    if (image.data) {
        FUZZ_CHECK(image.width > 0 && image.height > 0);
        int bpp = rl_bytes_per_pixel(image.format);
        FUZZ_CHECK(bpp > 0);
        // Touch every byte: a buffer shorter than its dimensions is caught here.
        const auto* bytes = static_cast<const unsigned char*>(image.data);
        std::size_t n = std::size_t(image.width) * std::size_t(image.height) * std::size_t(bpp);
        unsigned sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
        volatile unsigned keep = sum;
        (void)keep;
    } else {
        FUZZ_CHECK(image.width == 0 && image.height == 0);
    }

    Texture2D texture = LoadTexture("picture.png");
    if (texture.id != 0) {
        FUZZ_CHECK(image.data != nullptr);
        FUZZ_CHECK(texture.width == image.width && texture.height == image.height);
        ClearBackground(Color{0, 0, 0, 255});
        DrawTexturePro(texture, Rectangle{0, 0, float(texture.width), float(texture.height)},
                       Rectangle{0.5f, 0.5f, 40.0f, 40.0f}, Vector2{0, 0}, 0.0f,
                       Color{255, 255, 255, 255});
        DrawTexture(texture, -3, -3, Color{255, 255, 255, 128});
        UnloadTexture(texture);
    }
    UnloadImage(image);
    return 0;
}
