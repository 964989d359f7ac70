// The SDL2 seam's own interface, for the window half, the replay runner and
// the seam's tests: which renderer the drawing half draws into, a headless
// offscreen target, a mute switch, and the input and audio mappings.
// The game never includes this header.
#ifndef GLIMMERPATH_RL_SDL_HPP
#define GLIMMERPATH_RL_SDL_HPP

#include <SDL2/SDL.h>

#include "rl/rl.hpp"
#include "rl/rl_draw_core.hpp"

// ---- Drawing half ----------------------------------------------------------

// Makes every later draw and texture load use renderer (not owned). Textures
// of a previously attached renderer are destroyed first.
void rl_draw_attach(SDL_Renderer* renderer);
// Destroys every texture still loaded and forgets the renderer; their ids
// then draw and unload as nothing. Call before destroying the renderer.
void rl_draw_detach();
// The attached renderer, or null; what the frame holds so far is drawn on it
// first, so that it may be drawn on or read directly.
SDL_Renderer* rl_draw_renderer();
// While muted, ClearBackground, DrawRectangle, DrawTexture, DrawTexturePro and
// DrawTextEx return at once; loading and MeasureTextEx still work.
void rl_draw_set_muted(bool muted);
bool rl_draw_muted();
// Draws what the frame holds so far (drawing on a software renderer waits
// for the frame's end, see rl_draw_memo.hpp) and flushes the renderer.
void rl_draw_flush();
// Draws what the frame holds and shows it.
void rl_draw_present(SDL_Renderer* renderer);
// Whether a software renderer's frames go through the memo (on when one is
// attached); off, every call draws at once. For the tests that compare both.
void rl_draw_set_memo(bool on);
// The rectangle of the target that may have changed since the last call (all
// of it the first time, and after any call drawn at once); w 0 when none.
SDL_Rect rl_draw_take_changed();

// Within the drawing half: the calls drawn at once, whether a texture's
// cells are all opaque, and the memo's part in attaching, detaching and
// unloading (pending calls drawn, frames forgotten).
void rl_sdl_clear(Color color);
void rl_sdl_fill(int x, int y, int width, int height, Color color);
void rl_sdl_copy(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                 float rotation, Color tint);
bool rl_sdl_cells_opaque(unsigned int id, int x, int y, int w, int h);
void rl_sdl_memo_attach(SDL_Renderer* renderer, bool software, Uint32 format);
void rl_sdl_memo_detach();
void rl_sdl_memo_forget();
void rl_sdl_memo_draw_waiting();

// Creates a w x h surface in an X11 window's format (SDL_PIXELFORMAT_RGB888)
// with a software renderer on it and attaches it. False (nothing attached)
// when w or h is not positive or SDL refuses.
bool rl_offscreen_open(int w, int h);
// The offscreen surface (SDL_PIXELFORMAT_RGB888), flushed so that it holds
// everything drawn so far; null when none is open.
SDL_Surface* rl_offscreen_surface();
// The pixel at (x, y) of the offscreen surface; 0,0,0,0 outside it or when
// none is open.
Color rl_offscreen_pixel(int x, int y);
// Writes the offscreen surface as an RGBA PNG; false when none is open or
// writing fails.
bool rl_offscreen_save_png(const char* path);
// Detaches and frees the offscreen target; harmless when none is open.
void rl_offscreen_close();

// A texture on the attached renderer from w x h pixels of bytes r, g, b, a
// (copied); id 0 without a renderer or when SDL refuses.
Texture2D rl_texture_from_rgba(const unsigned char* pixels, int w, int h);

// The SDL texture behind a texture record, or null when it draws nothing.
SDL_Texture* rl_sdl_texture(Texture2D texture);

// The built-in font: each 8 x 8 design pixel of the fallback table as a 4 x 4
// block, base size 32, advance 32, padding 4. Needs an attached renderer for
// its texture (id 0 without one). Release with UnloadFont.
Font rl_fallback_font();

// rl_round_span, where a float edge lands, is in rl_draw_core.hpp.

// ---- Window half -----------------------------------------------------------

// Starts a new frame's input: forgets the previous frame's press edges.
void rl_input_begin_frame();
// Takes one polled event's keyboard or game-controller news.
void rl_input_handle_event(const SDL_Event& event);
// Closes every open game controller and forgets all input state.
void rl_input_reset();
// The number of game controllers connected, in the order they arrived.
int rl_gamepad_count();

// raylib's KEY_* value for an SDL scancode; KEY_NULL for keys it does not name.
int rl_key_from_scancode(SDL_Scancode scancode);
// raylib's GAMEPAD_BUTTON_* value for an SDL controller button;
// GAMEPAD_BUTTON_UNKNOWN for none.
int rl_gamepad_button_from_sdl(SDL_GameControllerButton button);
// An SDL stick reading (-32768..32767) as -1.0..1.0, both extremes exactly
// +-1.0, and 0 inside the 0.1 dead zone.
float rl_stick_from_sdl(Sint16 value);
// An SDL trigger reading (0..32767) as raylib's -1.0 (released) .. 1.0 (full).
float rl_trigger_from_sdl(Sint16 value);
// True when an OpenGL renderer string names a software rasterizer (Mesa's
// llvmpipe, softpipe or swrast), on which SDL's own software renderer is cheaper.
bool rl_is_software_gl(const char* gl_renderer);
// What a trial of a renderer in a short-lived child process found: it can be
// made and is worth having; it can be made but is OpenGL drawn on the CPU;
// or it failed (refused, crashed or hung).
enum class rl_renderer_trial_t : char { usable = 'u', software_gl = 's', failed = 'f' };
// Tries, in a child process that starts SDL on its own, the renderer that
// InitWindow would make on a w x h window: SDL's accelerated one, or with
// named the one SDL_RENDER_DRIVER names. Call it before SDL's video starts
// in this process and while no other thread runs; nothing the child loads
// stays in this process.
rl_renderer_trial_t rl_try_renderer(int width, int height, bool named);
// The game's window, or null before InitWindow and after CloseWindow.
SDL_Window* rl_window();
// The window's renderer: its SDL driver name ("software", "opengl", ...), or
// null before InitWindow.
const char* rl_window_renderer_name();

// ---- Audio half ------------------------------------------------------------

// The mixer channel that plays sound, or -1 for an empty sound.
int rl_sound_channel(Sound sound);

#endif
