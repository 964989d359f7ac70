// The ghost of the best run (see ghost.hpp). ghost.dat gets the care
// save.dat gets: written all or nothing through a scratch file, at a link's
// target, keeping the file's mode, under the lock on its folder; read whole
// but never past GHOST_MAX_FILE_BYTES; and a file the game cannot read as a
// run is never replaced, only said once. Under the lock the stored run is
// read again, so a faster ghost another copy of the game saved meanwhile
// stays, whatever this copy read at start-up.
#include "game/ghost.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "file/file.hpp"
#include "game/player.hpp"
#include "game/run.hpp"
#include "game/state.hpp"
#include "platform/input.hpp"
#include "platform/tex.hpp"

ghost_run_t ghost_best;
ghost_run_t ghost_kept;
ghost_run_t ghost_pending;
bool ghost_keeping = false;
bool ghost_shown = true;

namespace {

// Room for a minute of frames at the first run; it grows from there.
constexpr size_t FIRST_RESERVE = 3600;

// True while ghost.dat is there but the last look at it could not read it
// as a run: it is then never replaced, and said once.
bool ghost_file_unread = false;

void note_unread(bool unread, const std::string& why) {
    if (unread && !ghost_file_unread)
        std::fprintf(stderr, "WARNING: GHOST: %s is ignored (%s); it is left as it is\n",
                     GHOST_PATH, why.c_str());
    ghost_file_unread = unread;
}

void warn_unwritten(const std::string& why) {
    std::fprintf(stderr, "WARNING: GHOST: Cannot write %s (%s); the ghost of this run is not kept\n",
                 GHOST_PATH, why.c_str());
}

enum stored_t { STORED_NONE, STORED_RUN, STORED_UNREADABLE };

// What the file at path holds, read whole within the bound.
stored_t read_stored(const char* path, ghost_run_t* run, std::string* why) {
    file_in_t f;
    if (!file_open(path, &f)) {
        if (f.error == ENOENT) return STORED_NONE;
        *why = std::strerror(f.error);
        return STORED_UNREADABLE;
    }
    int64_t length = file_length(f);
    std::vector<unsigned char> bytes;
    stored_t result = STORED_UNREADABLE;
    if (length < 0) {
        *why = "not a regular file";
    } else if (uint64_t(length) > GHOST_MAX_FILE_BYTES) {
        *why = "larger than a run file can be";
    } else {
        bytes.resize(size_t(length));
        if (!file_read(&f, bytes.data(), bytes.size()))
            *why = f.error ? std::strerror(f.error) : "cut short while read";
        else if (ghost_decode(bytes.data(), bytes.size(), run, why))
            result = STORED_RUN;
    }
    file_close(&f);
    return result;
}

void stop_keeping() {
    ghost_keeping = false;
    ghost_kept.frames.clear();
}

u8 inputs_now() {
    u8 bits = 0;
    float move = get_input("move");
    if (move < 0) bits |= GHOST_IN_LEFT;
    if (move > 0) bits |= GHOST_IN_RIGHT;
    if (get_input("jump") != 0) bits |= GHOST_IN_JUMP;
    if (get_input_pressed("back") != 0) bits |= GHOST_IN_BACK;
    if (IsKeyPressed(KEY_ESCAPE)) bits |= GHOST_IN_ESCAPE;
    if (get_input_pressed("select") != 0) bits |= GHOST_IN_SELECT;
    i8 menu_y = get_input_pressed("menu_y");
    if (menu_y < 0) bits |= GHOST_IN_UP;
    if (menu_y > 0) bits |= GHOST_IN_DOWN;
    return bits;
}

// The run clock now; it stands still from the finish on.
int64_t run_clock_ms() {
    return run_time_ms(initial_time, finished_game && now.tv_sec != 0 ? now : time_of_day());
}

// Adds this frame as the player stands now; false once the run cannot be kept.
bool keep_frame(int sprite) {
    auto& frames = ghost_kept.frames;
    // The first frame is the run's start by definition: run time 0.
    int64_t ms = frames.empty() ? 0 : run_clock_ms();
    // A clock set back during the run, a run past an hour: not kept.
    if (frames.size() >= GHOST_MAX_FRAMES || level_no > 7 || sprite < 256 || sprite > 511 ||
        ms > INT32_MAX || (!frames.empty() && ms < frames.back().run_ms))
        return false;
    if (frames.empty()) {
        ghost_kept.start_y = p.y;
        ghost_kept.start_vy = p.vy;
    }
    // Nothing in the run's first frame moves by its length, which the
    // backends tell differently (the first frame of a program has none).
    float seconds = frames.empty() ? 0.0f : GetFrameTime();
    frames.push_back(ghost_frame_t{int32_t(ms), seconds, ghost_quantize(p.x),
                                   ghost_quantize(p.y), u8(level_no), u8(sprite - 256),
                                   inputs_now()});
    return true;
}

}  // namespace

void ghost_begin_run() {
    ghost_kept.frames.clear();
    if (ghost_kept.frames.capacity() < FIRST_RESERVE) ghost_kept.frames.reserve(FIRST_RESERVE);
    ghost_keeping = true;
}

void keep_ghost_frame(int sprite) {
    // The last frame, the one that saves, comes from save_ghost_run.
    if (ghost_keeping && (ghost_kept.frames.size() + 1 >= GHOST_MAX_FRAMES || !keep_frame(sprite)))
        stop_keeping();
}

void save_ghost_run() {
    if (!ghost_keeping || ghost_kept.frames.empty()) return;
    ghost_keeping = false;
    bool kept = keep_frame(IDLE_1);
    ghost_kept.time_ms = diff;
    ghost_kept.deaths = p.deaths;
    if (!kept) return;
    // A faster run still on its way to the file stays the one to write.
    if (!ghost_pending.frames.empty() && ghost_pending.time_ms <= ghost_kept.time_ms) return;
    ghost_pending = std::move(ghost_kept);
    ghost_kept = ghost_run_t{};
}

void write_pending_ghost(long record_best, bool lock_held) {
    if (ghost_pending.frames.empty()) return;
    ghost_run_t run = std::move(ghost_pending);
    ghost_pending = ghost_run_t{};
    // Only the best time leaves a ghost: the record about to be written
    // holds every run this copy and the others finished.
    if ((record_best != 0 && run.time_ms > record_best) || ghost_file_unread) return;
    std::vector<unsigned char> bytes = ghost_encode(run);
    if (bytes.empty()) return;
    file_update_t update;
    // Under the save's lock when it has one; else as the save goes, without.
    bool begun = lock_held ? file_update_begin_held(GHOST_PATH, &update)
                           : file_update_begin(GHOST_PATH, &update);
    if (!begun) {
        warn_unwritten(update.reason);
        return;
    }
    for (;;) {
        // Opened first: the commit can then tell whether another copy
        // replaced the file meanwhile, and a browser brings its kept copy in.
        file_in_t f;
        if (file_update_open(&update, &f)) file_close(&f);
        ghost_run_t stored;
        std::string why;
        stored_t found = read_stored(update.target.c_str(), &stored, &why);
        note_unread(found == STORED_UNREADABLE, why);
        bool replace = found == STORED_NONE || (found == STORED_RUN && stored.time_ms > run.time_ms);
        if (!replace) {
            // A ghost as fast or faster stays, and is the one to race from now on.
            if (found == STORED_RUN) ghost_best = std::move(stored);
            file_update_end(&update);
            return;
        }
        file_update_step("read");
        switch (file_update_commit(&update, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        case FILE_COMMIT_CHANGED: continue;
        case FILE_COMMIT_FAILED: warn_unwritten(update.reason); return;
        case FILE_COMMIT_DONE: break;
        }
        break;
    }
    // Raced as it reads back, so this ghost and one loaded later are alike.
    std::string why;
    ghost_decode(bytes.data(), bytes.size(), &ghost_best, &why);
}

void load_ghost() {
    ghost_run_t stored;
    std::string why;
    stored_t found = read_stored(GHOST_PATH, &stored, &why);
    note_unread(found == STORED_UNREADABLE, why);
    ghost_best = found == STORED_RUN ? std::move(stored) : ghost_run_t{};
}

void remove_ghost_file(bool unlocked) {
    if (file_remove(GHOST_DELETE_PATH, unlocked) != FILE_REMOVE_BUSY) ghost_file_unread = false;
}

void wipe_ghost() {
    ghost_best = ghost_run_t{};
    ghost_pending = ghost_run_t{};
}

void reset_ghost() {
    ghost_best = ghost_run_t{};
    ghost_kept = ghost_run_t{};
    ghost_pending = ghost_run_t{};
    ghost_keeping = false;
    ghost_shown = true;
    ghost_file_unread = false;
}

void toggle_ghost_on_key() {
    if (get_input_pressed("ghost") != 0) ghost_shown = !ghost_shown;
}

long ghost_frame_at(const ghost_run_t& ghost, int64_t run_ms, uint level) {
    const auto& frames = ghost.frames;
    if (frames.empty() || run_ms < 0 || run_ms >= ghost.time_ms) return -1;
    // The last frame drawn at or before this run time.
    auto after = std::upper_bound(frames.begin(), frames.end(), run_ms,
                                  [](int64_t ms, const ghost_frame_t& f) { return ms < f.run_ms; });
    long k = long(after - frames.begin()) - 1;
    return k >= 0 && frames[size_t(k)].level == level ? k : -1;
}

void draw_ghost() {
    if (!ghost_shown || ghost_best.frames.empty()) return;
    long k = ghost_frame_at(ghost_best, run_clock_ms(), level_no);
    if (k < 0) return;
    const ghost_frame_t& f = ghost_best.frames[size_t(k)];
    float scale = float(GAME_SCALE);
    float steps = float(GHOST_POSITION_STEPS);
    draw_sprite_tint(float(f.qx) / steps * scale, float(f.qy) / steps * scale, scale,
                     256 + f.sprite, color_t{255, 255, 255, GHOST_ALPHA});
}
