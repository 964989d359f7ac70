// Drawing and text in window pixels: rectangles, images, the game's font and
// the one current text style.
#ifndef GLIMMERPATH_GR_HPP
#define GLIMMERPATH_GR_HPP

#include <cstdint>

#include "platform/ints.hpp"
#include "rl/rl.hpp"

using texture = Texture2D;
using color_t = Color;
using font_t = Font;

enum : u8 {
    ALIGN_CENTER = 0,
    ALIGN_LEFT = 1,
    ALIGN_RIGHT = 2,
};

struct font_options_t {
    float size;       // glyph height in window pixels, already scaled
    color_t color;
    u8 direction;     // ALIGN_*; any other value acts as ALIGN_LEFT
};

// The game's one font, from assets/kongtext.ttf (or the built-in fallback).
extern font_t* font;
extern font_options_t font_options;

// Each number is truncated toward zero on its own.
void draw_rectangle(float x, float y, float width, float height, color_t color);
// The whole image, unscaled, at (x, y) truncated.
void draw_image(texture* tex, float x, float y);
// Source (cx, cy, cw, ch) in image pixels stretched into (x, y, w, h), unrounded.
void draw_image_pro(texture* tex, float x, float y, float w, float h, float cx, float cy,
                    float cw, float ch);
// The same, its colours multiplied by tint (alpha included).
void draw_image_pro_tint(texture* tex, float x, float y, float w, float h, float cx, float cy,
                         float cw, float ch, color_t tint);
// Formats, measures, aligns and draws in the current style; y is the bottom
// edge of the first line. Returns the measured width.
float draw_text(float x, float y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void font_init();
void font_free();
// size is in logical tenths: stored as 10 * GAME_SCALE * size window pixels.
void font_set_style(float size, color_t color, uint32_t options);
float font_get_height();
// A new heap record; its id is 0 when the file could not be read.
texture* load_texture_from_png(const char* path);

#endif
