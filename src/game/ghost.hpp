// The ghost of the best run: the run being played kept frame by frame, the
// best run kept in ghost.dat beside save.dat, and drawn behind the player at
// the same run time. Without ghost.dat nothing of it shows.
#ifndef GLIMMERPATH_GHOST_HPP
#define GLIMMERPATH_GHOST_HPP

#include <cstdint>

#include "file/save_path.hpp"
#include "game/ghost_file.hpp"

// The ghost's opacity: about a third of the player's.
constexpr u8 GHOST_ALPHA = 85;

extern ghost_run_t ghost_best;  // the ghost drawn; no frames: none
extern ghost_run_t ghost_kept;  // the run being played
extern ghost_run_t ghost_pending;  // a finished run waiting for the record's save
extern bool ghost_keeping;      // ghost_kept is being kept (a run is on and within bounds)
extern bool ghost_shown;        // G hides and shows the ghost for the program's run

// A run begins: keeping starts afresh with the next drawn frame.
void ghost_begin_run();
// Keeps the frame just drawn; sprite is the id the player was drawn with.
// Call last in the game screen's draw.
void keep_ghost_frame(int sprite);
// The finished run has just been saved: keeps its last frame and holds the
// run for the record's save, which writes it to ghost.dat when it is the
// best time (write_pending_ghost).
void save_ghost_run();
// Called by the record's save while it writes save.dat (under its folder's
// lock when lock_held, else going ahead as the record does): writes the run
// waiting in ghost_pending to ghost.dat when its time is no slower than
// record_best (0: no record) and than the ghost stored there.
void write_pending_ghost(long record_best, bool lock_held);
// Removes ghost.dat with the record's wipe, under the lock but when unlocked.
void remove_ghost_file(bool unlocked);
// Reads ghost.dat into ghost_best. A file that is not a run of this game's
// is ignored, said once in a WARNING line, and never replaced.
void load_ghost();
// Forgets the ghost and any run waiting to be written (the record's wipe,
// which removes ghost.dat with save.dat).
void wipe_ghost();
// Forgets every ghost and kept run and shows the ghost again, as for a fresh
// program (the tests' fresh start).
void reset_ghost();
// G pressed: hide or show.
void toggle_ghost_on_key();
// The frame of ghost_best to draw at this run time in this level, or -1:
// before its finish, and in the level it was in then.
long ghost_frame_at(const ghost_run_t& ghost, int64_t run_ms, uint level);
// Draws ghost_best behind the player; call after the map, before the player.
void draw_ghost();

#endif
