// The record of play in save.dat: "%ld,%ld,%d,%d".
#ifndef GLIMMERPATH_SAVE_HPP
#define GLIMMERPATH_SAVE_HPP

// Scans save.dat into diff, best_time, p.deaths, least_deaths; false when it
// cannot be opened.
bool load_save();
// Folds the finished run into the record and writes it, atomically.
void save_run();
// Deletes save.dat and empties the record.
void reset_save();

#endif
