// The pause overlay: Resume, Restart, Back to menu, and the running clock.
#ifndef GLIMMERPATH_PAUSE_HPP
#define GLIMMERPATH_PAUSE_HPP

void update_pause();
void draw_pause();

#endif
