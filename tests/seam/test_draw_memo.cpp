// Frames drawn through the frame memo against the same frames drawn call by
// call: every frame of every sequence must come out pixel for pixel the same,
// whether its calls are put back from a kept picture or not.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"

namespace {

constexpr int W = 64, H = 48, CELL = 8;
constexpr Color WHITE{255, 255, 255, 255};

// Cell 0 opaque, cell 1 cut out (a clear corner), cell 2 half transparent.
std::vector<unsigned char> sheet_pixels() {
    std::vector<unsigned char> px;
    for (int y = 0; y < CELL; ++y)
        for (int x = 0; x < 3 * CELL; ++x) {
            int cell = x / CELL, cx = x % CELL;
            unsigned char a = cell == 0 ? 255 : cell == 1 ? (cx < 3 && y < 3 ? 0 : 255) : 128;
            px.insert(px.end(), {static_cast<unsigned char>(30 + x * 9), static_cast<unsigned char>(40 + y * 25),
                                 static_cast<unsigned char>(200 - x * 5), a});
        }
    return px;
}

struct scene_t {
    Texture2D sheet;
    // Frame f of a sequence, drawn through the seam.
    void (*draw)(const scene_t& s, int f);
    const char* what;
};

void cell(const scene_t& s, int c, float x, float y, float size, Color tint = WHITE) {
    DrawTexturePro(s.sheet, Rectangle{float(c * CELL), 0, CELL, CELL}, Rectangle{x, y, size, size},
                   Vector2{0, 0}, 0.0f, tint);
}

// The whole target in opaque cells, one of them blinking to the cut-out cell.
void tiles(const scene_t& s, int blink_cell_at) {
    int i = 0;
    for (int y = 0; y < H; y += CELL)
        for (int x = 0; x < W; x += CELL, ++i) cell(s, i == blink_cell_at ? 1 : 0, float(x), float(y), CELL);
}

void still(const scene_t& s, int) {
    ClearBackground(Color{10, 20, 30, 255});
    tiles(s, -1);
    DrawRectangle(0, 0, W, H, Color{0, 0, 0, 210});
}

// A clock: only the last calls change, some frames not at all.
void overlay_with_clock(const scene_t& s, int f) {
    tiles(s, 5);
    DrawRectangle(0, 0, W, H, Color{0, 0, 0, 210});
    cell(s, 1, 20, 20, 16, Color{200, 200, 200, 255});
    cell(s, (f / 2) % 3, 40, 30, 8, Color{255, 255, 255, 255});
    if (f % 3 == 0) cell(s, 2, 50, 10, 12);
}

// An early call changes now and then, a late one every frame.
void blinking_level(const scene_t& s, int f) {
    tiles(s, (f / 3) % 2 ? 7 : -1);
    cell(s, 1, float(f % 9), 30, 16);
}

// Nothing covers the target: each frame darkens what the last left.
void accumulating(const scene_t&, int) {
    for (int i = 0; i < 20; ++i) DrawRectangle(0, 0, W, H, Color{0, 0, 0, 20});
}

// One corner never drawn opaque: the last frame shows through there.
void corner_left_open(const scene_t& s, int f) {
    int i = 0;
    for (int y = 0; y < H; y += CELL)
        for (int x = 0; x < W; x += CELL, ++i)
            if (i != 0) cell(s, 0, float(x), float(y), CELL);
    cell(s, 2, 0, 0, CELL);
    cell(s, 1, float(10 + f % 4), 12, 8);
}

// Shifted off the block grid, scaled, mirrored, rotated and tinted copies.
void odd_copies(const scene_t& s, int f) {
    ClearBackground(Color{90, 10, 10, 255});
    tiles(s, f % 4 == 0 ? 3 : -1);
    for (int i = 0; i < 6; ++i) cell(s, i % 3, 3.5f + float(i * 9), 4.25f, 12, Color{255, 128, 64, 200});
    DrawTexturePro(s.sheet, Rectangle{0, 0, -CELL, CELL}, Rectangle{30, 20, 16, 16}, Vector2{0, 0}, 0, WHITE);
    DrawTexturePro(s.sheet, Rectangle{CELL, 0, CELL, CELL}, Rectangle{40, 20, 16, 16}, Vector2{8, 8},
                   float(15 * (f % 2)), WHITE);
}

std::vector<unsigned char> picture() {
    rl_draw_flush();
    SDL_Surface* s = rl_offscreen_surface();
    std::vector<unsigned char> out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch);
        out.insert(out.end(), row, row + size_t(s->w) * 4);
    }
    return out;
}

// The starting picture, then those of frames 0..count-1 of draw, with the
// memo on or off; each frame's changed rectangle into *changed.
std::vector<std::vector<unsigned char>> frames(void (*draw)(const scene_t&, int), int count, bool memo,
                                               int unload_at = -1, std::vector<SDL_Rect>* changed = nullptr) {
    EXPECT_TRUE(rl_offscreen_open(W, H));
    rl_draw_set_memo(memo);
    std::vector<unsigned char> px = sheet_pixels();
    scene_t s{rl_texture_from_rgba(px.data(), 3 * CELL, CELL), draw, ""};
    EXPECT_NE(s.sheet.id, 0u);
    // Start from a picture no frame makes, so that whatever shows through
    // where a frame leaves the target alone counts.
    ClearBackground(Color{0, 200, 0, 255});
    std::vector<std::vector<unsigned char>> out{picture()};
    rl_draw_take_changed();
    for (int f = 0; f < count; ++f) {
        if (f == unload_at) {
            UnloadTexture(s.sheet);
            s.sheet = rl_texture_from_rgba(px.data(), 3 * CELL, CELL);
        }
        draw(s, f);
        out.push_back(picture());
        if (changed) changed->push_back(rl_draw_take_changed());
    }
    rl_offscreen_close();
    rl_draw_set_memo(true);
    return out;
}

TEST(DrawMemo, FramesPutBackFromKeptPicturesMatchFramesDrawnCallByCall) {
    struct sequence_t {
        const char* what;
        void (*draw)(const scene_t&, int);
        int unload_at;
    };
    const sequence_t sequences[] = {
        {"a still frame", still, -1},
        {"an overlay whose clock changes", overlay_with_clock, -1},
        {"a level with a blinking cell", blinking_level, -1},
        {"fills that add up frame after frame", accumulating, -1},
        {"a corner no opaque call covers", corner_left_open, -1},
        {"odd copies", odd_copies, -1},
        {"a sheet unloaded and loaded again", blinking_level, 7},
    };
    for (const sequence_t& q : sequences) {
        std::vector<std::vector<unsigned char>> direct = frames(q.draw, 24, false, q.unload_at);
        std::vector<SDL_Rect> changed;
        std::vector<std::vector<unsigned char>> memo = frames(q.draw, 24, true, q.unload_at, &changed);
        ASSERT_EQ(direct.size(), memo.size()) << q.what;
        for (size_t f = 0; f < direct.size(); ++f) {
            ASSERT_EQ(direct[f].size(), memo[f].size()) << q.what;
            size_t differing = 0;
            for (size_t i = 0; i < direct[f].size(); ++i) differing += direct[f][i] != memo[f][i];
            EXPECT_EQ(differing, 0u) << q.what << ", frame " << f;
        }
        EXPECT_NE(direct.back(), direct.front()) << q.what << " should draw over the starting picture";
        // What a frame changed from the one before lies inside its changed
        // rectangle: a window or a canvas may be given that part alone.
        ASSERT_EQ(changed.size() + 1, memo.size()) << q.what;
        for (size_t f = 0; f < changed.size(); ++f) {
            const SDL_Rect& r = changed[f];
            size_t outside = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    size_t at = (size_t(y) * W + size_t(x)) * 4;
                    if (!inside && std::memcmp(&memo[f][at], &memo[f + 1][at], 4) != 0) ++outside;
                }
            EXPECT_EQ(outside, 0u) << q.what << ", frame " << f << ": pixels changed outside " << r.x << ","
                                   << r.y << " " << r.w << "x" << r.h;
        }
    }
}

// ---- Edge blocks, depth and direct draws, on a target off the block grid ----

constexpr int ODD_W = 61, ODD_H = 45;
constexpr Color SHADE{0, 0, 0, 40};

// Enough opaque calls for a kept picture, inside the covered part.
void many_cells(const scene_t& s) {
    for (int i = 0; i < 20; ++i) cell(s, 0, float(4 + (i % 5) * 9), float(4 + (i / 5) * 8), 6);
}

// A shade over everything, then an opaque cover of all but a strip along one
// edge, narrower than a block: the strip darkens frame after frame, so no
// frame covers the target, though every whole block is covered.
void strip_along(const scene_t& s, int f, int left, int top, int right, int bottom) {
    DrawRectangle(0, 0, ODD_W, ODD_H, SHADE);
    DrawRectangle(left, top, ODD_W - left - right, ODD_H - top - bottom, Color{40, 90, 140, 255});
    many_cells(s);
    cell(s, 1, float(10 + f % 7), 20, 8);
}
void strip_right(const scene_t& s, int f) { strip_along(s, f, 0, 0, 3, 0); }
void strip_bottom(const scene_t& s, int f) { strip_along(s, f, 0, 0, 0, 2); }
void strip_left(const scene_t& s, int f) { strip_along(s, f, 3, 0, 0, 0); }
void strip_top(const scene_t& s, int f) { strip_along(s, f, 0, 2, 0, 0); }

// A covered target, then a call that changes every sixth frame and one that
// changes every frame: the kept pictures sit one call apart in depth.
void two_depths(const scene_t& s, int f) {
    ClearBackground(Color{20, 60, 20, 255});
    many_cells(s);
    cell(s, 2, float(5 + (f / 6) * 7), 30, 10);
    cell(s, 1, float(f % 11) * 4.0f, 12, 8);
}

// Fills off the block grid, opaque and not, moving a pixel a frame over a
// covered target: each frame changes a one-pixel column at a fill's edges.
void sliding_fills(const scene_t& s, int f) {
    ClearBackground(Color{10, 10, 60, 255});
    many_cells(s);
    DrawRectangle(7 + f % 9, 9, 9, 5, Color{250, 200, 0, 255});
    DrawRectangle(30, 13 + f % 7, 11, 7, Color{255, 255, 255, 90});
}

// A level whose moving cell leaves most of the target as the last frame had
// it, so a frame puts back only the part it must.
void mostly_still(const scene_t& s, int f) {
    ClearBackground(Color{60, 20, 20, 255});
    many_cells(s);
    cell(s, 1, float(f % 5), 36, 8);
}

// Between frames someone draws on the renderer past the memo.
void draw_past_the_memo(int f) {
    if (f % 5 != 2) return;
    SDL_Renderer* r = rl_draw_renderer();
    SDL_SetRenderDrawColor(r, 255, 0, 255, 255);
    SDL_Rect spot{48, 4, 9, 9};
    SDL_RenderFillRect(r, &spot);
}

struct odd_run_t {
    std::vector<std::vector<unsigned char>> pictures;  // the start, then each frame
    std::vector<SDL_Rect> changed;                      // each frame's
};

odd_run_t odd_frames(void (*draw)(const scene_t&, int), void (*between)(int), int count, bool memo) {
    odd_run_t run;
    EXPECT_TRUE(rl_offscreen_open(ODD_W, ODD_H));
    rl_draw_set_memo(memo);
    std::vector<unsigned char> px = sheet_pixels();
    scene_t s{rl_texture_from_rgba(px.data(), 3 * CELL, CELL), draw, ""};
    ClearBackground(Color{0, 200, 0, 255});
    run.pictures.push_back(picture());
    rl_draw_take_changed();
    for (int f = 0; f < count; ++f) {
        draw(s, f);
        run.pictures.push_back(picture());
        run.changed.push_back(rl_draw_take_changed());
        if (between) between(f);
    }
    rl_offscreen_close();
    rl_draw_set_memo(true);
    return run;
}

TEST(DrawMemo, EdgeBlocksDepthsAndDirectDrawsMatchFramesDrawnCallByCall) {
    struct sequence_t {
        const char* what;
        void (*draw)(const scene_t&, int);
        void (*between)(int);
    };
    const sequence_t sequences[] = {
        {"a strip along the right edge left uncovered", strip_right, nullptr},
        {"a strip along the bottom edge left uncovered", strip_bottom, nullptr},
        {"a strip along the left edge left uncovered", strip_left, nullptr},
        {"a strip along the top edge left uncovered", strip_top, nullptr},
        {"kept pictures one call apart", two_depths, nullptr},
        {"fills sliding a pixel a frame", sliding_fills, nullptr},
        {"a direct draw between frames", mostly_still, draw_past_the_memo},
    };
    for (const sequence_t& q : sequences) {
        odd_run_t direct = odd_frames(q.draw, q.between, 30, false);
        odd_run_t memo = odd_frames(q.draw, q.between, 30, true);
        ASSERT_EQ(direct.pictures.size(), memo.pictures.size()) << q.what;
        for (size_t f = 0; f < direct.pictures.size(); ++f) {
            size_t differing = 0;
            for (size_t i = 0; i < direct.pictures[f].size(); ++i)
                differing += direct.pictures[f][i] != memo.pictures[f][i];
            EXPECT_EQ(differing, 0u) << q.what << ", frame " << f;
        }
        // A direct draw changes the picture outside any frame's calls, so
        // the changed rectangles are judged where nobody drew past the memo.
        if (q.between) continue;
        for (size_t f = 0; f < memo.changed.size(); ++f) {
            const SDL_Rect& r = memo.changed[f];
            size_t outside = 0;
            for (int y = 0; y < ODD_H; ++y)
                for (int x = 0; x < ODD_W; ++x) {
                    bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    size_t at = (size_t(y) * ODD_W + size_t(x)) * 4;
                    if (!inside && std::memcmp(&memo.pictures[f][at], &memo.pictures[f + 1][at], 4) != 0)
                        ++outside;
                }
            EXPECT_EQ(outside, 0u) << q.what << ", frame " << f << ": pixels changed outside " << r.x
                                   << "," << r.y << " " << r.w << "x" << r.h;
        }
    }
}

// A picture read through SDL itself, past the seam, holds what was drawn.
TEST(DrawMemo, DrawingWaitsOnlyWhileFramesAreShownThroughTheSeam) {
    ASSERT_TRUE(rl_offscreen_open(W, H));
    ClearBackground(Color{1, 2, 3, 255});
    Uint32 px = 0;
    SDL_Rect corner{0, 0, 1, 1};
    ASSERT_EQ(SDL_RenderReadPixels(rl_draw_renderer(), &corner, SDL_PIXELFORMAT_RGBA32, &px, 4), 0);
    unsigned char rgba[4];
    std::memcpy(rgba, &px, 4);
    EXPECT_EQ(rgba[0], 1);
    EXPECT_EQ(rgba[2], 3);
    // Once a frame was shown, calls wait; taking the renderer draws them.
    rl_draw_flush();
    DrawRectangle(0, 0, W, H, Color{200, 100, 50, 255});
    ASSERT_EQ(SDL_RenderReadPixels(rl_draw_renderer(), &corner, SDL_PIXELFORMAT_RGBA32, &px, 4), 0);
    std::memcpy(rgba, &px, 4);
    EXPECT_EQ(rgba[0], 200);
    EXPECT_EQ(rgba[1], 100);
    rl_offscreen_close();
}

}  // namespace
