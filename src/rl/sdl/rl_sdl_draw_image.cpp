// The SDL seam's images: a PNG file read whole and bounded, checked, decoded
// by SDL_image and handed over in the channel layout raylib gives it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/file.hpp"
#include "rl/rl.hpp"
#include "rl/rl_draw_core.hpp"

namespace {

// The channel layout raylib gives a decoded file: a PNG keeps its colour
// type's channels, so an RGB icon is not taken for an RGBA one.
enum class Layout : int {
    gray = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE,
    gray_alpha = PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
    rgb = PIXELFORMAT_UNCOMPRESSED_R8G8B8,
    rgba = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
};

bool surface_has_alpha(SDL_Surface* s) {
    Uint32 key;
    if (SDL_GetColorKey(s, &key) == 0) return true;
    if (s->format->Amask) return true;
    if (s->format->palette) {
        const SDL_Palette* pal = s->format->palette;
        for (int i = 0; i < pal->ncolors; ++i)
            if (pal->colors[i].a != 255) return true;
    }
    return false;
}

Layout layout_for(int color_type, SDL_Surface* decoded) {
    switch (color_type) {
        case 0: return Layout::gray;
        case 2: return Layout::rgb;
        case 4: return Layout::gray_alpha;
        case 6: return Layout::rgba;
        default: return surface_has_alpha(decoded) ? Layout::rgba : Layout::rgb;
    }
}

}  // namespace

Image LoadImage(const char* fileName) {
    Image image{nullptr, 0, 0, 0, 0};
    if (!fileName) return image;
    // Only PNG is decoded, as the game's files are: SDL_image would also take
    // any other format it recognises by content.
    std::vector<unsigned char> bytes;
    rl_png_header header{};
    const char* why = file_read_whole(fileName, RL_MAX_PNG_FILE, &bytes)
                          ? rl_png_problem(bytes.data(), bytes.size(), &header)
                          : "cannot be read";
    if (why) {
        std::fprintf(stderr, "WARNING: IMAGE: Failed to load %s: %s\n", fileName, why);
        return image;
    }
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_Surface* decoded = file ? IMG_LoadPNG_RW(file) : nullptr;
    if (file) SDL_RWclose(file);
    if (!decoded) {
        std::fprintf(stderr, "WARNING: IMAGE: Failed to load %s: %s\n", fileName, IMG_GetError());
        return image;
    }
    Layout layout = layout_for(header.color_type, decoded);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) return image;

    int bpp = rl_bytes_per_pixel(int(layout));
    size_t count = size_t(rgba->w) * size_t(rgba->h);
    auto* data = static_cast<unsigned char*>(std::malloc(count * size_t(bpp)));
    if (data && SDL_LockSurface(rgba) == 0) {
        for (int y = 0; y < rgba->h; ++y) {
            const auto* row = static_cast<const unsigned char*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
            for (int x = 0; x < rgba->w; ++x) {
                const unsigned char* p = row + size_t(x) * 4;
                unsigned char* q = data + (size_t(y) * size_t(rgba->w) + size_t(x)) * size_t(bpp);
                switch (layout) {
                    case Layout::gray: q[0] = p[0]; break;
                    case Layout::gray_alpha: q[0] = p[0]; q[1] = p[3]; break;
                    case Layout::rgb: std::memcpy(q, p, 3); break;
                    case Layout::rgba: std::memcpy(q, p, 4); break;
                }
            }
        }
        SDL_UnlockSurface(rgba);
        image = Image{data, rgba->w, rgba->h, 1, int(layout)};
    } else {
        std::free(data);
    }
    SDL_FreeSurface(rgba);
    return image;
}

void UnloadImage(Image image) { std::free(image.data); }
