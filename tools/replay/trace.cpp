// The per-frame trace: the game's globals after each frame's draw, as CSV.
#include "trace.hpp"

#include <cinttypes>
#include <cstdio>

#include "game/state.hpp"
#include "platform/utils.hpp"

// Writes a CSV with this header, then one row per frame, through a single file-wide stream.
// Columns here must keep the order of the arguments in trace_write_frame. Write errors don't stop
// the run: they collect in a flag that trace_close turns into the final verdict.
const char* const TRACE_HEADER =
    "frame,screen,level_no,x,y,vx,vy,coins,deaths,grounded,cframe,orientation,paused,"
    "pause_option,menu_item,finished_game,shake,soff_x,soff_y,diff,best_time,least_deaths,"
    "running,sounds";

namespace {

std::FILE* trace_file = nullptr;
// Sticky until the next trace_open, so one bad row fails the whole trace.
bool trace_failed = false;
// A large buffer: a row per frame at tens of thousands of frames a second.
char trace_buffer[1 << 20];

}  // namespace

bool trace_open(const char* path) {
    trace_file = std::fopen(path, "w");
    if (!trace_file) return false;
    // Must precede the first write; the buffer is static because the stream uses it until fclose.
    std::setvbuf(trace_file, trace_buffer, _IOFBF, sizeof trace_buffer);
    trace_failed = std::fprintf(trace_file, "%s\n", TRACE_HEADER) < 0;
    return !trace_failed;
}

void trace_write_frame(std::uint64_t k, const std::vector<replay_sound_t>& sounds) {
    if (!trace_file) return;
    // Nine significant digits bring a 32-bit float back exactly.
    int n = std::fprintf(trace_file,
                         "%" PRIu64 ",%u,%u,%.9g,%.9g,%.9g,%.9g,%d,%u,%u,%u,%u,%u,%d,%u,%u,%d,%d,%d,"
                         "%" PRId64 ",%" PRId64 ",%d,%d,",
                         k, unsigned(screen), unsigned(level_no), double(p.x), double(p.y),
                         double(p.vx), double(p.vy), p.coins, unsigned(p.deaths),
                         unsigned(p.grounded), unsigned(p.cframe), unsigned(p.orientation),
                         unsigned(paused), pause_option, unsigned(menu_item),
                         unsigned(finished_game), shake, soff_x, soff_y, diff, best_time,
                         least_deaths, running);
    if (n < 0) trace_failed = true;
    for (std::size_t i = 0; i < sounds.size(); ++i)
        if (std::fprintf(trace_file, "%s%d@%.9g", i ? ";" : "", sounds[i].id,
                         double(sounds[i].volume)) < 0)
            trace_failed = true;
    if (std::fputc('\n', trace_file) == EOF) trace_failed = true;
}

bool trace_close() {
    if (!trace_file) return true;
    bool ok = !trace_failed && std::fflush(trace_file) == 0 && !std::ferror(trace_file);
    // fclose stands first so that it runs even when ok is already false.
    ok = std::fclose(trace_file) == 0 && ok;
    trace_file = nullptr;
    return ok;
}
