// Files (see file.hpp): reading, bounded, through a buffer of the reader's own.
#include "file/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

// ---- Reading ---------------------------------------------------------------

bool file_open(const char* path, file_in_t* f) {
    *f = file_in_t{};
    // O_NONBLOCK lets the open of a pipe with no writer return at once; a null path is reported as
    // ENOENT without a system call.
    f->fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (f->fd < 0) f->error = path ? errno : ENOENT;
    return f->fd >= 0;
}

void file_close(file_in_t* f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
}

int64_t file_length(const file_in_t& f) {
    struct stat st {};
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

// Refills only once the buffer is used up, so pos and len can restart from 0. at_end sticks: after
// an end or an error, later calls return -1 without reading again.
int file_peek(file_in_t* f) {
    while (f->pos == f->len && !f->at_end) {
        ssize_t got = read(f->fd, f->buffer.data(), f->buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // A pipe with nobody writing yet has nothing more to give: its end.
        if (got < 0 && errno != EAGAIN) f->error = errno;
        if (got <= 0) {
            f->at_end = true;
            break;
        }
        f->pos = 0;
        f->len = size_t(got);
    }
    return f->pos < f->len ? f->buffer[f->pos] : -1;
}

// Does nothing on an empty buffer, so a file_peek must come first to load the byte.
void file_take(file_in_t* f) {
    if (f->pos < f->len) ++f->pos;
}

// Drains what file_peek buffered, then reads straight into dst, past the buffer. On false, dst may
// be partly filled.
bool file_read(file_in_t* f, unsigned char* dst, size_t n) {
    size_t buffered = std::min(n, f->len - f->pos);
    if (buffered > 0) std::memcpy(dst, f->buffer.data() + f->pos, buffered);
    f->pos += buffered;
    for (size_t done = buffered; done < n;) {
        ssize_t got = read(f->fd, dst + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) f->error = errno;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

uint64_t file_skip_any_of(file_in_t* f, std::string_view set) {
    std::array<bool, 256> in{};
    // The cast keeps bytes above 127 from becoming negative indexes.
    for (char c : set) in[static_cast<unsigned char>(c)] = true;
    uint64_t taken = 0;
    while (file_peek(f) >= 0) {
        size_t from = f->pos;
        while (f->pos < f->len && in[f->buffer[f->pos]]) ++f->pos;
        taken += f->pos - from;
        // A byte left over is outside the set. An emptied buffer may end mid-run: 5000 matching
        // bytes can go as 4096, then 904 after a refill.
        if (f->pos < f->len) break;
    }
    return taken;
}

bool file_read_whole(const char* path, size_t max_bytes, std::vector<unsigned char>* out) {
    file_in_t f;
    if (!file_open(path, &f)) return false;
    int64_t length = file_length(f);
    bool ok = length >= 0 && uint64_t(length) <= max_bytes;
    if (ok) {
        // Sized only after the limit check, which bounds the allocation; a file that shrinks
        // meanwhile makes file_read fail.
        out->resize(size_t(length));
        ok = file_read(&f, out->data(), out->size());
    }
    file_close(&f);
    return ok;
}
