// The game screen: tile rules, level changes, shake, run clock, completion.
#ifndef GLIMMERPATH_GAME_SCREEN_HPP
#define GLIMMERPATH_GAME_SCREEN_HPP

#include <cstdint>
#include <sys/time.h>

void update_game(float dt);
void draw_game();
void next_level();
void check_finish();

// Whole milliseconds of a time of day.
int64_t time_ms(const timeval& tv);
// Milliseconds from start to end, as whole-millisecond times of day.
int64_t run_time_ms(const timeval& start, const timeval& end);
// The "%d:%d.%d" parts of a duration: minutes, seconds, milliseconds.
struct time_parts_t {
    int minutes;
    int seconds;
    int millis;
};
time_parts_t time_parts(int64_t ms);

#endif
