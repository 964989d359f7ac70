// Drawing and text in window pixels, in the one current text style.
#include "platform/gr.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/screen.hpp"

// Draws rectangles, images and formatted text through raylib. Text depends on shared state:
// font_init provides the font, font_set_style sets the size, colour and alignment for the
// draw_text calls that follow, and those calls format into one reused buffer. Until a font is
// loaded, draw_text draws nothing and returns 0. font_free drops the font and the buffer together,
// and the buffer grows again on demand.
font_t* font = nullptr;
font_options_t font_options = {0.0f, {0, 0, 0, 0}, ALIGN_CENTER};

namespace {

constexpr Color WHITE_TINT = {255, 255, 255, 255};

// draw_text's scratch buffer. It only ever grows, so a steady frame formats
// its texts without touching the heap.
char* scratch = nullptr;
size_t scratch_cap = 0;

// Doubles from 256 until the need fits: 600 bytes give 256, 512, 1024. The result of realloc is
// held apart until it proves non-null, so a failure leaves the old block and its capacity valid.
bool scratch_reserve(size_t need) {
    if (need <= scratch_cap) return true;
    size_t cap = scratch_cap ? scratch_cap : 256;
    while (cap < need) cap *= 2;
    void* grown = std::realloc(scratch, cap);
    if (!grown) return false;
    scratch = static_cast<char*>(grown);
    scratch_cap = cap;
    return true;
}

}  // namespace

void draw_rectangle(float x, float y, float width, float height, color_t color) {
    DrawRectangle(int(x), int(y), int(width), int(height), color);
}

void draw_image(texture* tex, float x, float y) {
    if (!tex) return;
    DrawTexture(*tex, int(x), int(y), WHITE_TINT);
}

void draw_image_pro(texture* tex, float x, float y, float w, float h, float cx, float cy,
                    float cw, float ch) {
    draw_image_pro_tint(tex, x, y, w, h, cx, cy, cw, ch, WHITE_TINT);
}

void draw_image_pro_tint(texture* tex, float x, float y, float w, float h, float cx, float cy,
                         float cw, float ch, color_t tint) {
    // A sheet without a record is skipped, so callers need not test for it.
    if (!tex) return;
    DrawTexturePro(*tex, Rectangle{cx, cy, cw, ch}, Rectangle{x, y, w, h}, Vector2{0, 0}, 0.0f,
                   tint);
}

float draw_text(float x, float y, const char* format, ...) {
    if (!font || !format) return 0.0f;
    va_list args;
    va_start(args, format);
    va_list again;
    // The text is formatted twice, first to learn its length and then for real. The first pass
    // uses up args, so the second needs its own copy.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative count is a formatting error; the extra byte is for the terminating zero.
    if (needed < 0 || !scratch_reserve(size_t(needed) + 1)) {
        va_end(again);
        return 0.0f;
    }
    std::vsnprintf(scratch, size_t(needed) + 1, format, again);
    va_end(again);
    if (needed == 0) return 0.0f;

    float width = MeasureTextEx(*font, scratch, font_options.size, 0).x;
    int left = int(x);
    switch (font_options.direction) {
    // With x 480 and a width of 201, the text starts at 379.5, cut to 379. The width is that of
    // the widest line, so several lines are centred as one block and share a left edge.
    case ALIGN_CENTER: left = int(float(left) - width / 2); break;
    case ALIGN_RIGHT: left = int(float(left) - width); break;
    default: break;
    }
#if defined(RAYLIB_VERSION_MAJOR) && RAYLIB_VERSION_MAJOR >= 5
    // raylib 5 steps a line break by the size plus a fixed spacing; the
    // screens are laid out for one and a half sizes.
    SetTextLineSpacing(int(font_options.size * 1.5f) - int(font_options.size));
#endif
    // raylib places text by its top edge, so one size is taken off y, which is the bottom of the
    // first line.
    DrawTextEx(*font, scratch, Vector2{float(left), y - font_options.size}, font_options.size, 0,
               font_options.color);
    return width;
}

void font_init() {
    font_t* record = static_cast<font_t*>(std::malloc(sizeof(font_t)));
    if (!record) return;
    *record = LoadFont("assets/kongtext.ttf");
    font = record;
}

void font_free() {
    if (font) {
        UnloadFont(*font);
        std::free(font);
    }
    font = nullptr;
    std::free(scratch);
    scratch = nullptr;
    scratch_cap = 0;
}

void font_set_style(float size, color_t color, uint32_t options) {
    // At the scale of 4, a size of 0.5 becomes 20 window pixels.
    font_options.size = float(GAME_SCALE) * size * 10.0f;
    font_options.color = color;
    font_options.direction = u8(options);
}

float font_get_height() { return font_options.size; }

// The caller owns the result and gives back two things: the texture through UnloadTexture, then
// the record through free.
texture* load_texture_from_png(const char* path) {
    texture* record = static_cast<texture*>(std::malloc(sizeof(texture)));
    if (!record) return nullptr;
    *record = LoadTexture(path);
    return record;
}
