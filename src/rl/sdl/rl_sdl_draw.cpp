// The drawing half of the SDL seam: the renderer it draws into, textures,
// rectangles, and the headless offscreen target.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"

namespace {

SDL_Renderer* renderer = nullptr;
bool muted = false;

// True when the attached renderer draws on the CPU: there a scaled copy
// costs several times an unscaled one, so the sheets are drawn from
// enlarged copies (see enlarged_t).
bool renderer_is_software = false;
// The pixel format the attached renderer draws into.
Uint32 target_format = SDL_PIXELFORMAT_UNKNOWN;

// A sheet enlarged by a whole factor with nearest-neighbour sampling, so that
// a cell drawn at that factor is an unscaled copy of the same pixels. Made on
// the first draw at that factor; one factor per texture (the game draws
// every cell at GAME_SCALE).
struct enlarged_t {
    int scale = 0;                    // 0: none made yet
    bool failed = false;              // SDL refused; draw scaled as before
    SDL_Texture* blended = nullptr;   // for cells with see-through pixels
    SDL_Texture* opaque = nullptr;    // for cells without: a plain copy
};

// The sheet enlarged by a whole factor (1: as it is) with every pixel's alpha
// already scaled by a tint's alpha, for cells drawn with a tint that only
// lowers alpha (the ghost). Blended without modulation: an alpha-modulated
// copy would send every pixel along SDL's slow blend path. The web seam
// fades and blends integer for integer the same way. One scale and alpha at
// a time, made on first use and remade when another is asked for.
struct faded_t {
    int scale = 0;
    int alpha = -1;
    SDL_Texture* texture = nullptr;
};

// One loaded texture: SDL's, and its pixels (r, g, b, a) for the enlarged
// copies and for telling opaque cells from the rest.
struct texture_entry_t {
    SDL_Texture* texture = nullptr;
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;
    enlarged_t enlarged;
    faded_t faded;
};

// Texture ids index this table (id - 1). Ids are never reused, so a stale
// record from before an unload or a renderer change draws nothing.
std::vector<texture_entry_t> textures;

// The headless picture has an X11 window's format, so that it is drawn
// along the same paths, at the same cost, as the game's window.
constexpr Uint32 OFFSCREEN_FORMAT = SDL_PIXELFORMAT_RGB888;
SDL_Surface* offscreen_surface = nullptr;
SDL_Renderer* offscreen_renderer = nullptr;

texture_entry_t* entry_of(unsigned int id) {
    if (id == 0 || id > textures.size() || !textures[id - 1].texture) return nullptr;
    return &textures[id - 1];
}

SDL_Texture* texture_of(unsigned int id) {
    texture_entry_t* e = entry_of(id);
    return e ? e->texture : nullptr;
}

void destroy_entry(texture_entry_t* e) {
    rl_sdl_memo_forget();  // frames that drew it no longer draw so
    if (e->texture) SDL_DestroyTexture(e->texture);
    if (e->enlarged.blended) SDL_DestroyTexture(e->enlarged.blended);
    if (e->enlarged.opaque) SDL_DestroyTexture(e->enlarged.opaque);
    if (e->faded.texture) SDL_DestroyTexture(e->faded.texture);
    *e = texture_entry_t{};
}

// The format a renderer draws into: its window's, or, for one made on a
// surface, the surface's (given, or the offscreen one's).
Uint32 format_of_target(SDL_Renderer* r, Uint32 surface_format) {
    if (surface_format != SDL_PIXELFORMAT_UNKNOWN) return surface_format;
    if (SDL_Window* w = SDL_RenderGetWindow(r)) return SDL_GetWindowPixelFormat(w);
    if (r == offscreen_renderer && offscreen_surface) return offscreen_surface->format->format;
    return SDL_PIXELFORMAT_UNKNOWN;
}

// The target's own layout with an alpha channel, so that blending a cell
// onto it takes SDL's direct path instead of a conversion.
Uint32 blending_format_for(Uint32 target) {
    switch (target) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888: return SDL_PIXELFORMAT_ARGB8888;
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_ABGR8888: return SDL_PIXELFORMAT_ABGR8888;
        default: return SDL_PIXELFORMAT_ARGB8888;
    }
}

// Alpha over a rectangle of a texture's pixels: every pixel opaque, only
// fully opaque or fully clear pixels, or some in between.
enum class cover_t : int { opaque, cut_out, partial };

cover_t cover_of(const texture_entry_t& e, const SDL_Rect& r) {
    bool all_opaque = true;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const unsigned char* p = e.rgba.data() + (size_t(y) * size_t(e.width) + size_t(r.x)) * 4;
        for (int x = 0; x < r.w; ++x, p += 4) {
            if (p[3] == 255) continue;
            if (p[3] != 0) return cover_t::partial;
            all_opaque = false;
        }
    }
    return all_opaque ? cover_t::opaque : cover_t::cut_out;
}

SDL_Texture* enlarged_texture(const std::vector<unsigned char>& big, int w, int h, Uint32 format,
                              SDL_BlendMode blend) {
    SDL_Texture* t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    std::vector<unsigned char> converted(size_t(w) * size_t(h) * 4);
    if (SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, big.data(), w * 4, format,
                          converted.data(), w * 4) != 0 ||
        SDL_UpdateTexture(t, nullptr, converted.data(), w * 4) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, blend);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

// e's pixels enlarged by scale, nearest-neighbour.
std::vector<unsigned char> enlarged_pixels(const texture_entry_t& e, int scale) {
    int w = e.width * scale, h = e.height * scale;
    std::vector<unsigned char> big(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const unsigned char* from = e.rgba.data() + size_t(y / scale) * size_t(e.width) * 4;
        unsigned char* to = big.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) std::memcpy(to + size_t(x) * 4, from + size_t(x / scale) * 4, 4);
    }
    return big;
}

// Makes e's copies enlarged by scale; false when they cannot be had.
bool enlarge(texture_entry_t* e, int scale) {
    enlarged_t& en = e->enlarged;
    if (en.scale == scale) return true;
    if (en.scale != 0 || en.failed) return false;
    int w = e->width * scale, h = e->height * scale;
    std::vector<unsigned char> big = enlarged_pixels(*e, scale);
    // The target's own format makes the opaque copy a plain copy of rows.
    Uint32 opaque_format = SDL_BYTESPERPIXEL(target_format) == 4 ? target_format
                                                                 : Uint32(SDL_PIXELFORMAT_RGB888);
    en.blended = enlarged_texture(big, w, h, blending_format_for(target_format), SDL_BLENDMODE_BLEND);
    en.opaque = enlarged_texture(big, w, h, opaque_format, SDL_BLENDMODE_NONE);
    if (!en.blended || !en.opaque) {
        if (en.blended) SDL_DestroyTexture(en.blended);
        if (en.opaque) SDL_DestroyTexture(en.opaque);
        en = enlarged_t{};
        en.failed = true;
        return false;
    }
    en.scale = scale;
    return true;
}

// e's faded copy for scale and tint alpha, made or remade as needed; null
// when SDL refused it (those draws then take the modulated path).
SDL_Texture* faded_copy(texture_entry_t* e, int scale, int alpha) {
    faded_t& f = e->faded;
    if (f.scale == scale && f.alpha == alpha) return f.texture;
    if (f.texture) SDL_DestroyTexture(f.texture);
    std::vector<unsigned char> big = enlarged_pixels(*e, scale);
    // Cut down, not rounded: the web seam scales its source alpha alike.
    for (size_t i = 3; i < big.size(); i += 4) big[i] = (unsigned char)(big[i] * alpha / 255);
    f.texture = enlarged_texture(big, e->width * scale, e->height * scale,
                                 blending_format_for(target_format), SDL_BLENDMODE_BLEND);
    f.scale = scale;
    f.alpha = alpha;
    return f.texture;
}

// The whole factor by which dst enlarges src of e, at least `least`; 0 when
// there is none or the enlarged copy would be too large.
int whole_scale(const texture_entry_t& e, const SDL_Rect& src, const SDL_Rect& dst, int least) {
    return rl_whole_scale(src.x, src.y, src.w, src.h, dst.w, dst.h, e.width, e.height, least);
}

// Draws src of e into dst as an unscaled copy from its enlarged sheet, when
// that gives exactly the pixels SDL's nearest-neighbour scaling would: a
// whole factor on both axes, no tint, and no half-transparent pixel (SDL
// blends those along another path). A tint that only lowers alpha draws
// from the faded copy at any whole factor, whatever the cell's pixels. False
// when it did not draw.
bool draw_enlarged(texture_entry_t* e, const SDL_Rect& src, const SDL_Rect& dst, Color tint) {
    if (!renderer_is_software) return false;
    if (rl_tint_fades_only(tint)) {
        int scale = whole_scale(*e, src, dst, 1);
        if (scale == 0) return false;
        if (tint.a == 0) return true;  // nothing shows
        SDL_Texture* faded = faded_copy(e, scale, tint.a);
        if (!faded) return false;
        SDL_Rect big{src.x * scale, src.y * scale, dst.w, dst.h};
        SDL_RenderCopy(renderer, faded, &big, &dst);
        return true;
    }
    if (tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255) return false;
    int scale = whole_scale(*e, src, dst, 2);
    if (scale == 0) return false;
    cover_t cover = cover_of(*e, src);
    if (cover == cover_t::partial || !enlarge(e, scale)) return false;
    SDL_Rect big{src.x * scale, src.y * scale, dst.w, dst.h};
    SDL_Texture* t = cover == cover_t::opaque ? e->enlarged.opaque : e->enlarged.blended;
    SDL_RenderCopy(renderer, t, &big, &dst);
    return true;
}

bool image_is_sound(const Image& image) {
    return image.data && image.width > 0 && image.height > 0 && rl_bytes_per_pixel(image.format) > 0;
}

}  // namespace

// ---- Renderer ----------------------------------------------------------------

void rl_draw_attach(SDL_Renderer* target, Uint32 surface_format) {
    if (renderer) rl_draw_detach();
    renderer = target;
    if (!renderer) return;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    renderer_is_software =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    target_format = format_of_target(renderer, surface_format);
    rl_sdl_memo_attach(renderer, renderer_is_software, target_format);
}

void rl_draw_detach() {
    rl_sdl_memo_detach();
    for (texture_entry_t& e : textures) destroy_entry(&e);
    renderer = nullptr;
    renderer_is_software = false;
    target_format = SDL_PIXELFORMAT_UNKNOWN;
}

SDL_Renderer* rl_draw_renderer() {
    rl_sdl_memo_draw_waiting();
    return renderer;
}

void rl_draw_set_muted(bool on) { muted = on; }
bool rl_draw_muted() { return muted; }

// ---- Drawing at once (rl_sdl_present.cpp decides when) -------------------------

void rl_sdl_clear(Color color) {
    if (!renderer) return;
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    SDL_RenderClear(renderer);
}

void rl_sdl_fill(int posX, int posY, int width, int height, Color color) {
    if (!renderer || width <= 0 || height <= 0) return;
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    SDL_Rect r{posX, posY, width, height};
    SDL_RenderFillRect(renderer, &r);
}

bool rl_sdl_cells_opaque(unsigned int id, int x, int y, int w, int h) {
    const texture_entry_t* e = entry_of(id);
    if (!e || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > e->width || y + h > e->height) return false;
    return cover_of(*e, SDL_Rect{x, y, w, h}) == cover_t::opaque;
}

void rl_sdl_copy(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                 float rotation, Color tint) {
    if (!renderer) return;
    SDL_Texture* t = texture_of(texture.id);
    if (!t || !(dest.width > 0) || !(dest.height > 0)) return;

    // A negative source size mirrors the picture, as raylib does.
    int flip = SDL_FLIP_NONE;
    if (source.width < 0) {
        flip |= SDL_FLIP_HORIZONTAL;
        source.width = -source.width;
    }
    if (source.height < 0) {
        flip |= SDL_FLIP_VERTICAL;
        source.height = -source.height;
    }
    rl_pixel_span sx = rl_round_span(source.x, source.width);
    rl_pixel_span sy = rl_round_span(source.y, source.height);
    if (sx.length == 0 || sy.length == 0) return;
    SDL_Rect src{sx.start, sy.start, sx.length, sy.length};

    if (rotation == 0.0f) {
        rl_pixel_span dx = rl_round_span(dest.x - origin.x, dest.width);
        rl_pixel_span dy = rl_round_span(dest.y - origin.y, dest.height);
        if (dx.length == 0 || dy.length == 0) return;
        SDL_Rect dst{dx.start, dy.start, dx.length, dy.length};
        if (flip == SDL_FLIP_NONE && draw_enlarged(entry_of(texture.id), src, dst, tint)) return;
        SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(t, tint.a);
        if (flip == SDL_FLIP_NONE)
            SDL_RenderCopy(renderer, t, &src, &dst);
        else
            SDL_RenderCopyEx(renderer, t, &src, &dst, 0.0, nullptr, SDL_RendererFlip(flip));
        return;
    }
    SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t, tint.a);
    // Rotated about the origin point, which sits at dest.x, dest.y.
    SDL_FRect dst{dest.x - origin.x, dest.y - origin.y, dest.width, dest.height};
    SDL_FPoint centre{origin.x, origin.y};
    SDL_RenderCopyExF(renderer, t, &src, &dst, double(rotation), &centre, SDL_RendererFlip(flip));
}

// ---- Textures (images are decoded in rl_sdl_draw_image.cpp) --------------------

Texture2D rl_texture_from_rgba(const unsigned char* pixels, int w, int h) {
    Texture2D none{0, 0, 0, 0, 0};
    if (!renderer || !pixels || w <= 0 || h <= 0) return none;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        std::fprintf(stderr, "WARNING: TEXTURE: Failed to create a %d x %d texture: %s\n", w, h,
                     SDL_GetError());
        return none;
    }
    SDL_UpdateTexture(t, nullptr, pixels, w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    texture_entry_t e;
    e.texture = t;
    e.width = w;
    e.height = h;
    e.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    textures.push_back(std::move(e));
    return Texture2D{static_cast<unsigned int>(textures.size()), w, h, 1,
                     PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

Texture2D LoadTexture(const char* fileName) {
    Texture2D none{0, 0, 0, 0, 0};
    if (!renderer) {
        std::fprintf(stderr, "WARNING: TEXTURE: No renderer to load %s into\n",
                     fileName ? fileName : "(null)");
        return none;
    }
    Image image = LoadImage(fileName);
    if (!image_is_sound(image)) {
        UnloadImage(image);
        return none;
    }
    std::vector<unsigned char> rgba = rl_image_to_rgba(image);
    Texture2D texture = rl_texture_from_rgba(rgba.data(), image.width, image.height);
    if (texture.id != 0) texture.format = image.format;
    UnloadImage(image);
    return texture;
}

SDL_Texture* rl_sdl_texture(Texture2D texture) { return texture_of(texture.id); }

void UnloadTexture(Texture2D texture) {
    if (texture_entry_t* e = entry_of(texture.id)) destroy_entry(e);
}

// ---- Offscreen target --------------------------------------------------------

bool rl_offscreen_open(int w, int h) {
    rl_offscreen_close();
    if (w <= 0 || h <= 0) return false;
    offscreen_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, OFFSCREEN_FORMAT);
    if (!offscreen_surface) return false;
    offscreen_renderer = SDL_CreateSoftwareRenderer(offscreen_surface);
    if (!offscreen_renderer) {
        SDL_FreeSurface(offscreen_surface);
        offscreen_surface = nullptr;
        return false;
    }
    rl_draw_attach(offscreen_renderer);
    return true;
}

SDL_Surface* rl_offscreen_surface() {
    // Drawing waits for the frame's end; draw it now so the pixels are current.
    if (offscreen_renderer) rl_draw_flush();
    return offscreen_surface;
}

Color rl_offscreen_pixel(int x, int y) {
    SDL_Surface* s = rl_offscreen_surface();
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return Color{0, 0, 0, 0};
    Uint32 pixel;
    std::memcpy(&pixel, static_cast<const unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4,
                4);
    Color c;
    SDL_GetRGBA(pixel, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

bool rl_offscreen_save_png(const char* path) {
    SDL_Surface* s = rl_offscreen_surface();
    if (!s || !path) return false;
    // Written as r, g, b, a, as the pictures have always been.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return false;
    bool ok = IMG_SavePNG(rgba, path) == 0;
    SDL_FreeSurface(rgba);
    return ok;
}

void rl_offscreen_close() {
    if (offscreen_renderer) {
        if (renderer == offscreen_renderer) rl_draw_detach();
        SDL_DestroyRenderer(offscreen_renderer);
        offscreen_renderer = nullptr;
    }
    if (offscreen_surface) {
        SDL_FreeSurface(offscreen_surface);
        offscreen_surface = nullptr;
    }
}
