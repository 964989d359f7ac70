// Files, for the game and the seam's loaders alike: opening for reading
// without ever waiting on a pipe, reads bounded by what the caller allows, a
// forward reader through a fixed buffer, and a replacement that is all or
// nothing. Paths are taken as given, relative to the working directory.
#ifndef GLIMMERPATH_FILE_HPP
#define GLIMMERPATH_FILE_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file open for reading, read forward through a small buffer of its own,
// so that reading it costs the same memory whatever it holds.
struct file_in_t {
    int fd = -1;
    int error = 0;  // errno of a failed open or read; the end of the file is no error
    std::array<unsigned char, 4096> buffer{};
    size_t pos = 0;
    size_t len = 0;
    bool at_end = false;
};

// Opens path for reading. It never waits: a pipe in the file's place with
// nobody writing reads as empty. False, with f->error set, when it cannot be
// opened.
bool file_open(const char* path, file_in_t* f);
void file_close(file_in_t* f);
// The length of an open regular file; -1 for anything else (a folder, a pipe).
int64_t file_length(const file_in_t& f);
// The next byte without taking it, or -1 at the end or after a read error.
int file_peek(file_in_t* f);
void file_take(file_in_t* f);
// Fills dst with the next n bytes; false when the file gives fewer.
bool file_read(file_in_t* f, unsigned char* dst, size_t n);
// Takes bytes while they are among those in set; how many it took. A long
// run of them is passed a buffer at a time, not byte by byte.
uint64_t file_skip_any_of(file_in_t* f, std::string_view set);

// The whole of the regular file at path, when it holds at most max_bytes.
bool file_read_whole(const char* path, size_t max_bytes, std::vector<unsigned char>* out);

// Replaces the file at path with bytes, all or nothing, under the folder's
// lock (waited for about a second, then gone ahead without): they go to a
// new file created exclusively in the same folder (never through a link,
// never shared with another program saving there), reach the disk, and are
// renamed over path; the folder is then synced so that the rename survives a
// power cut. A link at path is followed as the kernel's protected_symlinks
// rule would follow it, to a regular file (or none yet), and its target
// replaced, so the link stays. The file's permission bits are kept, and its
// group where the player may give it. A file-size limit fails the write as a
// full disk would. On any failure the file at path keeps its old content and
// nothing is left beside it.
bool file_replace(const char* path, const char* bytes, size_t n);

// ---- The lock on a folder's files -------------------------------------------
// One program at a time updates the files in a folder (the record, the
// ghost). The lock is the folder's own flock; where the folder cannot be
// opened for reading (mode 0300) or flock is refused (a mount without locks),
// it is FILE_LOCK_NAME in that folder: flocked where flock works, else held
// by being there, with its holder's pid and host inside. Nothing waits: a
// lock another program holds is tried again by the caller, frame by frame.
inline constexpr char FILE_LOCK_NAME[] = ".glimmerpath.lock";
enum file_lock_state_t : std::uint8_t { FILE_LOCK_HELD, FILE_LOCK_BUSY, FILE_LOCK_NONE };
struct file_lock_t {
    int fd = -1;             // the folder or the lock file
    std::string file;        // the lock file made or opened ("" for the folder's flock)
    bool by_presence = false;  // the lock file is the lock itself (no flock here)
    std::string reason;      // why there is no lock (FILE_LOCK_NONE), in words for a player
};
// Tries once to lock folder, never waiting: HELD, BUSY while another program
// holds it, NONE where no lock can be had there at all (lock->reason).
file_lock_state_t file_lock_try(const std::string& folder, file_lock_t* lock);
// Releases a lock file_lock_try returned HELD for; nothing otherwise.
void file_lock_release(file_lock_t* lock);
// The flock the lock takes; tests stand in a refusing one (a mount without locks).
extern int (*file_lock_flock)(int fd, int operation);

// Frames of 1/60 s a caller tries the lock for (about a second) before it
// goes ahead without it.
inline constexpr int FILE_LOCK_WAIT_FRAMES = 60;

// ---- Updating a file several programs share ---------------------------------
// file_replace in steps, for a file that several programs update: lock,
// read, fold in what another program wrote, write the result. The read file
// stays open until the commit, so the commit can tell whether the file is
// still the one read (a program saving without the lock, or past the wait,
// replaced or removed it) and then writes nothing: the caller reads again,
// folds again and commits again. Without a lock that check is the guarantee,
// with a moment between the check and the rename that nothing covers.
struct file_update_t {
    std::string target;       // the file path names, its links followed
    file_lock_t lock;
    file_lock_state_t lock_state = FILE_LOCK_NONE;
    bool started = false;     // the reading began (the keeper told, "locked" stepped)
    int read_fd = -1;         // the target as last read; -1 with read_none: there was none
    bool read_none = false;
    int changes = 0;          // commits refused because the file had changed
    std::string reason;       // why the update failed, in words for a player
    bool kept = false;        // told to the file keeper
};
// Follows the links (as file_replace) and tries the lock once; u->lock_state
// says how that went. False, with u->reason, when the path may not be written.
bool file_update_begin(const char* path, file_update_t* u);
// As file_update_begin for a second file of a folder whose lock the caller
// holds already through another update (one lock per folder: a second
// file_update_begin there would find it BUSY): lock_state is HELD, and
// ending this update lets go of nothing.
bool file_update_begin_held(const char* path, file_update_t* u);
// Tries the lock again after FILE_LOCK_BUSY.
file_lock_state_t file_update_lock_again(file_update_t* u);
// Opens the target for reading (held or not, the caller decided to go on)
// and remembers which file it is. False, with f->error, when it cannot be
// opened (ENOENT: there is none yet, and that is remembered too).
bool file_update_open(file_update_t* u, file_in_t* f);
enum file_commit_t : std::uint8_t { FILE_COMMIT_DONE, FILE_COMMIT_CHANGED, FILE_COMMIT_FAILED };
// Writes bytes over the target as file_replace does, first removing the
// scratch files of saves that died, and ends the update: DONE, or FAILED
// with u->reason and the old content kept. CHANGED, with nothing written
// and the update still open: the target is no longer the file last opened
// by file_update_open; open, fold and commit again (FAILED after 16 times).
file_commit_t file_update_commit(file_update_t* u, const char* bytes, size_t n);
// Ends the update without writing.
void file_update_end(file_update_t* u);
enum file_remove_t : std::uint8_t { FILE_REMOVED, FILE_REMOVE_BUSY, FILE_REMOVE_FAILED };
// Removes the file at path (not a link's target), under the folder's lock
// and told to the keeper: REMOVED, FAILED when it could not be (none there),
// BUSY with nothing done while another program holds the lock, unless
// unlocked (past the wait), when it goes ahead all the same.
file_remove_t file_remove(const char* path, bool unlocked);

// Where a seam whose files end with the program (the browser's memory) keeps
// them beyond it: told of every update, under its lock. begin brings the
// kept copy of the file in, keep stores the new bytes (null: removed) and
// says why not when it cannot, end closes the update. Null on the desktop.
struct file_keeper_t {
    void (*begin)(const std::string& target);
    bool (*keep)(const std::string& target, const char* bytes, size_t n, std::string* reason);
    void (*end)();
};
extern const file_keeper_t* file_keeper;

// Tests that interleave two programs' saves stop one at each named step
// ("busy" when the lock is held elsewhere, "locked", "read", "written",
// "renamed") through this; null otherwise.
extern void (*file_update_step_hook)(const char* step);
void file_update_step(const char* step);

#endif
