// The logical screen the game is laid out on, and its scale to window pixels.
// Kept apart from the window's start-up so that drawing can use the scale
// without reaching back into the unit that starts it.
#ifndef GLIMMERPATH_SCREEN_HPP
#define GLIMMERPATH_SCREEN_HPP

// The logical screen, in logical pixels: 30 x 17 cells of 8 x 8.
constexpr int LOGICAL_WIDTH = 240;
constexpr int LOGICAL_HEIGHT = 136;

// Window pixels per logical pixel; never changes.
inline int GAME_SCALE = 4;

#endif
