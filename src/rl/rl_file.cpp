// Files (see rl_file.hpp): bounded reading and the all-or-nothing replacement.
#include "rl/rl_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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

// A new file beside path, created exclusively; -1 when none can be made. Its
// name goes to temp_path.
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

}  // namespace

// ---- Reading ---------------------------------------------------------------

bool file_open(const char* path, file_in_t* f) {
    *f = file_in_t{};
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

void file_take(file_in_t* f) {
    if (f->pos < f->len) ++f->pos;
}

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

bool file_read_whole(const char* path, size_t max_bytes, std::vector<unsigned char>* out) {
    file_in_t f;
    if (!file_open(path, &f)) return false;
    int64_t length = file_length(f);
    bool ok = length >= 0 && uint64_t(length) <= max_bytes;
    if (ok) {
        out->resize(size_t(length));
        ok = file_read(&f, out->data(), out->size());
    }
    file_close(&f);
    return ok;
}

// ---- Replacing -------------------------------------------------------------

bool file_replace(const char* path, const char* bytes, size_t n) {
    std::string target = link_target(path);
    if (target.empty()) return false;
    // Past a file-size limit a write fails like one to a full disk, instead
    // of the signal ending the program.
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
