// What both drawing halves share, the SDL2 renderer and the web seam's
// framebuffer: where a float edge lands, which PNG files reach the decoder,
// and what the font code needs from them. The game never includes this.
#ifndef GLIMMERPATH_RL_DRAW_CORE_HPP
#define GLIMMERPATH_RL_DRAW_CORE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rl/rl.hpp"

// Where a float span [start, start + length) lands on the pixel grid, as a GPU
// fills it: the pixels whose centres lie inside, so each edge goes to
// ceil(edge - 0.5) (a half rounds down). Never a negative length.
struct rl_pixel_span {
    int start;
    int length;
};
rl_pixel_span rl_round_span(float start, float length);

// Sheets are enlarged by whole factors up to these for the software renderer.
constexpr int RL_MAX_ENLARGED_SCALE = 8;
constexpr int RL_MAX_ENLARGED_SIDE = 4096;

// The whole factor, at least `least`, by which a copy of the src_w x src_h
// source at (src_x, src_y) of a tex_w x tex_h texture into a dst_w x dst_h
// destination enlarges it on both axes, the source inside the texture and
// the enlarged texture within the limits above; 0 when there is none.
int rl_whole_scale(int src_x, int src_y, int src_w, int src_h, int dst_w, int dst_h, int tex_w,
                   int tex_h, int least);

// A tint that only lowers alpha (the ghost's). An unrotated, unmirrored copy
// with such a tint at a whole factor (1 to RL_MAX_ENLARGED_SCALE) is drawn
// with every source alpha first scaled by the tint's, cut down, then blended
// without modulation: on the desktop from a faded enlarged sheet in the
// window's own layout, since SDL's alpha modulation takes its slow blend
// path, and in the browser alike, integer for integer, so that both give the
// same pixels.
inline bool rl_tint_fades_only(Color tint) {
    return tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a != 255;
}

// Bytes a pixel takes in an Image of this format; 0 for a format the seams
// do not make.
int rl_bytes_per_pixel(int format);

// A PNG file larger than this is not read: the game's sheets and icon are a
// few kilobytes.
constexpr size_t RL_MAX_PNG_FILE = size_t(64) << 20;

struct rl_png_header {
    std::uint32_t width;
    std::uint32_t height;
    int color_type;
};

// Checks what a PNG decoder trusts before it is given a file's bytes: the
// signature, an IHDR first, a size within the limits (a header may claim any
// size, and the decoder would ask for all of it before reading a row), and
// every chunk up to IEND inside the file (a chunk may claim more bytes than
// the file holds). Null when the bytes may be decoded, with *out filled in;
// otherwise the reason, for the warning line.
const char* rl_png_problem(const unsigned char* bytes, size_t size, rl_png_header* out);

// An Image's pixels in any of the layouts rl_bytes_per_pixel knows (the
// fonts' grayscale atlas among them), expanded to r, g, b, a; empty for an
// image without pixels or of another format.
std::vector<unsigned char> rl_image_to_rgba(const Image& image);

// A texture from w x h pixels of bytes r, g, b, a (copied); id 0 when it
// cannot be made.
Texture2D rl_texture_from_rgba(const unsigned char* pixels, int w, int h);
// While muted, the drawing calls return at once.
bool rl_draw_muted();
// The built-in font, for a font file that cannot be read. Release with UnloadFont.
Font rl_fallback_font();

#endif
