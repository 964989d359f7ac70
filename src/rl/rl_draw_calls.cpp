// The seam's drawing calls, written once for every drawing half: each call
// becomes an rl_draw_call handed to the half's rl_draw_add, which keeps it in
// its frame memo (rl_draw_memo.hpp) or draws it at once.
#include "rl/rl.hpp"
#include "rl/rl_draw_memo.hpp"

void ClearBackground(Color color) {
    rl_draw_call c{};
    c.kind = rl_draw_kind::clear;
    c.color = color;
    rl_draw_add(c);
}

Color GetColor(unsigned int hexValue) {
    return Color{static_cast<unsigned char>((hexValue >> 24) & 0xFF),
                 static_cast<unsigned char>((hexValue >> 16) & 0xFF),
                 static_cast<unsigned char>((hexValue >> 8) & 0xFF),
                 static_cast<unsigned char>(hexValue & 0xFF)};
}

void DrawRectangle(int posX, int posY, int width, int height, Color color) {
    if (width <= 0 || height <= 0) return;
    rl_draw_call c{};
    c.kind = rl_draw_kind::rect;
    c.color = color;
    c.x = posX;
    c.y = posY;
    c.w = width;
    c.h = height;
    rl_draw_add(c);
}

void DrawTexture(Texture2D texture, int posX, int posY, Color tint) {
    DrawTexturePro(texture, Rectangle{0, 0, float(texture.width), float(texture.height)},
                   Rectangle{float(posX), float(posY), float(texture.width), float(texture.height)},
                   Vector2{0, 0}, 0.0f, tint);
}

void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                    float rotation, Color tint) {
    if (texture.id == 0) return;
    rl_draw_call c{};
    c.kind = rl_draw_kind::texture;
    c.texture_id = texture.id;
    c.color = tint;
    c.source = source;
    c.dest = dest;
    c.origin = origin;
    c.rotation = rotation;
    rl_draw_add(c);
}
