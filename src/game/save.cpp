// The record of play in save.dat: reading it, folding a finished run into it,
// writing it without ever leaving a damaged file, and wiping it.
#include "game/save.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/state.hpp"

namespace {

constexpr const char* SAVE_PATH = "save.dat";
constexpr const char* SAVE_DELETE_PATH = "./save.dat";

// True while save.dat exists but the last look at it could not read it: the
// record it holds is unknown, so writing the new one would lose it.
bool save_file_unread = false;

// ---- Files: reading through a fixed buffer, replacing atomically ------------

// Reads a file forward through a small buffer of its own, so what is scanned
// costs the same memory whatever the file holds.
struct byte_reader_t {
    int fd = -1;
    std::array<unsigned char, 4096> buffer{};
    size_t pos = 0;
    size_t len = 0;
    bool at_end = false;
    int error = 0;  // errno of a read that failed; the end of the file is no error
};

// The next byte without taking it, or -1 at the end or after a read error.
int peek_byte(byte_reader_t& r) {
    while (r.pos == r.len && !r.at_end) {
        ssize_t got = read(r.fd, r.buffer.data(), r.buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // A pipe with nobody writing yet has nothing more to give: its end.
        if (got < 0 && errno != EAGAIN) r.error = errno;
        if (got <= 0) {
            r.at_end = true;
            break;
        }
        r.pos = 0;
        r.len = size_t(got);
    }
    return r.pos < r.len ? r.buffer[r.pos] : -1;
}

void take_byte(byte_reader_t& r) {
    if (r.pos < r.len) ++r.pos;
}

// Follows path while it is a symbolic link and gives the file the links end
// at (which may not exist yet), or "" when the chain does not end.
std::string link_target(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::array<char, PATH_MAX> target{};
        ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return "";
        std::string next(target.data(), size_t(n));
        // A relative link is relative to the folder that holds it.
        size_t slash = current.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = current.substr(0, slash + 1) + next;
        current = next;
    }
    return "";
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= size_t(done);
    }
    return true;
}

// A new file beside path, created exclusively (never through a link, never
// shared with another game saving in the same folder); -1 when none can be
// made. Its name goes to temp_path.
int create_unique_beside(const std::string& path, std::string* temp_path) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp_path = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Replaces the file at path with bytes, all or nothing: they go to a new file
// in the same folder, reach the disk, and are renamed over path; the folder is
// then synced so that the rename survives a power cut. A link at path is
// followed and its target replaced, so the link stays. On any failure path
// keeps its old content and nothing is left beside it.
bool replace_file(const std::string& path, const char* bytes, size_t n) {
    std::string target = link_target(path);
    if (target.empty()) return false;
    // Past a file-size limit a write fails like one to a full disk, instead
    // of the signal ending the game.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before);
    std::string temp;
    int fd = create_unique_beside(target, &temp);
    bool ok = fd >= 0;
    if (ok) {
        ok = write_all(fd, bytes, n);
        ok = fsync(fd) == 0 && ok;
        ok = close(fd) == 0 && ok;
        ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
        if (!ok) unlink(temp.c_str());
    }
    sigaction(SIGXFSZ, &before, nullptr);
    if (!ok) return false;
    int folder = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// ---- The record's text ------------------------------------------------------

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One decimal conversion as glibc's scanf makes it for %ld: blanks skipped,
// an optional sign, then digits, however many, their value clamped to the
// range of a long. Returns 1 for a number, 0 for a mismatch, -1 at the end.
int scan_long(byte_reader_t& r, long* out) {
    while (is_blank(peek_byte(r))) take_byte(r);
    int c = peek_byte(r);
    if (c < 0) return -1;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        take_byte(r);
    }
    // Digits are counted up to one past the largest magnitude a long holds
    // (that of LONG_MIN); every further digit only keeps the clamp.
    constexpr uint64_t LIMIT = uint64_t(LONG_MAX) + 1;
    uint64_t magnitude = 0;
    bool digits = false;
    for (c = peek_byte(r); c >= '0' && c <= '9'; c = peek_byte(r)) {
        digits = true;
        if (magnitude <= LIMIT)
            magnitude = magnitude > LIMIT / 10 ? LIMIT + 1 : magnitude * 10 + uint64_t(c - '0');
        take_byte(r);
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
                     "WARNING: SAVE: Cannot read save.dat (%s); it is left as it is and this "
                     "run's record is not saved\n",
                     std::strerror(error));
    save_file_unread = error != 0;
}

}  // namespace

int scan_save_fields(int fd, save_fields_t* fields, int* read_error) {
    byte_reader_t r;
    r.fd = fd;
    int done = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            int c = peek_byte(r);
            if (c != ',') break;
            take_byte(r);
        }
        long value = 0;
        int got = scan_long(r, &value);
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
    // Non-blocking: a pipe in the file's place reads as empty instead of
    // waiting for a writer; a regular file reads as ever.
    int fd = open(SAVE_PATH, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // No file is no record; any other failure hides one.
        note_unread_save(errno == ENOENT ? 0 : errno);
        return false;
    }
    // Each field is scanned into a value of the very type its conversion
    // writes; only the fields converted before the first mismatch are taken.
    save_fields_t fields{};
    int read_error = 0;
    int converted = scan_save_fields(fd, &fields, &read_error);
    close(fd);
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
    std::array<char, 96> text{};
    int n = std::snprintf(text.data(), text.size(), "%ld,%ld,%d,%d", long(diff), long(best_time),
                          int(p.deaths), least_deaths);
    if (n > 0 && size_t(n) < text.size()) replace_file(SAVE_PATH, text.data(), size_t(n));
}

void reset_save() {
    if (std::remove(SAVE_DELETE_PATH) == 0) save_file_unread = false;
    diff = 0;
    p.deaths = 0;
    best_time = 0;
    least_deaths = -1;
}
