// A run, from "Play Game" to the last exit: beginning it, leaving it, and its
// clock in whole milliseconds of the time of day.
#ifndef GLIMMERPATH_RUN_HPP
#define GLIMMERPATH_RUN_HPP

#include <cstdint>
#include <sys/time.h>

// A new run's record: no deaths, no time, not paused.
void begin_run();
// Back to level 0's start, not finished, the finish time forgotten; the
// player respawns without a sound or a death. Revealed traps stay revealed.
void leave_run();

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
