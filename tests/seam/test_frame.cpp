// The frame in a window of another size: where it is placed, and its
// nearest-neighbour copy, whole and by the changed part.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "rl/sdl/rl_sdl.hpp"

namespace {

struct placement_case {
    int window_w, window_h;
    SDL_Rect want;
};

// Every window pixel of the place, by the definition: the frame pixel under
// the window pixel's centre.
Uint32 expected_pixel(const SDL_Surface* frame, SDL_Rect place, int x, int y) {
    int sx = int(std::floor((x - place.x + 0.5) * frame->w / place.w));
    int sy = int(std::floor((y - place.y + 0.5) * frame->h / place.h));
    Uint32 v;
    std::memcpy(&v, static_cast<const unsigned char*>(frame->pixels) + size_t(sy) * size_t(frame->pitch) + size_t(sx) * 4, 4);
    return v;
}

Uint32 pixel(const SDL_Surface* s, int x, int y) {
    Uint32 v;
    std::memcpy(&v, static_cast<const unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4, 4);
    return v;
}

void fill_random(SDL_Surface* s, SDL_Rect r, std::mt19937* rng) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            Uint32 v = (*rng)() | 0xFF000000u;
            std::memcpy(static_cast<unsigned char*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4, &v, 4);
        }
}

constexpr Uint32 BAR = 0xFF140C1Cu;

// The first window pixel that differs from what it should show, or "".
std::string first_difference(const SDL_Surface* frame, const SDL_Surface* window, SDL_Rect place) {
    for (int y = 0; y < window->h; ++y)
        for (int x = 0; x < window->w; ++x) {
            bool inside = x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
            Uint32 want = inside ? expected_pixel(frame, place, x, y) : BAR;
            if (pixel(window, x, y) != want)
                return "at " + std::to_string(x) + "," + std::to_string(y) + (inside ? " (frame)" : " (bar)");
        }
    return "";
}

}  // namespace

TEST(SeamFrame, ShowsAtTheLargestWholeMultipleThatFitsCentredOrScaledDownToFit) {
    const placement_case cases[] = {
        {960, 544, {0, 0, 960, 544}},        // as opened
        {1920, 1080, {120, 64, 1680, 952}},  // fullscreen: 7 x 240 by 7 x 136
        {1920, 1041, {120, 44, 1680, 952}},  // maximized under a panel
        {1000, 1000, {20, 228, 960, 544}},
        {700, 300, {110, 14, 480, 272}},
        {961, 1088, {0, 272, 960, 544}},     // one pixel too narrow for 5
        {240, 136, {0, 0, 240, 136}},        // the least whole multiple
        {200, 100, {12, 0, 176, 100}},       // smaller: scaled down, height decides
        {239, 400, {0, 132, 239, 135}},      // smaller: width decides
        {0, 544, {0, 0, 0, 0}},
        {960, -1, {0, 0, 0, 0}},
    };
    for (const placement_case& c : cases) {
        SDL_Rect got = rl_frame_placement(c.window_w, c.window_h, 960, 544);
        EXPECT_TRUE(SDL_RectEquals(&got, &c.want))
            << c.window_w << " x " << c.window_h << ": got " << got.x << "," << got.y << " " << got.w
            << " x " << got.h;
    }
}

TEST(SeamFrame, TheChangedPartCopiedAloneLeavesTheSameWindowAsTheWholeFrame) {
    std::mt19937 rng(29);
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 960, 544, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(frame, nullptr);
    // Whole multiples up and the game's own size, a shrunken window, and
    // windows the place does not start at the corner of.
    const int sizes[][2] = {{960, 544}, {1920, 1080}, {700, 300}, {1000, 1000}, {200, 100}, {1280, 1024}};
    // Parts the game's frames change: a player's box, one pixel at a corner,
    // the clock's text, a full-width band and the whole frame.
    const SDL_Rect parts[] = {{401, 213, 32, 32}, {959, 543, 1, 1}, {0, 0, 1, 1},
                              {600, 20, 333, 41}, {0, 300, 960, 17}, {0, 0, 960, 544}};
    for (const auto& size : sizes) {
        SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, size[0], size[1], 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(window, nullptr);
        SDL_Rect place = rl_frame_placement(size[0], size[1], 960, 544);
        std::string what = std::to_string(size[0]) + " x " + std::to_string(size[1]);
        SDL_FillRect(window, nullptr, BAR);
        fill_random(frame, SDL_Rect{0, 0, 960, 544}, &rng);
        SDL_Rect written = rl_frame_scale(frame, SDL_Rect{0, 0, 960, 544}, window, place);
        EXPECT_TRUE(SDL_RectEquals(&written, &place)) << what;
        EXPECT_EQ(first_difference(frame, window, place), "") << what << ", whole frame";
        for (const SDL_Rect& part : parts) {
            fill_random(frame, part, &rng);
            written = rl_frame_scale(frame, part, window, place);
            std::string at = what + ", part " + std::to_string(part.x) + "," + std::to_string(part.y);
            // What was written lies in the place; nothing of the part is stale.
            SDL_Rect inside;
            EXPECT_TRUE(SDL_IntersectRect(&written, &place, &inside) && SDL_RectEquals(&inside, &written)) << at;
            EXPECT_EQ(first_difference(frame, window, place), "") << at;
        }
        SDL_FreeSurface(window);
    }
    SDL_FreeSurface(frame);
}

TEST(SeamFrame, SurfacesOfAnotherFormatAreLeftToSdl) {
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 960, 544, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 960, 544, 16, SDL_PIXELFORMAT_RGB565);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(window, nullptr);
    SDL_Rect place = rl_frame_placement(960, 544, 960, 544);
    EXPECT_EQ(rl_frame_scale(frame, SDL_Rect{0, 0, 10, 10}, window, place).w, 0);
    EXPECT_EQ(rl_frame_scale(nullptr, SDL_Rect{0, 0, 10, 10}, window, place).w, 0);
    SDL_FreeSurface(window);
    SDL_FreeSurface(frame);
}
