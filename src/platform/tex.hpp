// The tile sheet and the sprite sheet: 8 x 8 cells, 16 to a row.
#ifndef GLIMMERPATH_TEX_HPP
#define GLIMMERPATH_TEX_HPP

#include "platform/gr.hpp"

extern texture* sprites;
extern texture* tiles;

// Loads both sheets; 0 when both loaded, -1 when either failed (reported).
int tex_load();
void tex_free();
// Cell idx of the sheet as a (scale * 8)-pixel square at (x, y).
void draw_image_seg(float x, float y, float scale, int idx, texture* tex);
// Tile id idx (0..255) from the tile sheet.
void draw_tile(float x, float y, float scale, int idx);
// Sprite id idx (256 and up) from the sprite sheet, cell idx - 256.
void draw_sprite(float x, float y, float scale, int idx);
// The same, its colours multiplied by tint (a see-through ghost of it).
void draw_sprite_tint(float x, float y, float scale, int idx, color_t tint);

#endif
