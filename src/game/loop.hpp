// The frame loop and the program's run from start-up to shut-down.
#ifndef GLIMMERPATH_LOOP_HPP
#define GLIMMERPATH_LOOP_HPP

// Runs frames until `running` is 0: update the current screen, then draw the
// screen current after the update. Returns 0.
int render_loop();
// The whole program: init, load_map, render_loop, free the map, quit.
int run_game();

#endif
