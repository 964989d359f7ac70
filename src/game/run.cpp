// A run: beginning it, leaving it, and its clock.
#include "game/run.hpp"

#include "game/ghost.hpp"
#include "game/player.hpp"
#include "game/state.hpp"

void begin_run() {
    p.deaths = 0;
    diff = 0;
    paused = 0;
    ghost_begin_run();
}

void leave_run() {
    level_no = 0;
    finished_game = 0;
    now.tv_sec = 0;
    die(0, 1);
}

int64_t time_ms(const timeval& tv) {
    // Unsigned arithmetic wraps where a nonsensical clock would overflow.
    return int64_t(uint64_t(tv.tv_sec) * 1000u + uint64_t(tv.tv_usec / 1000));
}

int64_t run_time_ms(const timeval& start, const timeval& end) {
    return int64_t(uint64_t(time_ms(end)) - uint64_t(time_ms(start)));
}

time_parts_t time_parts(int64_t ms) {
    int64_t minutes = ms / 60000;
    int64_t seconds = ms / 1000 - minutes * 60;
    int64_t millis = ms % 1000;
    // "%d" shows each part's low 32 bits.
    return time_parts_t{int(minutes), int(seconds), int(millis)};
}
