// Checking a run file (see run_check.hpp). The file's frame 0 is the frame
// its run began in; a fresh game begins a run in its first frame by Enter on
// "Play Game", so that frame stands for it. Every later frame is told the
// keys that give the actions the file holds (Left, Right, Z for "jump"; taps
// of Escape, P, Enter, Up and Down for the presses), its frame time, and the
// time of day of its run time, so the replayed run's clock reads as the
// original's did.
#include "run_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "file/file.hpp"
#include "game/ghost.hpp"
#include "game/loop.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "rl/null/rl_null_frame.hpp"

namespace fs = std::filesystem;

namespace {

// What the replay found, and where it first parted from the file.
const ghost_run_t* checked = nullptr;
bool failed = false;
std::uint64_t failed_frame = 0;
std::string failure;

std::string position_text(uint level, double x, double y) {
    char text[96];
    std::snprintf(text, sizeof text, "level %u at (%.4g, %.4g)", level, x, y);
    return text;
}

void fail_at(std::uint64_t frame, std::string what) {
    failed = true;
    failed_frame = frame;
    failure = std::move(what);
    replay_end_early();
}

// After each replayed frame: the drawn frames stand as the file says; the
// last one left the finished run with the file's time and deaths.
void check_frame() {
    if (failed) return;
    const auto& frames = checked->frames;
    std::uint64_t k = replay_frame;
    if (k + 1 < frames.size()) {
        const ghost_frame_t& f = frames[k];
        if (screen != SCREEN_GAME) return fail_at(k, "the replay left the game screen");
        if (level_no != f.level || ghost_quantize(p.x) != f.qx || ghost_quantize(p.y) != f.qy) {
            double steps = GHOST_POSITION_STEPS;
            // Both as the file keeps them, so that they compare at a glance.
            fail_at(k, "the file has " + position_text(f.level, f.qx / steps, f.qy / steps) +
                           ", the replay " +
                           position_text(level_no, ghost_quantize(p.x) / steps, ghost_quantize(p.y) / steps));
        }
        if (k + 2 == frames.size() && !failed && finished_game == 0)
            fail_at(k + 1, "the replay had not finished the game before the saving frame");
        return;
    }
    if (k + 1 != frames.size()) return;
    if (screen != SCREEN_MENU) return fail_at(k, "the replay did not save and leave in the last frame");
    if (p.deaths != checked->deaths || diff != checked->time_ms) {
        time_parts_t t = time_parts(diff);
        char text[160];
        std::snprintf(text, sizeof text, "the replay finished in %d:%d.%d with %u deaths, the file says ",
                      t.minutes, t.seconds, t.millis, p.deaths);
        time_parts_t s = time_parts(checked->time_ms);
        char says[64];
        std::snprintf(says, sizeof says, "%d:%d.%d with %u deaths", s.minutes, s.seconds, s.millis,
                      checked->deaths);
        fail_at(k, std::string(text) + says);
    }
}

// The null seam's frames for the run.
std::vector<null_frame_t> frames_of(const ghost_run_t& run, std::int64_t start_us) {
    std::vector<null_frame_t> out(run.frames.size());
    for (std::size_t k = 0; k < run.frames.size(); ++k) {
        const ghost_frame_t& f = run.frames[k];
        null_frame_t& n = out[k];
        n.frame_seconds = f.frame_seconds;
        std::int64_t us = start_us + std::int64_t(f.run_ms) * 1000;
        n.time_of_day.tv_sec = time_t(us / 1000000);
        n.time_of_day.tv_usec = suseconds_t(us % 1000000);
        if (k == 0) {
            n.taps.set(KEY_ENTER);
            continue;
        }
        if (f.input & GHOST_IN_LEFT) n.keys.set(KEY_LEFT);
        if (f.input & GHOST_IN_RIGHT) n.keys.set(KEY_RIGHT);
        if (f.input & GHOST_IN_JUMP) n.keys.set(KEY_Z);
        // Escape is "back" too; P is "back" alone.
        if (f.input & GHOST_IN_ESCAPE)
            n.taps.set(KEY_ESCAPE);
        else if (f.input & GHOST_IN_BACK)
            n.taps.set(KEY_P);
        if (f.input & GHOST_IN_SELECT) n.taps.set(KEY_ENTER);
        if (f.input & GHOST_IN_UP) n.taps.set(KEY_UP);
        if (f.input & GHOST_IN_DOWN) n.taps.set(KEY_DOWN);
    }
    return out;
}

int say(const char* path, const std::string& line, int status) {
    std::printf("%s: %s\n", path, line.c_str());
    std::fflush(stdout);
    return status;
}

}  // namespace

int check_run_file(const char* path, const replay_options_t& given) {
    std::vector<unsigned char> bytes;
    file_in_t f;
    if (!file_open(path, &f)) return say(path, std::string("cannot be read (") + std::strerror(f.error) + ")", 1);
    file_close(&f);
    if (!file_read_whole(path, GHOST_MAX_FILE_BYTES, &bytes))
        return say(path, "is not a run file (not a regular file, or larger than one can be)", 1);
    ghost_run_t run;
    std::string why;
    if (!ghost_decode(bytes.data(), bytes.size(), &run, &why))
        return say(path, "is not a run file (" + why + ")", 1);
    // A run begins with the player at the start, or below it before the
    // program's first game frame; the fall speed survives from before.
    if (run.frames[0].qx != ghost_quantize(SPAWN_X) ||
        !(run.start_y == SPAWN_Y || run.start_y == GAME_START.p.y))
        return say(path, "does not check out: it does not begin where a run begins", 1);
    if (run.frames.size() < 2) return say(path, "does not check out: it holds no finish", 1);

    // The game reads and writes save.dat and ghost.dat where it runs: a
    // scratch folder, with the assets of the working directory linked in.
    std::error_code ec;
    fs::path assets = fs::absolute("assets", ec);
    if (!fs::exists(assets / "map.map", ec))
        return say(path, "cannot be checked: there is no assets/map.map here", 1);
    std::string scratch_template = (fs::temp_directory_path(ec) / "glimmerpath-check-XXXXXX").string();
    std::vector<char> scratch(scratch_template.begin(), scratch_template.end());
    scratch.push_back('\0');
    if (!mkdtemp(scratch.data())) return say(path, "cannot be checked: no scratch folder", 1);
    fs::path folder = scratch.data();
    fs::create_directory_symlink(assets, folder / "assets", ec);
    replay_options_t options = given;
    for (replay_shot_t& shot : options.shots) shot.path = fs::absolute(shot.path, ec).string();
    fs::path back = fs::current_path(ec);
    fs::current_path(folder, ec);

    // The game's own lines (the map size, a panic) go to standard error, so
    // that the verdict is the one line on standard output.
    std::fflush(stdout);
    int saved_stdout = dup(1);
    dup2(2, 1);
    checked = &run;
    failed = false;
    failure.clear();
    replay_after_frame = check_frame;
    p.y = run.start_y;
    p.vy = run.start_vy;
    replay_begin_frames(options, frames_of(run, options.clock_start_s * 1000000));
    int status = run_game();
    replay_finish();
    replay_after_frame = nullptr;
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);

    fs::current_path(back, ec);
    fs::remove_all(folder, ec);
    if (status != 0) return say(path, "cannot be checked: the game ended with status " + std::to_string(status), 1);
    if (!failed && replay_frame < run.frames.size())
        fail_at(replay_frame, "the replay ended before the run did");
    if (failed)
        return say(path, "does not check out at frame " + std::to_string(failed_frame) + " of " +
                             std::to_string(run.frames.size()) + ": " + failure, 1);
    time_parts_t t = time_parts(run.time_ms);
    char text[128];
    std::snprintf(text, sizeof text, "the run checks out: %zu frames, %u deaths, %d:%d.%d",
                  run.frames.size(), run.deaths, t.minutes, t.seconds, t.millis);
    return say(path, text, 0);
}
