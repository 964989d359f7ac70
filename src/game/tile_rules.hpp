// The tile rules: what the cell under the player does to the player (a coin
// taken, the exit, a trap, a hidden trap revealed).
#ifndef GLIMMERPATH_TILE_RULES_HPP
#define GLIMMERPATH_TILE_RULES_HPP

// Applies the rule of the cell whose top-left corner lies nearest the
// player's: collects a coin, takes the exit when the player holds exactly the
// level's coins, or kills on a trap, revealing a hidden one for good.
void apply_tile_under_player();

#endif
