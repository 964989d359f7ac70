// The record of play (SAVE_PATH): reading it, folding a finished run into it,
// writing it without ever leaving a damaged file, and wiping it.
#include "game/save.hpp"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "file/file.hpp"
#include "file/save_path.hpp"
#include "game/state.hpp"

namespace {

// True while save.dat exists but the last look at it could not read it: the
// record it holds is unknown, so writing the new one would lose it.
bool save_file_unread = false;

// ---- The record's text ------------------------------------------------------

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One decimal conversion as glibc's scanf makes it for %ld on the desktop:
// blanks skipped, an optional sign, then digits, however many, their value
// clamped to the range of a 64-bit long. Returns 1 for a number, 0 for a
// mismatch, -1 at the end.
int scan_long(file_in_t* r, std::int64_t* out) {
    while (is_blank(file_peek(r))) file_take(r);
    int c = file_peek(r);
    if (c < 0) return -1;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        file_take(r);
    }
    // Digits are counted up to one past the largest magnitude a long holds
    // (that of INT64_MIN); every further digit only keeps the clamp.
    constexpr uint64_t LIMIT = uint64_t(INT64_MAX) + 1;
    uint64_t magnitude = 0;
    bool digits = false;
    for (c = file_peek(r); c >= '0' && c <= '9'; c = file_peek(r)) {
        digits = true;
        if (magnitude <= LIMIT)
            magnitude = magnitude > LIMIT / 10 ? LIMIT + 1 : magnitude * 10 + uint64_t(c - '0');
        file_take(r);
    }
    if (!digits) return 0;
    if (negative)
        *out = magnitude >= LIMIT ? INT64_MIN : -std::int64_t(magnitude);
    else
        *out = magnitude >= LIMIT ? INT64_MAX : std::int64_t(magnitude);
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

// Folds the record stored at path into best_time and least_deaths, by the
// rules a finished run is folded in by; the latest run stays this one. False
// when the file is there but cannot be read: it is then left alone.
bool fold_stored_record(const char* path) {
    file_in_t f;
    if (!file_open(path, &f)) {
        note_unread_save(f.error == ENOENT ? 0 : f.error);
        return f.error == ENOENT;
    }
    save_fields_t stored{0, 0, 0, -1};
    int read_error = 0;
    int converted = scan_save_fields(f.fd, &stored, &read_error);
    file_close(&f);
    note_unread_save(read_error);
    if (read_error != 0) return false;
    // No record is 0 and -1; any other value stored competes as the run's own.
    if (converted >= 2 && stored.best != 0 && (stored.best < best_time || best_time == 0))
        best_time = stored.best;
    if (converted >= 4 && stored.least != -1 &&
        (least_deaths == -1 || uint(stored.least) < uint(least_deaths)))
        least_deaths = stored.least;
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
        std::int64_t value = 0;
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
    return true;
}

void save_run() {
    if (diff < best_time || best_time == 0) best_time = diff;
    // Unsigned on purpose: any negative record, -1 included, loses to a real count.
    if (least_deaths == -1 || p.deaths < uint(least_deaths)) least_deaths = int(p.deaths);
    // A file we could not read may hold a better record than ours: it stays,
    // and the new record lives on in memory, as on any failed write.
    if (save_file_unread) return;
    file_update_t update;
    if (!file_update_begin(SAVE_PATH, &update)) {
        note_unwritten_save(update.reason);
        return;
    }
    // Another copy of the game may have saved a better record since this one
    // read the file: read it again under the lock and keep the better.
    if (!fold_stored_record(update.target.c_str())) {
        file_update_end(&update);
        return;
    }
    file_update_step("read");
    std::array<char, 96> text{};
    int n = std::snprintf(text.data(), text.size(), "%" PRId64 ",%" PRId64 ",%d,%d", diff,
                          best_time, int(p.deaths), least_deaths);
    if (n <= 0 || size_t(n) >= text.size()) {
        file_update_end(&update);
        return;
    }
    if (!file_update_commit(&update, text.data(), size_t(n))) note_unwritten_save(update.reason);
}

void reset_save() {
    if (file_remove(SAVE_DELETE_PATH)) save_file_unread = false;
    diff = 0;
    p.deaths = 0;
    best_time = 0;
    least_deaths = -1;
}
