// Files (see file.hpp): bounded reading and the all-or-nothing replacement.
#include "file/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Whether the link at path, seen by lstat as link, may be followed: as the
// kernel's protected_symlinks rule has it, a link in a folder that is sticky
// and writable by everyone only when its owner is the player or the folder's
// owner, so a link planted by another user in a shared folder is never
// written through.
bool link_may_be_followed(const std::string& path, const struct stat& link) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return false;
    bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

// Follows path while it is a symbolic link, to the file the links end at (a
// regular file, or none yet). False, with the reason, for a chain that does
// not end, a link that may not be followed, or anything but a regular file
// at its end: a folder, a device, a FIFO or a socket is never replaced.
bool link_target(const std::string& path, std::string* out, std::string* reason) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *reason = std::strerror(errno);
                return false;
            }
            *out = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISREG(st.st_mode)) {
                *out = current;
                return true;
            }
            *reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            return false;
        }
        if (!link_may_be_followed(current, st)) {
            *reason = "a link owned by another user in a shared folder";
            return false;
        }
        std::array<char, PATH_MAX> target{};
        ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) {
            *reason = std::strerror(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        std::string next(target.data(), size_t(n));
        // A relative link is relative to the folder that holds it.
        size_t slash = current.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = current.substr(0, slash + 1) + next;
        current = next;
    }
    *reason = std::strerror(ELOOP);
    return false;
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

// Removes the scratch files (NAME.tmp-PID-N beside the record) that saves
// cut short by a kill or a power cut left behind. Only one saver at a time
// holds the folder's lock, so none of them is being written; a file whose
// process still runs is kept all the same, for a copy that saves without
// the lock.
void remove_dead_scratch(int folder, const std::string& target) {
    size_t slash = target.rfind('/');
    std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
    int fd = dup(folder);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = name.substr(prefix.size());
        size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) continue;
        std::string_view pid_text = rest.substr(0, dash), serial = rest.substr(dash + 1);
        auto digits = [](std::string_view t) {
            return t.size() <= 10 &&
                   std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(pid_text) || !digits(serial)) continue;
        long long pid = std::stoll(std::string(pid_text));
        if (pid <= 0 || pid > INT_MAX || pid == getpid()) continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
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

void (*file_update_step_hook)(const char* step) = nullptr;
const file_keeper_t* file_keeper = nullptr;

void file_update_step(const char* step) {
    if (file_update_step_hook) file_update_step_hook(step);
}

bool file_update_begin(const char* path, file_update_t* u) {
    *u = file_update_t{};
    if (!link_target(path, &u->target, &u->reason)) return false;
    u->folder_fd = open(folder_of(u->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened for reading can still be written; the
    // save goes on without the lock then.
    if (u->folder_fd >= 0) {
        while (flock(u->folder_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    u->kept = file_keeper != nullptr;
    if (u->kept) file_keeper->begin(u->target);
    file_update_step("locked");
    return true;
}

void file_update_end(file_update_t* u) {
    if (u->kept) file_keeper->end();
    u->kept = false;
    if (u->folder_fd >= 0) close(u->folder_fd);  // and with it the lock
    u->folder_fd = -1;
}

bool file_remove(const char* path) {
    file_update_t u;
    u.target = path;
    std::string folder = folder_of(u.target);
    u.folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (u.folder_fd >= 0) {
        while (flock(u.folder_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    u.kept = file_keeper != nullptr;
    if (u.kept) file_keeper->begin(u.target);
    bool removed = unlink(path) == 0;
    if (removed && u.kept) file_keeper->keep(u.target, nullptr, 0, &u.reason);
    file_update_end(&u);
    return removed;
}

bool file_update_commit(file_update_t* u, const char* bytes, size_t n) {
    if (u->folder_fd >= 0) remove_dead_scratch(u->folder_fd, u->target);
    // Past a file-size limit a write fails like one to a full disk, instead
    // of the signal ending the program.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before);
    std::string temp;
    int fd = create_unique_beside(u->target, &temp);
    bool ok = fd >= 0;
    if (!ok) u->reason = std::strerror(errno);
    if (ok) {
        // The new file keeps the old one's permissions (a record kept private stays so).
        struct stat st {};
        if (stat(u->target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 0777);
        ok = write_all(fd, bytes, n);
        ok = fsync(fd) == 0 && ok;
        ok = close(fd) == 0 && ok;
        if (!ok) u->reason = std::strerror(errno);
        if (ok) file_update_step("written");
        if (ok && std::rename(temp.c_str(), u->target.c_str()) != 0) {
            ok = false;
            u->reason = std::strerror(errno);
        }
        if (!ok) unlink(temp.c_str());
    }
    sigaction(SIGXFSZ, &before, nullptr);
    if (ok && u->kept && !file_keeper->keep(u->target, bytes, n, &u->reason)) ok = false;
    if (ok) {
        file_update_step("renamed");
        int folder = u->folder_fd >= 0 ? u->folder_fd
                                        : open(folder_of(u->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) fsync(folder);
        if (folder >= 0 && folder != u->folder_fd) close(folder);
    }
    file_update_end(u);
    return ok;
}

bool file_replace(const char* path, const char* bytes, size_t n) {
    file_update_t u;
    return file_update_begin(path, &u) && file_update_commit(&u, bytes, n);
}
