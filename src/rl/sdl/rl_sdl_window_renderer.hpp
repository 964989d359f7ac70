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

// Starts the trial of the renderer InitWindow would make on a w x h window
// (the accelerated one, or with named the one SDL's render driver hint
// names) in a child process, before SDL starts in the game.
rl_renderer_probe_t rl_start_renderer_probe(int width, int height, bool named);
// Waits for the trial's verdict (failed when there is no trial, when it
// crashed or did not answer in time) and collects the child.
rl_renderer_trial_t rl_finish_renderer_probe(rl_renderer_probe_t probe);
// The renderer for window, as the choice and, where it needs one, the
// trial's verdict say; null (with SDL's error set) when there is none.
SDL_Renderer* rl_create_window_renderer(SDL_Window* window, rl_renderer_choice_t choice,
                                        rl_renderer_trial_t verdict);

#endif
