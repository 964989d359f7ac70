// Scales the game's pixel-art icon to one square desktop icon size,
// nearest-neighbour, so every pixel of the art stays a sharp block.
//   glimmerpath_icon_scale <icon.png> <size> <out.png>
// A non-square picture is centred on a transparent square.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int CHANNELS = 4;       // always written as 8-bit RGBA
constexpr int MAX_ICON_SIZE = 1024;

// The source pixel that covers the centre of destination pixel dst, on a square
// of `big` source pixels scaled to `size`; integer arithmetic, so a whole-number
// factor repeats every source pixel exactly.
int source_of(int dst, int size, int big) {
    return int((2LL * dst + 1) * big / (2LL * size));
}

bool parse_size(std::string_view text, int* size) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *size);
    return ec == std::errc() && ptr == end && *size >= 1 && *size <= MAX_ICON_SIZE;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 0;
    if (argc != 4 || !parse_size(argv[2], &size)) {
        std::fprintf(stderr, "usage: %s <icon.png> <size 1..%d> <out.png>\n",
                     argc > 0 ? argv[0] : "glimmerpath_icon_scale", MAX_ICON_SIZE);
        return 2;
    }
    int width = 0;
    int height = 0;
    int channels_in_file = 0;
    unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels_in_file, CHANNELS);
    if (!pixels) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], stbi_failure_reason());
        return 1;
    }
    const int big = std::max(width, height);
    const int left = (big - width) / 2;
    const int top = (big - height) / 2;
    std::vector<unsigned char> out(size_t(size) * size_t(size) * CHANNELS, 0);
    for (int y = 0; y < size; ++y) {
        const int sy = source_of(y, size, big) - top;
        if (sy < 0 || sy >= height) continue;
        for (int x = 0; x < size; ++x) {
            const int sx = source_of(x, size, big) - left;
            if (sx < 0 || sx >= width) continue;
            const size_t from = (size_t(sy) * size_t(width) + size_t(sx)) * CHANNELS;
            const size_t to = (size_t(y) * size_t(size) + size_t(x)) * CHANNELS;
            std::memcpy(&out[to], &pixels[from], CHANNELS);
        }
    }
    stbi_image_free(pixels);
    if (!stbi_write_png(argv[3], size, size, CHANNELS, out.data(), size * CHANNELS)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
