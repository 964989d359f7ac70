// The statistics screen: the saved record, reset and back.
#ifndef GLIMMERPATH_STATS_HPP
#define GLIMMERPATH_STATS_HPP

void update_stats(float dt);
void draw_stats();

#endif
