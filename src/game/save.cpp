// The record of play (SAVE_PATH): reading it, folding a finished run into it,
// writing it without ever leaving a damaged file, and wiping it.
#include "game/save.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "file/file.hpp"
#include "file/save_path.hpp"
#include "game/ghost.hpp"
#include "game/state.hpp"

namespace {

// True while save.dat exists but the last look at it could not read it: the
// record it holds is unknown, so writing the new one would lose it.
bool save_file_unread = false;

// ---- The record's text ------------------------------------------------------

// One decimal conversion as glibc's scanf makes it for %ld: blanks skipped,
// an optional sign, then digits, however many, their value clamped to the
// range of a long. Returns 1 for a number, 0 for a mismatch, -1 at the end.
constexpr std::string_view BLANKS = " \t\n\v\f\r";

int scan_long(file_in_t* r, long* out) {
    file_skip_any_of(r, BLANKS);
    int c = file_peek(r);
    if (c < 0) return -1;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        file_take(r);
    }
    // Digits are counted up to one past the largest magnitude a long holds
    // (that of LONG_MIN); every further digit only keeps the clamp.
    constexpr uint64_t LIMIT = uint64_t(LONG_MAX) + 1;
    uint64_t magnitude = 0;
    // Leading zeros and the digits past the clamp change nothing: passed in bulk.
    bool digits = file_skip_any_of(r, "0") > 0;
    for (c = file_peek(r); c >= '0' && c <= '9'; c = file_peek(r)) {
        digits = true;
        magnitude = magnitude > LIMIT / 10 ? LIMIT + 1 : magnitude * 10 + uint64_t(c - '0');
        file_take(r);
        if (magnitude > LIMIT) {
            file_skip_any_of(r, "0123456789");
            break;
        }
    }
    if (!digits) return 0;
    if (negative)
        *out = magnitude >= LIMIT ? LONG_MIN : -long(magnitude);
    else
        *out = magnitude >= LIMIT ? LONG_MAX : long(magnitude);
    return 1;
}

// Remembers whether save.dat could be read (error 0) and says once, when it
// first cannot, that it will be left alone.
void note_unread_save(int error) {
    if (error != 0 && !save_file_unread)
        std::fprintf(stderr,
                     "WARNING: SAVE: Cannot read %s (%s); it is left as it is and this "
                     "run's record is not saved\n",
                     SAVE_PATH, std::strerror(error));
    save_file_unread = error != 0;
}

void note_unwritten_save(const std::string& reason) {
    std::fprintf(stderr,
                 "WARNING: SAVE: Cannot write save.dat (%s); this run's record is kept only until "
                 "the game ends\n",
                 reason.c_str());
}

// What this program has to write that the file does not hold yet: the runs
// finished here since the record was last written or read (their best time,
// 0 for none, and fewest deaths, -1 for none), the latest of them, and
// whether a save or the wipe waits for another copy's lock.
struct session_t {
    long best = 0;
    int least = -1;
    long latest_time = 0;
    uint latest_deaths = 0;
    bool save_waiting = false;
    bool wipe_waiting = false;
    int frames_waited = 0;
};
session_t session;

// A finished run folded into a record by the record's rules: the lower time
// (0 is no record), the fewer deaths compared unsigned (-1 is none, and any
// negative record loses to every real count).
void fold_run(long time, uint deaths, long* best, int* least) {
    if (time < *best || *best == 0) *best = time;
    if (*least == -1 || deaths < uint(*least)) *least = int(deaths);
}

// The record to write: the stored one and this program's runs, nothing else,
// so a wipe made by another copy stays wiped but for the runs after it.
save_fields_t fold_into(const save_fields_t& stored, int converted) {
    save_fields_t record{session.latest_time, converted >= 2 ? stored.best : 0,
                         int(session.latest_deaths), converted >= 4 ? stored.least : -1};
    // The earlier runs compete as the latest one does, but a "none" stays none.
    if (session.best != 0 && (session.best < record.best || record.best == 0)) record.best = session.best;
    if (session.least != -1 && (record.least == -1 || uint(session.least) < uint(record.least)))
        record.least = session.least;
    fold_run(session.latest_time, session.latest_deaths, &record.best, &record.least);
    return record;
}

// The record written: its latest run is the one already in diff and p.deaths
// (or a run since begun, whose live values stay).
void show_record(const save_fields_t& r) {
    best_time = r.best;
    least_deaths = r.least;
}

void note_lock_passed(const char* what) {
    std::fprintf(stderr,
                 "WARNING: SAVE: Another copy of the game is holding %s; %s without waiting "
                 "longer, so what that copy is writing now may be lost\n",
                 SAVE_PATH, what);
}

// The latest run, not written, stays for the next save.
bool keep_latest_run() {
    fold_run(session.latest_time, session.latest_deaths, &session.best, &session.least);
    return true;
}

// Writes the session's runs into the record, under the lock when it can be
// had. False while another copy holds the lock and go_ahead is not set: the
// save waits for a later frame. A save.dat that could not be read stays as
// it is.
bool write_session(bool go_ahead) {
    if (save_file_unread) return keep_latest_run();
    file_update_t update;
    if (!file_update_begin(SAVE_PATH, &update)) {
        note_unwritten_save(update.reason);
        return keep_latest_run();
    }
    if (update.lock_state == FILE_LOCK_BUSY && !go_ahead) {
        file_update_end(&update);
        return false;
    }
    if (update.lock_state == FILE_LOCK_BUSY) note_lock_passed("saving");
    for (;;) {
        // The stored record, read once; again only when another copy replaced
        // it without the lock between this read and the rename.
        file_in_t f;
        save_fields_t stored{0, 0, 0, -1};
        int converted = 0, read_error = 0;
        if (file_update_open(&update, &f)) {
            converted = scan_save_fields(f.fd, &stored, &read_error);
            file_close(&f);
        } else if (f.error != ENOENT) {
            read_error = f.error;
        }
        note_unread_save(read_error);
        if (read_error != 0) {
            // A record that cannot be read may be better than ours: it stays.
            file_update_end(&update);
            return keep_latest_run();
        }
        file_update_step("read");
        save_fields_t record = fold_into(stored, converted);
        // The best run's ghost goes first, under the same lock.
        write_pending_ghost(record.best, update.lock_state == FILE_LOCK_HELD);
        std::array<char, 96> text{};
        int n = std::snprintf(text.data(), text.size(), "%ld,%ld,%d,%d", record.time, record.best,
                              record.deaths, record.least);
        switch (file_update_commit(&update, text.data(), size_t(n))) {
        case FILE_COMMIT_CHANGED: continue;
        case FILE_COMMIT_DONE:
            if (update.lock_state == FILE_LOCK_NONE)
                std::fprintf(stderr,
                             "WARNING: SAVE: No lock on %s's folder (%s); saved all the same, so "
                             "a copy of the game saving at the same moment may lose its record\n",
                             SAVE_PATH, update.lock.reason.c_str());
            show_record(record);
            session.best = 0;
            session.least = -1;
            return true;
        case FILE_COMMIT_FAILED: note_unwritten_save(update.reason); return keep_latest_run();
        }
    }
}

// Removes the file, under the lock when it can be had; false while another
// copy holds it and go_ahead is not set.
bool remove_save(bool go_ahead) {
    file_remove_t removed = file_remove(SAVE_DELETE_PATH, false);
    if (removed == FILE_REMOVE_BUSY && !go_ahead) return false;
    if (removed == FILE_REMOVE_BUSY) {
        note_lock_passed("wiping it");
        removed = file_remove(SAVE_DELETE_PATH, true);
    }
    if (removed == FILE_REMOVED) save_file_unread = false;
    // The ghost goes with the record it belongs to.
    remove_ghost_file(true);
    return true;
}

}  // namespace

int scan_save_fields(int fd, save_fields_t* fields, int* read_error) {
    file_in_t r;
    r.fd = fd;
    int done = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            int c = file_peek(&r);
            if (c != ',') break;
            file_take(&r);
        }
        long value = 0;
        int got = scan_long(&r, &value);
        if (got < 0 && done == 0) done = -1;
        if (got <= 0) break;
        // %d converts as %ld does and keeps the low bits, as glibc does.
        switch (field) {
        case 0: fields->time = value; break;
        case 1: fields->best = value; break;
        case 2: fields->deaths = int(value); break;
        default: fields->least = int(value); break;
        }
        ++done;
    }
    if (read_error) *read_error = r.error;
    return done;
}

bool load_save() {
    // A wipe that waits for its turn has taken the file already, as far as
    // the player can tell.
    if (session.wipe_waiting) return false;
    // A pipe in the file's place reads as empty instead of waiting for a writer.
    file_in_t f;
    if (!file_open(SAVE_PATH, &f)) {
        // No file is no record; any other failure hides one.
        note_unread_save(f.error == ENOENT ? 0 : f.error);
        return false;
    }
    // Each field is scanned into a value of the very type its conversion
    // writes; only the fields converted before the first mismatch are taken.
    save_fields_t fields{};
    int read_error = 0;
    int converted = scan_save_fields(f.fd, &fields, &read_error);
    file_close(&f);
    if (converted >= 1) diff = fields.time;
    if (converted >= 2) best_time = fields.best;
    if (converted >= 3) p.deaths = uint(fields.deaths);
    if (converted >= 4) least_deaths = fields.least;
    note_unread_save(read_error);
    if (session.save_waiting) {
        // The run on its way to the file shows as saved.
        diff = session.latest_time;
        p.deaths = session.latest_deaths;
        save_fields_t shown{long(diff), long(best_time), int(p.deaths), least_deaths};
        fold_run(session.latest_time, session.latest_deaths, &shown.best, &shown.least);
        best_time = shown.best;
        least_deaths = shown.least;
    } else if (read_error == 0) {
        // What the file holds replaces the runs it could not take.
        session.best = 0;
        session.least = -1;
    }
    return true;
}

void save_run() {
    if (diff < best_time || best_time == 0) best_time = diff;
    // Unsigned on purpose: any negative record, -1 included, loses to a real count.
    if (least_deaths == -1 || p.deaths < uint(least_deaths)) least_deaths = int(p.deaths);
    // A wipe still waiting goes first, so the record after it holds this run alone.
    if (session.wipe_waiting) {
        remove_save(true);
        session.wipe_waiting = false;
    }
    // A run still on its way to the file joins the earlier runs.
    if (session.save_waiting)
        fold_run(session.latest_time, session.latest_deaths, &session.best, &session.least);
    session.latest_time = long(diff);
    session.latest_deaths = p.deaths;
    session.frames_waited = 0;
    session.save_waiting = !write_session(false);
}

void save_next_frame() {
    if (!session.save_waiting && !session.wipe_waiting) return;
    bool go_ahead = ++session.frames_waited >= FILE_LOCK_WAIT_FRAMES;
    if (session.wipe_waiting) session.wipe_waiting = !remove_save(go_ahead);
    if (session.save_waiting) session.save_waiting = !write_session(go_ahead);
}

void save_finish() {
    session.frames_waited = FILE_LOCK_WAIT_FRAMES;
    save_next_frame();
}

bool save_waiting() { return session.save_waiting || session.wipe_waiting; }

void save_forget() {
    session = session_t{};
    save_file_unread = false;
}

void reset_save() {
    session = session_t{};
    session.wipe_waiting = !remove_save(false);
    diff = 0;
    p.deaths = 0;
    best_time = 0;
    least_deaths = -1;
}
