// The web seam's drawing half: an RGBA framebuffer in memory, textures as
// pixel arrays, and the copies and fills that paint it. Each operation gives
// the very pixels the desktop build's software renderer gives: the same
// rounding of float rectangles, the same nearest-neighbour stepping, and the
// same integer blending, so a frame in the browser equals a golden picture.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/file.hpp"
#include "rl/rl.hpp"
#include "rl/web/rl_web.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

struct pixels_t {
    int w = 0;
    int h = 0;
    std::vector<unsigned char> rgba;  // w * h * 4
};

pixels_t frame;
bool frame_open = false;
bool muted = false;

// Texture ids index this table (id - 1); ids are never reused, so a stale
// record draws nothing. An unloaded texture keeps its slot, emptied.
std::vector<pixels_t> textures;

const pixels_t* texture_of(unsigned int id) {
    if (id == 0 || id > textures.size() || textures[id - 1].rgba.empty()) return nullptr;
    return &textures[id - 1];
}

struct rect_t {
    int x, y, w, h;
};

// The part of r inside a w x h area.
rect_t intersect(rect_t r, int w, int h) {
    int x0 = r.x > 0 ? r.x : 0, y0 = r.y > 0 ? r.y : 0;
    long x1 = long(r.x) + r.w, y1 = long(r.y) + r.h;
    if (x1 > w) x1 = w;
    if (y1 > h) y1 = h;
    if (x1 <= x0 || y1 <= y0) return rect_t{0, 0, 0, 0};
    return rect_t{x0, y0, int(x1 - x0), int(y1 - y0)};
}

struct mod_t {
    unsigned r, g, b, a;
    bool white() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

// Source-over of one modulated source pixel, in the renderer's integer steps:
// colour and alpha modulated, the colour premultiplied, then the destination
// weighted by what the source leaves.
inline void blend_modulated(unsigned char* d, const unsigned char* s, mod_t m) {
    unsigned sa = s[3] * m.a / 255;
    // A clear source leaves the destination as it is; an opaque one, unmodulated,
    // replaces it: the same bytes the arithmetic below gives, sooner.
    if (sa == 0) return;
    if (sa == 255 && m.white()) {
        std::memcpy(d, s, 4);
        return;
    }
    unsigned sr = s[0] * m.r / 255, sg = s[1] * m.g / 255, sb = s[2] * m.b / 255;
    if (sa < 255) {
        sr = sr * sa / 255;
        sg = sg * sa / 255;
        sb = sb * sa / 255;
    }
    unsigned keep = 255 - sa;
    d[0] = (unsigned char)(sr + keep * d[0] / 255);
    d[1] = (unsigned char)(sg + keep * d[1] / 255);
    d[2] = (unsigned char)(sb + keep * d[2] / 255);
    d[3] = (unsigned char)(sa + keep * d[3] / 255);
}

// Source-over without modulation, as the renderer's plain alpha copy does it:
// opaque pixels copied, clear ones skipped, the rest weighted in 1/256 steps.
inline void blend_plain(unsigned char* d, const unsigned char* s) {
    unsigned a = s[3];
    if (a == 0) return;
    if (a == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        int dc = d[c], sc = s[c];
        d[c] = (unsigned char)((dc + (((sc - dc) * int(a)) >> 8)) & 0xFF);
    }
    // The frame's alpha stays opaque, as a window's does.
}

// Source-over as the renderer blends a copy from a sheet in the window's own
// layout (the desktop's faded sheets; SDL 2's x86-64 blitter, measured over
// every source, destination and alpha): each part weighted and cut down to
// 1/256 steps on its own, so that even white over white darkens a little.
inline void blend_own_layout(unsigned char* d, const unsigned char* s) {
    unsigned a = s[3];
    if (a == 0) return;
    if (a == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    for (int c = 0; c < 3; ++c) d[c] = (unsigned char)(((s[c] * a) >> 8) + ((d[c] * (255 - a)) >> 8));
    // The frame's alpha stays opaque, as a window's does.
}

// A 1:1 copy of src_rect of src to (x, y) of the frame, clipped to the frame.
void blit_unscaled(const pixels_t& src, rect_t src_rect, int x, int y, mod_t m) {
    rect_t dst = intersect(rect_t{x, y, src_rect.w, src_rect.h}, frame.w, frame.h);
    if (dst.w == 0) return;
    int sx0 = src_rect.x + (dst.x - x), sy0 = src_rect.y + (dst.y - y);
    bool plain = m.white();
    for (int j = 0; j < dst.h; ++j) {
        const unsigned char* s = &src.rgba[(size_t(sy0 + j) * size_t(src.w) + size_t(sx0)) * 4];
        unsigned char* d = &frame.rgba[(size_t(dst.y + j) * size_t(frame.w) + size_t(dst.x)) * 4];
        for (int i = 0; i < dst.w; ++i, s += 4, d += 4) {
            if (plain) blend_plain(d, s);
            else blend_modulated(d, s, m);
        }
    }
}

// A copy enlarged by a whole factor with a tint that only lowers alpha, as
// the desktop draws it from its faded sheet: each source alpha scaled by the
// tint's, cut down, then blended as that sheet is; clipped to the frame.
void blit_faded(const pixels_t& src, rect_t s, rect_t d, int scale, unsigned alpha) {
    rect_t c = intersect(d, frame.w, frame.h);
    for (int j = 0; j < c.h; ++j) {
        int sy = s.y + (c.y + j - d.y) / scale;
        const unsigned char* row = &src.rgba[size_t(sy) * size_t(src.w) * 4];
        unsigned char* out = &frame.rgba[(size_t(c.y + j) * size_t(frame.w) + size_t(c.x)) * 4];
        for (int i = 0; i < c.w; ++i, out += 4) {
            const unsigned char* p = row + size_t(s.x + (c.x + i - d.x) / scale) * 4;
            const unsigned char faded[4] = {p[0], p[1], p[2], (unsigned char)(p[3] * alpha / 255)};
            blend_own_layout(out, faded);
        }
    }
}

// A scaled copy that lies wholly inside the frame: destination pixel i takes
// the source pixel under its centre, (i + 1/2) * step in 16.16 fixed point
// with the step truncated, as the desktop renderer samples.
void blit_scaled_inside(const pixels_t& src, rect_t s, rect_t d, mod_t m) {
    unsigned step_x = (unsigned(s.w) << 16) / unsigned(d.w);
    unsigned step_y = (unsigned(s.h) << 16) / unsigned(d.h);
    for (int j = 0; j < d.h; ++j) {
        int sy = s.y + int((unsigned(j) * step_y + step_y / 2) >> 16);
        const unsigned char* row = &src.rgba[size_t(sy) * size_t(src.w) * 4];
        unsigned char* out = &frame.rgba[(size_t(d.y + j) * size_t(frame.w) + size_t(d.x)) * 4];
        for (int i = 0; i < d.w; ++i, out += 4) {
            int sx = s.x + int((unsigned(i) * step_x + step_x / 2) >> 16);
            blend_modulated(out, row + size_t(sx) * 4, m);
        }
    }
}

// The source rectangle stretched to w x h into a picture of its own, sampled
// at each destination pixel's centre (the renderer's plain stretch), and
// optionally mirrored.
pixels_t stretch(const pixels_t& src, rect_t s, int w, int h, bool flip_x, bool flip_y) {
    pixels_t out;
    out.w = w;
    out.h = h;
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    unsigned step_x = (unsigned(s.w) << 16) / unsigned(w);
    unsigned step_y = (unsigned(s.h) << 16) / unsigned(h);
    unsigned pos_y = step_y / 2;
    for (int j = 0; j < h; ++j, pos_y += step_y) {
        int sy = s.y + int(pos_y >> 16);
        int oy = flip_y ? h - 1 - j : j;
        unsigned pos_x = step_x / 2;
        for (int i = 0; i < w; ++i, pos_x += step_x) {
            int sx = s.x + int(pos_x >> 16);
            int ox = flip_x ? w - 1 - i : i;
            std::memcpy(&out.rgba[(size_t(oy) * size_t(w) + size_t(ox)) * 4],
                        &src.rgba[(size_t(sy) * size_t(src.w) + size_t(sx)) * 4], 4);
        }
    }
    return out;
}

// A rotated copy about (cx, cy) of the destination, sampled nearest at each
// covered pixel's centre.
void blit_rotated(const pixels_t& src, rect_t s, Rectangle d, Vector2 centre, float degrees,
                  mod_t m, bool flip_x, bool flip_y) {
    double a = double(degrees) * 3.14159265358979323846 / 180.0;
    double c = std::cos(a), sn = std::sin(a);
    double px = double(d.x) + centre.x, py = double(d.y) + centre.y;
    // The rotated rectangle's bounds on the frame.
    double xs[4] = {0, d.width, 0, d.width}, ys[4] = {0, 0, d.height, d.height};
    double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
    for (int k = 0; k < 4; ++k) {
        double rx = xs[k] - centre.x, ry = ys[k] - centre.y;
        double fx = px + rx * c - ry * sn, fy = py + rx * sn + ry * c;
        lo_x = std::fmin(lo_x, fx); hi_x = std::fmax(hi_x, fx);
        lo_y = std::fmin(lo_y, fy); hi_y = std::fmax(hi_y, fy);
    }
    rect_t box = intersect(rect_t{int(std::floor(std::fmax(lo_x, -1e6))), int(std::floor(std::fmax(lo_y, -1e6))),
                                  int(std::fmin(hi_x - lo_x, 1e6)) + 2, int(std::fmin(hi_y - lo_y, 1e6)) + 2},
                           frame.w, frame.h);
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) {
            double rx = x + 0.5 - px, ry = y + 0.5 - py;
            double u = rx * c + ry * sn + centre.x, v = -rx * sn + ry * c + centre.y;
            if (u < 0 || v < 0 || u >= d.width || v >= d.height) continue;
            int sx = int(u * s.w / d.width), sy = int(v * s.h / d.height);
            if (flip_x) sx = s.w - 1 - sx;
            if (flip_y) sy = s.h - 1 - sy;
            blend_modulated(&frame.rgba[(size_t(y) * size_t(frame.w) + size_t(x)) * 4],
                            &src.rgba[(size_t(s.y + sy) * size_t(src.w) + size_t(s.x + sx)) * 4], m);
        }
}

}  // namespace

// ---- Framebuffer -------------------------------------------------------------

bool rl_fb_open(int w, int h) {
    rl_fb_close();
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
    frame.w = w;
    frame.h = h;
    // The frame stands for a window, whose pixels have no alpha of their own:
    // it starts opaque black and stays opaque, so what the game leaves undrawn
    // shows black, as on the desktop.
    frame.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 3; i < frame.rgba.size(); i += 4) frame.rgba[i] = 255;
    frame_open = true;
    rl_web_memo_reset(w, h);
    return true;
}

void rl_fb_close() {
    rl_web_memo_reset(0, 0);
    frame = pixels_t{};
    frame_open = false;
    for (pixels_t& t : textures) t = pixels_t{};
}

const unsigned char* rl_fb_pixels() {
    rl_web_memo_flush();
    return frame_open ? frame.rgba.data() : nullptr;
}
unsigned char* rl_web_frame_bytes() { return frame_open ? frame.rgba.data() : nullptr; }
const unsigned char* rl_web_texture_bytes(unsigned int id, int* w, int* h) {
    const pixels_t* t = texture_of(id);
    if (!t) return nullptr;
    *w = t->w;
    *h = t->h;
    return t->rgba.data();
}
int rl_fb_width() { return frame.w; }
int rl_fb_height() { return frame.h; }
void rl_draw_set_muted(bool on) { muted = on; }
bool rl_draw_muted() { return muted; }

bool rl_web_read_file(const char* path, long max_size, unsigned char** data, long* size) {
    *data = nullptr;
    *size = 0;
    std::vector<unsigned char> bytes;
    if (max_size < 0 || !file_read_whole(path, size_t(max_size), &bytes)) return false;
    auto* buffer = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
    if (!buffer) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *data = buffer;
    *size = long(bytes.size());
    return true;
}

// ---- Drawing at once (rl_web_draw_present.cpp decides when) -------------------

void rl_web_clear(Color color) {
    if (!frame_open) return;
    unsigned char px[4] = {color.r, color.g, color.b, 255};  // a window keeps no alpha
    for (size_t i = 0; i < frame.rgba.size(); i += 4) std::memcpy(&frame.rgba[i], px, 4);
}

void rl_web_fill(int posX, int posY, int width, int height, Color color) {
    if (!frame_open || width <= 0 || height <= 0) return;
    rect_t r = intersect(rect_t{posX, posY, width, height}, frame.w, frame.h);
    if (r.w == 0) return;
    // The fill's blend: colour premultiplied, destination weighted by 255 - a.
    unsigned a = color.a, keep = 255 - a;
    unsigned pr = color.r * a / 255, pg = color.g * a / 255, pb = color.b * a / 255;
    for (int y = r.y; y < r.y + r.h; ++y) {
        unsigned char* d = &frame.rgba[(size_t(y) * size_t(frame.w) + size_t(r.x)) * 4];
        for (int x = 0; x < r.w; ++x, d += 4) {
            d[0] = (unsigned char)(keep * d[0] / 255 + pr);
            d[1] = (unsigned char)(keep * d[1] / 255 + pg);
            d[2] = (unsigned char)(keep * d[2] / 255 + pb);
            d[3] = (unsigned char)(keep * d[3] / 255 + a);
        }
    }
}

void rl_web_copy(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                 float rotation, Color tint) {
    if (!frame_open) return;
    const pixels_t* t = texture_of(texture.id);
    if (!t || !(dest.width > 0) || !(dest.height > 0)) return;

    // A negative source size mirrors the picture.
    bool flip_x = false, flip_y = false;
    if (source.width < 0) {
        flip_x = true;
        source.width = -source.width;
    }
    if (source.height < 0) {
        flip_y = true;
        source.height = -source.height;
    }
    rl_pixel_span sx = rl_round_span(source.x, source.width);
    rl_pixel_span sy = rl_round_span(source.y, source.height);
    if (sx.length == 0 || sy.length == 0) return;
    // The source is cut to the texture; the destination stays as asked.
    rect_t src = intersect(rect_t{sx.start, sy.start, sx.length, sy.length}, t->w, t->h);
    if (src.w == 0) return;
    mod_t m{tint.r, tint.g, tint.b, tint.a};

    if (rotation != 0.0f) {
        blit_rotated(*t, src, Rectangle{dest.x - origin.x, dest.y - origin.y, dest.width, dest.height},
                     origin, rotation, m, flip_x, flip_y);
        return;
    }
    rl_pixel_span dx = rl_round_span(dest.x - origin.x, dest.width);
    rl_pixel_span dy = rl_round_span(dest.y - origin.y, dest.height);
    if (dx.length == 0 || dy.length == 0) return;
    rect_t dst{dx.start, dy.start, dx.length, dy.length};

    if (!flip_x && !flip_y && rl_tint_fades_only(tint)) {
        int scale = rl_whole_scale(sx.start, sy.start, sx.length, sy.length, dst.w, dst.h, t->w, t->h, 1);
        if (scale != 0) {
            // src is the asked rectangle: a whole factor needs it inside the texture.
            if (tint.a != 0) blit_faded(*t, src, dst, scale, tint.a);
            return;
        }
    }
    if (flip_x || flip_y) {
        // Mirrored copies are stretched and mirrored on their own first.
        pixels_t mirrored = stretch(*t, src, dst.w, dst.h, flip_x, flip_y);
        blit_unscaled(mirrored, rect_t{0, 0, dst.w, dst.h}, dst.x, dst.y, m);
        return;
    }
    if (src.w == dst.w && src.h == dst.h) {
        blit_unscaled(*t, src, dst.x, dst.y, m);
        return;
    }
    bool inside = dst.x >= 0 && dst.y >= 0 && long(dst.x) + dst.w <= frame.w &&
                  long(dst.y) + dst.h <= frame.h;
    if (inside) {
        blit_scaled_inside(*t, src, dst, m);
        return;
    }
    // Across the frame's edge the copy is stretched whole first, then cut,
    // so that the edge does not change the proportions.
    if (dst.w > 16384 || dst.h > 16384) return;
    pixels_t stretched = stretch(*t, src, dst.w, dst.h, false, false);
    blit_unscaled(stretched, rect_t{0, 0, dst.w, dst.h}, dst.x, dst.y, m);
}

// ---- Images and textures -----------------------------------------------------

Image LoadImage(const char* fileName) {
    Image image{nullptr, 0, 0, 0, 0};
    if (!fileName) return image;
    unsigned char* bytes = nullptr;
    long size = 0;
    const char* why = nullptr;
    rl_png_header header{0, 0, 6};
    if (!rl_web_read_file(fileName, long(RL_MAX_PNG_FILE), &bytes, &size)) why = "cannot be read";
    else why = rl_png_problem(bytes, size_t(size), &header);
    int color_type = header.color_type;
    int w = 0, h = 0, channels = 0;
    unsigned char* rgba = nullptr;
    if (!why) {
        rgba = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
        if (!rgba) why = stbi_failure_reason();
    }
    std::free(bytes);
    if (why) {
        std::fprintf(stderr, "WARNING: IMAGE: Failed to load %s: %s\n", fileName, why);
        return image;
    }
    // The channels the file's colour type names, as the desktop build keeps them.
    int format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    switch (color_type) {
        case 0: format = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE; break;
        case 2: format = PIXELFORMAT_UNCOMPRESSED_R8G8B8; break;
        case 4: format = PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA; break;
        case 6: format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8; break;
        default: format = channels == 4 ? PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 : PIXELFORMAT_UNCOMPRESSED_R8G8B8; break;
    }
    int bpp = rl_bytes_per_pixel(format);
    size_t count = size_t(w) * size_t(h);
    auto* data = static_cast<unsigned char*>(std::malloc(count * size_t(bpp)));
    if (data) {
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = rgba + i * 4;
            unsigned char* q = data + i * size_t(bpp);
            switch (format) {
                case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: q[0] = p[0]; break;
                case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: q[0] = p[0]; q[1] = p[3]; break;
                case PIXELFORMAT_UNCOMPRESSED_R8G8B8: std::memcpy(q, p, 3); break;
                default: std::memcpy(q, p, 4); break;
            }
        }
        image = Image{data, w, h, 1, format};
    }
    stbi_image_free(rgba);
    return image;
}

void UnloadImage(Image image) { std::free(image.data); }

Texture2D rl_texture_from_rgba(const unsigned char* pixels, int w, int h) {
    Texture2D none{0, 0, 0, 0, 0};
    if (!frame_open || !pixels || w <= 0 || h <= 0 || w > 8192 || h > 8192) return none;
    pixels_t t;
    t.w = w;
    t.h = h;
    t.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    textures.push_back(std::move(t));
    return Texture2D{static_cast<unsigned int>(textures.size()), w, h, 1,
                     PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

Texture2D LoadTexture(const char* fileName) {
    Texture2D none{0, 0, 0, 0, 0};
    if (!frame_open) {
        std::fprintf(stderr, "WARNING: TEXTURE: No canvas to load %s into\n",
                     fileName ? fileName : "(null)");
        return none;
    }
    Image image = LoadImage(fileName);
    int bpp = rl_bytes_per_pixel(image.format);
    if (!image.data || bpp == 0) {
        UnloadImage(image);
        return none;
    }
    std::vector<unsigned char> rgba = rl_image_to_rgba(image);
    Texture2D texture = rl_texture_from_rgba(rgba.data(), image.width, image.height);
    if (texture.id != 0) texture.format = image.format;
    UnloadImage(image);
    return texture;
}

void UnloadTexture(Texture2D texture) {
    if (texture.id == 0 || texture.id > textures.size()) return;
    rl_web_memo_forget();
    textures[texture.id - 1] = pixels_t{};
}
