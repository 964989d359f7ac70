// The colours the screens draw with, shared so that every screen's white,
// grey and button colours stay the same.
#ifndef GLIMMERPATH_PALETTE_HPP
#define GLIMMERPATH_PALETTE_HPP

#include "platform/gr.hpp"

constexpr color_t WHITE = {255, 255, 255, 255};
constexpr color_t GREY = {130, 130, 130, 255};
constexpr color_t GREEN = {0, 228, 48, 255};
constexpr color_t RED = {230, 41, 55, 255};
// The menu's and the statistics screen's background, packed as 0xRRGGBBAA.
constexpr unsigned int BACKGROUND = 0x140c1cff;
constexpr color_t SHAKE_BAR = {24, 24, 24, 255};
constexpr color_t DIMMING = {0, 0, 0, 210};

#endif
