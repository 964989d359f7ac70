// The player: one movement and collision step, respawn, sprite and drawing.
#ifndef GLIMMERPATH_PLAYER_HPP
#define GLIMMERPATH_PLAYER_HPP

#include "game/state.hpp"

enum player_sprite : int {
    RUN_LEFT_1 = 258,
    RUN_LEFT_2 = 259,
    RUN_RIGHT_1 = 261,
    RUN_RIGHT_2 = 262,
    IDLE_1 = 263,
    IDLE_2 = 264,
};

// Where the player starts each level and respawns: column 2, row 14 of the
// level window, in logical pixels.
constexpr float SPAWN_X = 16.0f;
constexpr float SPAWN_Y = 112.0f;

// One step: bounds, input, side, floor, jump, ceiling, move by dt.
void update_player(float dt, u8* map_data);
// Whether the map cell under logical point (x, y) of the level window is solid.
char solid(const u8* map_data, float x, float y);
// Respawn at (SPAWN_X, SPAWN_Y); flag counts a death and shakes; silent plays nothing.
void die(int flag, int silent);
void shake_screen(int amount);
// This frame's sprite id; flips the animation toggle every 20 frames.
int get_sprite_player();
// The id get_sprite_player would give now, without flipping anything.
int player_sprite_choice();
void render_player();

#endif
