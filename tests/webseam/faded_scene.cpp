#include "faded_scene.hpp"

#include <cstdint>
#include <vector>

#include "rl/rl.hpp"
#include "rl/rl_draw_core.hpp"

namespace {

// Well-mixed bytes from a position, so that every channel value meets many
// others in the blends.
std::uint8_t mixed(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return std::uint8_t(h >> 8);
}

constexpr int BACK_W = 64, BACK_H = 40;

Texture2D background_texture() {
    std::vector<unsigned char> px;
    for (int y = 0; y < BACK_H; ++y)
        for (int x = 0; x < BACK_W; ++x)
            px.insert(px.end(), {mixed(x, y, 1), mixed(x, y, 2), mixed(x, y, 3), 255});
    return rl_texture_from_rgba(px.data(), BACK_W, BACK_H);
}

void draw_background(Texture2D back) {
    ClearBackground(Color{0, 0, 0, 255});
    for (int y = 0; y < FADED_SCENE_H; y += BACK_H)
        for (int x = 0; x < FADED_SCENE_W; x += BACK_W) DrawTexture(back, x, y, Color{255, 255, 255, 255});
}

// The sheet's 8 x 8 cells, four across and two down.
enum cell_kind : int { OPAQUE, CUT_OUT, PARTIAL, EXTREMES, CLEAR, PARTIAL_EXTREMES, OPAQUE_2, OPAQUE_3 };
constexpr int CELLS = 8;
constexpr int SHEET_W = 32, SHEET_H = 16;

Texture2D sheet_texture() {
    constexpr std::uint8_t edge[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    std::vector<unsigned char> px(size_t(SHEET_W) * SHEET_H * 4);
    for (int y = 0; y < SHEET_H; ++y)
        for (int x = 0; x < SHEET_W; ++x) {
            int kind = (y / 8) * 4 + x / 8;
            unsigned char* p = &px[(size_t(y) * SHEET_W + size_t(x)) * 4];
            int k = (x % 8) + 8 * (y % 8);
            std::uint8_t r = mixed(x, y, 11), g = mixed(x, y, 12), b = mixed(x, y, 13), a = 255;
            switch (kind) {
                case CUT_OUT: a = mixed(x, y, 14) % 3 == 0 ? 0 : 255; break;
                case PARTIAL: a = mixed(x, y, 14); break;
                case EXTREMES:
                    r = edge[k % 9];
                    g = edge[(k / 3) % 9];
                    b = edge[(k * 5 + 4) % 9];
                    break;
                case CLEAR: a = 0; break;
                case PARTIAL_EXTREMES:
                    r = edge[(k * 2) % 9];
                    g = edge[(k + 3) % 9];
                    b = edge[(k / 2) % 9];
                    a = edge[(k * 7) % 9];
                    break;
                default: break;
            }
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    return rl_texture_from_rgba(px.data(), SHEET_W, SHEET_H);
}

Rectangle cell_source(int cell) { return Rectangle{float(cell % 4 * 8), float(cell / 4 * 8), 8, 8}; }

struct special_draw {
    Rectangle source;
    Rectangle dest;
    unsigned char alpha;
};

}  // namespace

bool draw_faded_scene_background() {
    Texture2D back = background_texture();
    if (back.id == 0) return false;
    draw_background(back);
    UnloadTexture(back);
    return true;
}

bool draw_faded_scene() {
    Texture2D back = background_texture(), sheet = sheet_texture();
    bool made = back.id != 0 && sheet.id != 0;
    if (made) {
        draw_background(back);
        const Vector2 none{0, 0};
        // Every cell at every alpha, at the whole factors 1 to 8 in turn, at
        // fractional places spread over the frame and past its edges.
        constexpr unsigned char alphas[] = {0, 1, 2, 64, 85, 127, 128, 129, 170, 200, 254, 255};
        constexpr int factors[] = {1, 2, 3, 4, 8, 5};
        int n = 0;
        for (unsigned char a : alphas)
            for (int cell = 0; cell < CELLS; ++cell, ++n) {
                float size = float(8 * factors[n % 6]);
                float x = float(mixed(n, 0, 21) % (FADED_SCENE_W + 40)) - 30 + float(n % 4) * 0.25f;
                float y = float(mixed(n, 0, 22) % (FADED_SCENE_H + 40)) - 30 + float(n % 3) * 0.3f;
                DrawTexturePro(sheet, cell_source(cell), Rectangle{x, y, size, size}, none, 0,
                               Color{255, 255, 255, a});
            }
        // The cases that are no whole factor, and so stay modulated on both
        // halves: other sizes, unequal factors, mirrored, a source partly off
        // the sheet; and the whole sheet at the game's factor and at one.
        const special_draw specials[] = {
            {cell_source(OPAQUE), {10.5f, 12.5f, 12, 12}, 85},
            {cell_source(CUT_OUT), {40, 20, 20, 20}, 85},
            {cell_source(PARTIAL), {70, 20, 32, 24}, 128},
            {cell_source(EXTREMES), {110, 20, 7, 7}, 200},
            {Rectangle{8, 0, -8, 8}, {130, 20, 32, 32}, 85},
            {Rectangle{0, 8, 8, -8}, {170, 20, 16, 16}, 170},
            {Rectangle{28, 4, 8, 8}, {200, 20, 32, 32}, 85},
            {Rectangle{-2, 0, 8, 8}, {240, 20, 16, 16}, 85},
            {Rectangle{0, 0, SHEET_W, SHEET_H}, {150.25f, 120.5f, SHEET_W * 4, SHEET_H * 4}, 85},
            {Rectangle{0, 0, SHEET_W, SHEET_H}, {-5, 150, SHEET_W, SHEET_H}, 64},
            {Rectangle{0, 0, SHEET_W, SHEET_H}, {280, 170, SHEET_W * 2, SHEET_H * 2}, 85},
        };
        for (const special_draw& d : specials)
            DrawTexturePro(sheet, d.source, d.dest, none, 0, Color{255, 255, 255, d.alpha});
        // An opaque cell at the game's factor over the faded ones, and a
        // faded one over that.
        DrawTexturePro(sheet, cell_source(OPAQUE_2), Rectangle{60, 60, 32, 32}, none, 0,
                       Color{255, 255, 255, 255});
        DrawTexturePro(sheet, cell_source(CUT_OUT), Rectangle{70, 70, 32, 32}, none, 0,
                       Color{255, 255, 255, 85});
    }
    if (back.id != 0) UnloadTexture(back);
    if (sheet.id != 0) UnloadTexture(sheet);
    return made;
}
