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

// The whole of the regular file at path, when it holds at most max_bytes.
bool file_read_whole(const char* path, size_t max_bytes, std::vector<unsigned char>* out);

// Replaces the file at path with bytes, all or nothing: they go to a new file
// created exclusively in the same folder (never through a link, never shared
// with another program saving there), reach the disk, and are renamed over
// path; the folder is then synced so that the rename survives a power cut. A
// link at path is followed as the kernel's protected_symlinks rule would
// follow it, to a regular file (or none yet), and its target replaced, so
// the link stays. The file's permission bits are kept. A file-size limit
// fails the write as a full disk would. On any failure the file at path
// keeps its old content and nothing is left beside it.
bool file_replace(const char* path, const char* bytes, size_t n);

// file_replace in two halves, for a file that several programs update:
// between them the caller holds an exclusive lock on the target's folder
// (flock), so it can read the file, fold in what another program wrote, and
// write the result without losing that.
struct file_update_t {
    std::string target;  // the file path names, its links followed
    int folder_fd = -1;  // the target's folder, locked
    std::string reason;  // why the update failed, in words for a player
    bool kept = false;   // told to the file keeper
};
// Follows the links (as file_replace) and waits for the lock. False, with
// u->reason, when the path may not be written.
bool file_update_begin(const char* path, file_update_t* u);
// Writes bytes over the target as file_replace does, first removing the
// scratch files of saves that died, and releases the lock. False, with
// u->reason, when the file keeps its old content.
bool file_update_commit(file_update_t* u, const char* bytes, size_t n);
// Releases the lock without writing.
void file_update_end(file_update_t* u);
// Removes the file at path (not a link's target), under the same lock and
// told to the keeper; false when it could not be removed.
bool file_remove(const char* path);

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
// ("locked", "read", "written", "renamed") through this; null otherwise.
extern void (*file_update_step_hook)(const char* step);
void file_update_step(const char* step);

#endif
