// Files (see file.hpp): the lock on a folder's files and the all-or-nothing
// replacement under it, links followed as the kernel would follow them.
#include "file/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// ---- Replacing -------------------------------------------------------------

void (*file_update_step_hook)(const char* step) = nullptr;
const file_keeper_t* file_keeper = nullptr;

void file_update_step(const char* step) {
    if (file_update_step_hook) file_update_step_hook(step);
}

// ---- The lock --------------------------------------------------------------

int (*file_lock_flock)(int fd, int operation) = ::flock;

namespace {

int try_flock(int fd) {
    int r;
    while ((r = file_lock_flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return r;
}

bool same_file(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string host_name() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return "?";
    return name.data();
}

// Whether a lock file held by presence was left by a program of this host
// that is gone (killed in the middle of a save): "PID HOST".
bool presence_lock_is_stale(int fd) {
    std::array<char, 300> text{};
    ssize_t n = pread(fd, text.data(), text.size() - 1, 0);
    if (n <= 0) return false;  // being written by its maker
    std::string_view s(text.data(), size_t(n));
    size_t space = s.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 10) return false;
    long long pid = 0;
    for (char c : s.substr(0, space)) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    std::string_view host = s.substr(space + 1);
    if (!host.empty() && host.back() == '\n') host.remove_suffix(1);
    if (pid <= 0 || pid > INT_MAX || host != host_name()) return false;
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The lock file at path: flocked where flock works, else made exclusively.
file_lock_state_t try_lock_file(const std::string& path, file_lock_t* lock) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool made = true;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;  // released meanwhile
            // Another player's lock file, made without read permission for us.
            if (fd < 0 && errno == EACCES) return FILE_LOCK_BUSY;
        }
        if (fd < 0) {
            lock->reason = std::strerror(errno);
            return FILE_LOCK_NONE;
        }
        if (try_flock(fd) == 0) {
            // Locked, but perhaps a file its holder removed as it let go.
            if (!same_file(fd, path)) {
                close(fd);
                continue;
            }
            lock->fd = fd;
            lock->file = path;
            return FILE_LOCK_HELD;
        }
        int error = errno;
        if (error == EWOULDBLOCK) {
            close(fd);
            return FILE_LOCK_BUSY;
        }
        // No flock here at all: being there is the lock.
        if (made) {
            std::string holder = std::to_string(getpid()) + " " + host_name() + "\n";
            if (!write_all(fd, holder.data(), holder.size())) {
                lock->reason = std::strerror(errno);
                unlink(path.c_str());
                close(fd);
                return FILE_LOCK_NONE;
            }
            lock->fd = fd;
            lock->file = path;
            lock->by_presence = true;
            return FILE_LOCK_HELD;
        }
        bool stale = presence_lock_is_stale(fd);
        close(fd);
        if (!stale) return FILE_LOCK_BUSY;
        unlink(path.c_str());
    }
    return FILE_LOCK_BUSY;
}

}  // namespace

file_lock_state_t file_lock_try(const std::string& folder, file_lock_t* lock) {
    *lock = file_lock_t{};
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (try_flock(fd) == 0) {
            lock->fd = fd;
            return FILE_LOCK_HELD;
        }
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return FILE_LOCK_BUSY;
    }
    // The folder cannot be read, or refuses flock: a lock file in it.
    return try_lock_file(folder + "/" + FILE_LOCK_NAME, lock);
}

void file_lock_release(file_lock_t* lock) {
    // Removed while still held, so nobody takes a lock on a file on its way out.
    if (lock->fd >= 0 && !lock->file.empty()) unlink(lock->file.c_str());
    if (lock->fd >= 0) close(lock->fd);
    *lock = file_lock_t{};
}

// ---- Updating --------------------------------------------------------------

namespace {

void lock_tried(file_update_t* u, file_lock_state_t state) {
    u->lock_state = state;
    if (state == FILE_LOCK_BUSY) file_update_step("busy");
}

void forget_read(file_update_t* u) {
    if (u->read_fd >= 0) close(u->read_fd);
    u->read_fd = -1;
    u->read_none = false;
}

// Whether the target is still the file last opened for reading (or still
// missing): the read file is held open, so its inode cannot be reused.
bool target_unchanged(const file_update_t& u) {
    struct stat now {};
    bool there = lstat(u.target.c_str(), &now) == 0;
    if (u.read_none) return !there && errno == ENOENT;
    struct stat read {};
    return there && fstat(u.read_fd, &read) == 0 && read.st_dev == now.st_dev &&
           read.st_ino == now.st_ino;
}

}  // namespace

bool file_update_begin(const char* path, file_update_t* u) {
    *u = file_update_t{};
    if (!link_target(path, &u->target, &u->reason)) return false;
    lock_tried(u, file_lock_try(folder_of(u->target), &u->lock));
    return true;
}

bool file_update_begin_held(const char* path, file_update_t* u) {
    *u = file_update_t{};
    if (!link_target(path, &u->target, &u->reason)) return false;
    u->lock_state = FILE_LOCK_HELD;
    return true;
}

file_lock_state_t file_update_lock_again(file_update_t* u) {
    if (u->lock_state == FILE_LOCK_BUSY) lock_tried(u, file_lock_try(folder_of(u->target), &u->lock));
    return u->lock_state;
}

bool file_update_open(file_update_t* u, file_in_t* f) {
    if (!u->started) {
        u->started = true;
        u->kept = file_keeper != nullptr;
        if (u->kept) file_keeper->begin(u->target);
        file_update_step("locked");
    }
    forget_read(u);
    bool opened = file_open(u->target.c_str(), f);
    if (opened) u->read_fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    u->read_none = !opened && f->error == ENOENT;
    return opened;
}

void file_update_end(file_update_t* u) {
    if (u->kept) file_keeper->end();
    u->kept = false;
    forget_read(u);
    file_lock_release(&u->lock);
}

file_remove_t file_remove(const char* path, bool unlocked) {
    file_update_t u;
    u.target = path;
    lock_tried(&u, file_lock_try(folder_of(u.target), &u.lock));
    if (u.lock_state == FILE_LOCK_BUSY && !unlocked) return FILE_REMOVE_BUSY;
    u.kept = file_keeper != nullptr;
    if (u.kept) file_keeper->begin(u.target);
    bool removed = unlink(path) == 0;
    if (removed && u.kept) file_keeper->keep(u.target, nullptr, 0, &u.reason);
    file_update_end(&u);
    return removed ? FILE_REMOVED : FILE_REMOVE_FAILED;
}

file_commit_t file_update_commit(file_update_t* u, const char* bytes, size_t n) {
    if (u->lock_state == FILE_LOCK_HELD) {
        int folder = u->lock.file.empty()
                         ? u->lock.fd
                         : open(folder_of(u->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) remove_dead_scratch(folder, u->target);
        if (folder >= 0 && folder != u->lock.fd) close(folder);
    }
    // Past a file-size limit a write fails like one to a full disk, instead
    // of the signal ending the program.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before);
    std::string temp;
    int fd = create_unique_beside(u->target, &temp);
    bool ok = fd >= 0;
    bool changed = false;
    if (!ok) u->reason = std::strerror(errno);
    if (ok) {
        // The new file keeps the old one's group and permissions, so a record
        // kept private stays so and one a group shares stays shared. The group
        // is given where the player may give it (a group of theirs).
        struct stat st {};
        if (stat(u->target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (fchown(fd, uid_t(-1), st.st_gid) != 0) {
                // Not a group of this player's: the folder's rules decide.
            }
            fchmod(fd, st.st_mode & 0777);
        }
        ok = write_all(fd, bytes, n);
        ok = fsync(fd) == 0 && ok;
        ok = close(fd) == 0 && ok;
        if (!ok) u->reason = std::strerror(errno);
        if (ok) file_update_step("written");
        // The last look before the rename: another program's record that
        // landed meanwhile is folded in, not overwritten.
        changed = ok && u->started && !target_unchanged(*u);
        if (ok && !changed && std::rename(temp.c_str(), u->target.c_str()) != 0) {
            ok = false;
            u->reason = std::strerror(errno);
        }
        if (!ok || changed) unlink(temp.c_str());
    }
    sigaction(SIGXFSZ, &before, nullptr);
    if (changed) {
        if (++u->changes < 16) return FILE_COMMIT_CHANGED;
        u->reason = "changed by another program again and again";
        file_update_end(u);
        return FILE_COMMIT_FAILED;
    }
    if (ok && u->kept && !file_keeper->keep(u->target, bytes, n, &u->reason)) ok = false;
    if (ok) {
        file_update_step("renamed");
        int folder = open(folder_of(u->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) fsync(folder);
        if (folder >= 0) close(folder);
    }
    file_update_end(u);
    return ok ? FILE_COMMIT_DONE : FILE_COMMIT_FAILED;
}

bool file_replace(const char* path, const char* bytes, size_t n) {
    file_update_t u;
    if (!file_update_begin(path, &u)) return false;
    for (int frame = 0; frame < FILE_LOCK_WAIT_FRAMES && u.lock_state == FILE_LOCK_BUSY; ++frame) {
        timespec tick{0, 1000000000L / 60};
        nanosleep(&tick, nullptr);
        file_update_lock_again(&u);
    }
    return file_update_commit(&u, bytes, n) == FILE_COMMIT_DONE;
}
