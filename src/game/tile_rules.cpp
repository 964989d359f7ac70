// The tile rules: coins, the exit and traps, acting on the cell under the player.
#include "game/tile_rules.hpp"

#include <cmath>

#include "game/coins.hpp"
#include "game/game_screen.hpp"
#include "game/map.hpp"
#include "game/player.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"

namespace {

// The tile whose top-left corner lies nearest the player's, and its cell. A
// player flung past the 64-bit range stands on nothing.
u8 tile_under_player(uint* x, int* y) {
    uint column = 0;
    uint row = 0;
    if (!cell_low32(std::round(double(p.x / 8.0f)), &column) ||
        !cell_low32(std::round(double(p.y / 8.0f)), &row))
        return TILE_NONE;
    *x = level_no * WINDOW_COLS + column;
    *y = int(row);
    return get_map(map, *x, *y);
}

void apply_tile_rule(u8 id, uint x, int y) {
    if (id == TILE_EXIT) {
        if (int64_t(p.coins) == int64_t(get_level_coins(level_no))) next_level();
    } else if (tile_is_coin(id)) {
        collect_coin(x, uint(y));
        // The pickup sounds at half the level of the other effects.
        sfx_level = 0.5;
        audio_sfx_play(SFX_PICKUP);
        sfx_level = 1.0;
    } else {
        bool hidden = tile_is_hidden_trap(id);
        bool trap = tile_is_trap(id);
        // A hidden trap is revealed for good before it kills.
        if (hidden) set_map(map, x, uint(y), tile_trap_shown(id));
        if (hidden || trap) {
            p.vy = 0;
            p.vx = 0;
            die(1, 0);
        }
    }
}

}  // namespace

void apply_tile_under_player() {
    uint x = 0;
    int y = 0;
    u8 id = tile_under_player(&x, &y);
    apply_tile_rule(id, x, y);
}
