// The tile and sprite sheets and the drawing of one 8 x 8 cell.
#include "platform/tex.hpp"

#include <cstdio>
#include <cstdlib>

// Loads the two sheets and draws single cells from them, stretched to the requested scale.
// tex_load needs an open window, and tex_free has to run before that window closes, because
// textures belong to its drawing context. Tile ids start at 0 and sprite ids at 256.
texture* sprites = nullptr;
texture* tiles = nullptr;

namespace {

bool loaded(const texture* sheet) { return sheet && sheet->id != 0; }

void release(texture* sheet) {
    if (!sheet) return;
    std::free(sheet);
}

}  // namespace

int tex_load() {
    int result = 0;
    sprites = load_texture_from_png("assets/sprites.png");
    // A failure is reported and remembered, but the other sheet is still loaded.
    if (!loaded(sprites)) {
        std::printf("[ERROR] Couldn't load sprites!\n");
        result = -1;
    }
    tiles = load_texture_from_png("assets/tiles.png");
    if (!loaded(tiles)) {
        std::printf("[ERROR] Couldn't load tiles!\n");
        result = -1;
    }
    std::fflush(stdout);
    return result;
}

void tex_free() {
    // The texture is unloaded through its record, so this comes before the record is freed.
    if (sprites) UnloadTexture(*sprites);
    if (tiles) UnloadTexture(*tiles);
    release(sprites);
    release(tiles);
    sprites = nullptr;
    tiles = nullptr;
}

void draw_image_seg(float x, float y, float scale, int idx, texture* tex) {
    // Cell 35 is column 3, row 2, so its source starts at pixel (24, 16).
    int column = idx % 16;
    int row = idx / 16;
    draw_image_pro(tex, x, y, scale * 8, scale * 8, float(column * 8), float(row * 8), 8, 8);
}

void draw_tile(float x, float y, float scale, int idx) { draw_image_seg(x, y, scale, idx, tiles); }

void draw_sprite(float x, float y, float scale, int idx) {
    draw_image_seg(x, y, scale, idx - 256, sprites);
}

void draw_sprite_tint(float x, float y, float scale, int idx, color_t tint) {
    // Sprite 274 is cell 18: column 2, row 1, source (16, 8).
    int cell = idx - 256;
    draw_image_pro_tint(sprites, x, y, scale * 8, scale * 8, float(cell % 16 * 8),
                        float(cell / 16 * 8), 8, 8, tint);
}
