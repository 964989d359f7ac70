// The player: the movement and collision step, the solidity test, respawn
// with its death count, shake and sounds, and the animated sprite.
#include "game/player.hpp"

#include <cmath>
#include <cstdint>

#include "game/coins.hpp"
#include "game/map.hpp"
#include "platform/audio.hpp"
#include "platform/input.hpp"
#include "platform/tex.hpp"

namespace {

constexpr float RUN_SPEED = 1.3f;
constexpr double GRAVITY = 0.3;  // added in double, stored back as float
constexpr float JUMP_SPEED = 3.5f;
constexpr int DEATH_SHAKE = 8;
constexpr uint ANIMATION_PERIOD = 20;

// The cell coordinate of a pixel coordinate: divided in single precision,
// floored in double.
double cell_of(float px) { return std::floor(double(px / 8.0f)); }

// Where this frame's move takes one coordinate; the collision tests probe
// exactly the float the move then stores.
float moved(float pos, float speed, float dt) { return pos + speed * dt; }

}  // namespace

char solid(const u8* map_data, float x, float y) {
    // Past the 64-bit range (a far jump after a very long frame) a cell
    // coordinate reads as 0, as on x86-64.
    uint row = 0;
    uint column = 0;
    cell_low32(cell_of(y), &row);
    cell_low32(double(level_no * WINDOW_COLS) + cell_of(x), &column);
    return tile_is_solid(get_map(map_data, column, int(row))) ? 1 : 0;
}

void update_player(float dt, u8* map_data) {
    // 1. Out of the window: back to the start, nothing counted. Above the
    // top counts too: every cell above the map is solid, so a player put
    // there could neither move nor fall.
    if (p.y > LOGICAL_HEIGHT || p.y < 0 || p.x > LOGICAL_WIDTH || p.x < 0) die(0, 0);

    // 2. Only the sign of the move action counts.
    float move = get_input("move");
    if (move < 0) {
        p.vx = -RUN_SPEED;
        p.orientation = ORIENTATION_LEFT;
    } else if (move > 0) {
        p.vx = RUN_SPEED;
        p.orientation = ORIENTATION_RIGHT;
    } else {
        p.vx = 0;
        p.orientation = ORIENTATION_NONE;
    }

    // 3. Sides: the box where this frame's move takes it, with last step's
    // vy. Testing where the box really goes, not one 60 Hz step ahead, keeps
    // it out of walls at any frame time; at dt 1 the two are the same.
    float ahead_x = moved(p.x, p.vx, dt);
    float ahead_y = moved(p.y, p.vy, dt);
    if (solid(map_data, ahead_x, ahead_y) || solid(map_data, ahead_x + 7, ahead_y) ||
        solid(map_data, ahead_x, ahead_y + 7) || solid(map_data, ahead_x + 7, ahead_y + 7)) {
        p.vx = 0;
        p.orientation = ORIENTATION_NONE;
    }

    // 4. Floor under the box where this frame's fall takes it, at the current x.
    if (solid(map_data, p.x, ahead_y + 8) || solid(map_data, p.x + 7, ahead_y + 8)) {
        p.vy = 0;
        p.grounded = 1;
    } else {
        p.vy = float(double(p.vy) + GRAVITY);
        p.grounded = 0;
    }

    // 5. Only a grounded step leaves vy at exactly 0; jump is read as held.
    if (p.vy == 0 && get_input("jump") != 0) p.vy = p.vy - JUMP_SPEED;

    // 6. Ceiling where the rise takes the box, with vx and vy as steps 3 to 5
    // left them; the row above the top of the map is a ceiling too.
    if (p.vy < 0) {
        ahead_x = moved(p.x, p.vx, dt);
        ahead_y = moved(p.y, p.vy, dt);
        if (solid(map_data, ahead_x, ahead_y) || solid(map_data, ahead_x + 7, ahead_y)) {
            p.vy = 0;
            p.grounded = 1;
        }
    }

    // 7. Only the move is scaled by the frame time.
    p.x = moved(p.x, p.vx, dt);
    p.y = moved(p.y, p.vy, dt);
}

void die(int flag, int silent) {
    if (flag) ++p.deaths;
    p.x = SPAWN_X;
    p.y = SPAWN_Y;
    reset_coins(map, &coin_locs);
    p.coins = 0;
    if (flag) {
        shake_screen(DEATH_SHAKE);
        if (!silent) audio_sfx_play(SFX_DEATH);
    } else if (!silent) {
        audio_sfx_play(SFX_NEXT);
    }
}

void shake_screen(int amount) { shake = amount; }

int get_sprite_player() {
    int id = player_sprite_choice();
    // The flip shows from the next call on.
    if (t % ANIMATION_PERIOD == 0) p.cframe = p.cframe == 0 ? 1 : 0;
    return id;
}

int player_sprite_choice() {
    bool second = p.cframe == 1 && p.grounded && !paused;
    int id;
    switch (p.orientation) {
    case ORIENTATION_LEFT: id = second ? RUN_LEFT_2 : RUN_LEFT_1; break;
    case ORIENTATION_RIGHT: id = second ? RUN_RIGHT_2 : RUN_RIGHT_1; break;
    default: id = second ? IDLE_2 : IDLE_1; break;
    }
    return id;
}

void render_player() {
    int id = get_sprite_player();
    float scale = float(GAME_SCALE);
    draw_sprite(p.x * scale, p.y * scale, scale, id);
}
