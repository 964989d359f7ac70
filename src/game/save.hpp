// The record of play in save.dat: "%ld,%ld,%d,%d".
#ifndef GLIMMERPATH_SAVE_HPP
#define GLIMMERPATH_SAVE_HPP

// Scans save.dat into diff, best_time, p.deaths, least_deaths; false when it
// cannot be opened. A save.dat that is there but cannot be read is reported
// once on standard error and is then never replaced, until it can be read.
bool load_save();
// Folds the finished run into the record and writes it, atomically, at the
// target of save.dat when that is a link. Under a lock on the file's folder
// the stored record is read again, and the record written is that one with
// this program's unwritten runs folded in: a record another copy saved
// meanwhile stays, and so does a wipe another copy made. While another copy
// holds the lock the save waits, frame by frame (save_next_frame), for about
// a second, then goes ahead without it. A write that fails is said in one
// line on standard error, and its run is kept for the next save.
void save_run();
// Deletes save.dat and empties the record; the deletion waits as a save does.
void reset_save();
// Once a frame: tries a save or wipe that waits for another copy's lock again.
void save_next_frame();
// At the end of the game: a save or wipe still waiting goes ahead now.
void save_finish();
// Whether a save or wipe waits for another copy's lock.
bool save_waiting();
// Forgets this program's unwritten runs and what it knew of the file, as at start.
void save_forget();

// The record's four fields as the format's conversions store them.
struct save_fields_t {
    long time;
    long best;
    int deaths;
    int least;
};
// Scans "%ld,%ld,%d,%d" from fd exactly as glibc's fscanf does (the same
// result, the same fields stored, the others left as they are), through a
// fixed buffer: the memory used does not grow with the file. A read error
// ends the scan like the end of the file; its errno goes to *read_error (0
// when none).
int scan_save_fields(int fd, save_fields_t* fields, int* read_error);

#endif
