// Coins: each level's target, taking a coin and putting taken coins back.
#ifndef GLIMMERPATH_COINS_HPP
#define GLIMMERPATH_COINS_HPP

#include "platform/utils.hpp"

// Coins the level's exit asks for: 3, 6, 10, 11, 14, 10, 10; 0 beyond.
uint get_level_coins(uint level);
// Counts the coin, records its cell and marks the cell taken.
void collect_coin(uint x, uint y);
// Puts every recorded coin back as TILE_COIN and empties the list.
void reset_coins(u8* map_data, vec2lst_t* lst);

#endif
