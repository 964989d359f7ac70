// The record of play in save.dat: reading it, folding a finished run into it,
// writing it without ever leaving a damaged file, and wiping it.
#include "game/save.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "game/state.hpp"

namespace {

constexpr const char* SAVE_PATH = "save.dat";
// The record is written here first and renamed over save.dat only once it is
// safely on disk, so a full disk or a crash leaves the old record whole.
constexpr const char* SAVE_TEMP_PATH = "save.dat.tmp";
constexpr const char* SAVE_DELETE_PATH = "./save.dat";

// Writes the record to path and forces it to disk; a partial file is removed.
bool write_record(const char* path) {
    std::FILE* f = std::fopen(path, "w+");
    if (!f) return false;
    bool ok = std::fprintf(f, "%ld,%ld,%d,%d", long(diff), long(best_time), int(p.deaths),
                           least_deaths) > 0;
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) unlink(path);
    return ok;
}

}  // namespace

bool load_save() {
    // Non-blocking: a pipe in the file's place reads as empty instead of
    // waiting for a writer; a regular file reads as ever.
    int fd = open(SAVE_PATH, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    // Each field is scanned into a value of the very type its conversion
    // writes; only the fields converted before the first mismatch are taken.
    long time = 0;
    long best = 0;
    int deaths = 0;
    int least = 0;
    int converted = std::fscanf(f, "%ld,%ld,%d,%d", &time, &best, &deaths, &least);
    std::fclose(f);
    if (converted >= 1) diff = time;
    if (converted >= 2) best_time = best;
    if (converted >= 3) p.deaths = uint(deaths);
    if (converted >= 4) least_deaths = least;
    return true;
}

void save_run() {
    if (diff < best_time || best_time == 0) best_time = diff;
    // Unsigned on purpose: any negative record, -1 included, loses to a real count.
    if (least_deaths == -1 || p.deaths < uint(least_deaths)) least_deaths = int(p.deaths);
    // On any failure the old file stays and the new record lives on in memory.
    if (write_record(SAVE_TEMP_PATH) && std::rename(SAVE_TEMP_PATH, SAVE_PATH) != 0)
        unlink(SAVE_TEMP_PATH);
}

void reset_save() {
    std::remove(SAVE_DELETE_PATH);
    diff = 0;
    p.deaths = 0;
    best_time = 0;
    least_deaths = -1;
}
