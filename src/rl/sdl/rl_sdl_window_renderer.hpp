// The SDL seam's choice of the window's renderer and its trial in a child
// process (rl_sdl_window_renderer.cpp), for the window half alone: InitWindow
// asks for the choice before SDL starts, starts the trial where the choice
// needs one, and makes the renderer once the trial has answered.
#ifndef GLIMMERPATH_RL_SDL_WINDOW_RENDERER_HPP
#define GLIMMERPATH_RL_SDL_WINDOW_RENDERER_HPP

#include <SDL2/SDL.h>
#include <sys/types.h>

#include "rl/sdl/rl_sdl.hpp"

enum class rl_renderer_choice_t : int { software, accelerated, named };

// How the window's renderer is to be made, from SDL's hints and the
// environment; call before SDL starts.
rl_renderer_choice_t rl_renderer_choice();

// A trial under way: the child and the read end of its pipe (child -1: none).
struct rl_renderer_probe_t {
    pid_t child = -1;
    int fd = -1;
};

// Starts the trial of SDL's video driver and, with renderer_too, of the
// renderer InitWindow would make on a w x h window (the accelerated one, or
// with named the one SDL's render driver hint names) in a child process,
// before SDL starts in the game.
rl_renderer_probe_t rl_start_renderer_probe(int width, int height, bool named, bool renderer_too);
// Waits for the trial's verdict (failed when there is no trial, when it
// crashed or did not answer in time) and collects the child. video_crashed
// (when given) tells that the child crashed before SDL's video driver had
// made a window: starting SDL's video in the game would crash it too.
rl_renderer_trial_t rl_finish_renderer_probe(rl_renderer_probe_t probe, bool* video_crashed);
// Whether SDL's video may start on its Wayland driver: asked for by name,
// or the only display there is. SDL 2.26's crashes inside its start on a
// compositor that offers no input seat (weston's headless one), so that
// start is tried in the child first.
bool rl_video_may_be_wayland();
// The window's own renderer, as the choice and, where it needs one, the
// trial's verdict say; null where SDL's software renderer is to draw the
// game (on a frame of its own, rl_sdl_window_frame.cpp), or, with refused
// set and SDL's error, where the renderer the user named cannot be had.
SDL_Renderer* rl_create_window_renderer(SDL_Window* window, rl_renderer_choice_t choice,
                                        rl_renderer_trial_t verdict, bool* refused);

// The frame the game draws, rl_sdl_window_frame.cpp: frame_w x frame_h
// pixels whatever the window's size, shown scaled and centred in it.
// Makes the frame on the window's own renderer (a target texture of it) or,
// without one, on a surface of SDL's software renderer; returns the
// renderer the game draws with, null when none can be had.
SDL_Renderer* rl_frame_open(SDL_Window* window, SDL_Renderer* own, int frame_w, int frame_h);
// Shows the frame drawn so far in the window, scaled and centred on bars of
// the clear colour: after a size change or an exposure all of the window,
// else the part that changed.
void rl_frame_show();
// The window's size or visibility changed: the next show sends all of it.
void rl_frame_window_event(const SDL_Event& event);
// Frees the frame (the window's own renderer stays, for its owner).
void rl_frame_close();

#endif
