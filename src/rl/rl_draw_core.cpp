// What the SDL2 renderer and the web framebuffer share: where a float edge
// lands on the pixel grid, the bytes of an image's pixel, and the checks a
// PNG file passes before it reaches a decoder.
#include "rl/rl_draw_core.hpp"

#include <cmath>
#include <cstring>

namespace {

// The game's sheets and icon are a few hundred pixels.
constexpr std::uint32_t MAX_IMAGE_SIDE = 8192;
constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t(4096) * 4096;

std::uint32_t big_endian_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

}  // namespace

rl_pixel_span rl_round_span(float start, float length) {
    // A GPU fills the pixels whose centres lie inside [start, end): the first
    // is ceil(start - 0.5), the end ceil(end - 0.5), so 10.5 starts at 10.
    float first = std::ceil(start - 0.5f);
    float end = std::ceil(start + length - 0.5f);
    // Clamp far outside the screen so the conversion to int stays defined.
    constexpr float limit = 1.0e8f;
    if (!(first > -limit)) first = -limit;
    if (!(first < limit)) first = limit;
    if (!(end > -limit)) end = -limit;
    if (!(end < limit)) end = limit;
    int a = int(first);
    int b = int(end);
    return {a, b > a ? b - a : 0};
}

int rl_whole_scale(int src_x, int src_y, int src_w, int src_h, int dst_w, int dst_h, int tex_w,
                   int tex_h, int least) {
    if (src_w <= 0 || src_h <= 0 || dst_w % src_w != 0) return 0;
    int scale = dst_w / src_w;
    if (scale < least || scale > RL_MAX_ENLARGED_SCALE || dst_h != src_h * scale) return 0;
    if (tex_w > RL_MAX_ENLARGED_SIDE / scale || tex_h > RL_MAX_ENLARGED_SIDE / scale) return 0;
    if (src_x < 0 || src_y < 0 || src_x > tex_w - src_w || src_y > tex_h - src_h) return 0;
    return scale;
}

int rl_bytes_per_pixel(int format) {
    switch (format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return 1;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: return 2;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8: return 3;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: return 4;
        default: return 0;
    }
}

const char* rl_png_problem(const unsigned char* b, size_t size, rl_png_header* out) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 33 || std::memcmp(b, signature, 8) != 0 || big_endian_u32(b + 8) != 13 ||
        std::memcmp(b + 12, "IHDR", 4) != 0)
        return "not a PNG image";
    rl_png_header header{big_endian_u32(b + 16), big_endian_u32(b + 20), b[25]};
    if (header.width == 0 || header.height == 0 || header.width > MAX_IMAGE_SIDE ||
        header.height > MAX_IMAGE_SIDE ||
        std::uint64_t(header.width) * header.height > MAX_IMAGE_PIXELS)
        return "too many pixels";
    for (size_t at = 8; at + 12 <= size;) {
        size_t length = big_endian_u32(b + at);
        if (length > size - at - 12) break;
        if (std::memcmp(b + at + 4, "IEND", 4) == 0) {
            *out = header;
            return nullptr;
        }
        at += 12 + length;
    }
    return "a chunk runs past the end of the file";
}

std::vector<unsigned char> rl_image_to_rgba(const Image& image) {
    int bpp = rl_bytes_per_pixel(image.format);
    if (!image.data || bpp == 0 || image.width <= 0 || image.height <= 0) return {};
    size_t count = size_t(image.width) * size_t(image.height);
    std::vector<unsigned char> out(count * 4);
    const auto* in = static_cast<const unsigned char*>(image.data);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = in + i * size_t(bpp);
        unsigned char* q = out.data() + i * 4;
        switch (image.format) {
            case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: q[0] = q[1] = q[2] = p[0]; q[3] = 255; break;
            case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: q[0] = q[1] = q[2] = p[0]; q[3] = p[1]; break;
            case PIXELFORMAT_UNCOMPRESSED_R8G8B8: q[0] = p[0]; q[1] = p[1]; q[2] = p[2]; q[3] = 255; break;
            default: std::memcpy(q, p, 4); break;
        }
    }
    return out;
}
