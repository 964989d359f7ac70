// The game screen: a frame of play, level changes, shake, completion.
#ifndef GLIMMERPATH_GAME_SCREEN_HPP
#define GLIMMERPATH_GAME_SCREEN_HPP

void update_game(float dt);
void draw_game();
void next_level();
void check_finish();

#endif
