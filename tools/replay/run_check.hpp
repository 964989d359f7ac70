// Checking a run file (ghost.dat): its inputs and frame times replayed from a
// fresh start of the game, its positions, levels and finish confirmed frame
// by frame.
#ifndef GLIMMERPATH_REPLAY_RUN_CHECK_HPP
#define GLIMMERPATH_REPLAY_RUN_CHECK_HPP

#include "replay_seam.hpp"

// Plays the run in a scratch folder (so no save.dat or ghost.dat of the
// working directory is touched) and prints one line on standard output; the
// game's own lines go to standard error meanwhile. Returns 0 when the run
// checks out, 1 when it does not or the file is not a run.
int check_run_file(const char* path, const replay_options_t& options);

#endif
