// A picture drawn through the seam's API alone, so that both drawing halves
// can draw it: sprites with tints that only lower alpha (the ghost's kind),
// at whole and other factors, over a background of many colours, cut by the
// frame's edges and over one another; a few untinted ones among them.
#ifndef GLIMMERPATH_TESTS_WEBSEAM_FADED_SCENE_HPP
#define GLIMMERPATH_TESTS_WEBSEAM_FADED_SCENE_HPP

constexpr int FADED_SCENE_W = 320;
constexpr int FADED_SCENE_H = 200;

// Draws the scene into the open target (FADED_SCENE_W x FADED_SCENE_H) and
// unloads its textures; false when a texture could not be made.
bool draw_faded_scene();

// The same background alone, for telling where the sprites show.
bool draw_faded_scene_background();

#endif
