// Coins: each level's target, taking a coin and putting the taken ones back.
#include "game/coins.hpp"

#include <array>
#include <cstdint>

#include "game/map.hpp"
#include "game/state.hpp"

namespace {

// Coins each level's exit asks for; the completion room and beyond ask none.
constexpr std::array<uint, LEVEL_COUNT> LEVEL_COINS = {3, 6, 10, 11, 14, 10, 10};

}  // namespace

uint get_level_coins(uint level) {
    return level < LEVEL_COINS.size() ? LEVEL_COINS[level] : 0;
}

void collect_coin(uint x, uint y) {
    ++p.coins;
    push_vec2(&coin_locs, vec2_t{float(x), float(y)});
    set_map(map, x, y, TILE_COIN_TAKEN);
}

void reset_coins(u8* map_data, vec2lst_t* lst) {
    if (!lst) return;
    for (uint i = 0; i < lst->cnt; ++i) {
        // Recorded cells are whole numbers from a uint, so they fit 64 bits.
        uint x = uint(int64_t(lst->data[i].x));
        uint y = uint(int64_t(lst->data[i].y));
        set_map(map_data, x, y, TILE_COIN);
    }
    clear_vec2lst(lst);
}
