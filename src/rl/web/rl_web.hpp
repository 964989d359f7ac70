// The web seam's own interface: the framebuffer the drawing half paints, the
// browser half's frame and input hooks, and the switches of the test page.
// The game never includes this header.
#ifndef GLIMMERPATH_RL_WEB_HPP
#define GLIMMERPATH_RL_WEB_HPP

#include <sys/time.h>

#include <cstdint>

#include "rl/rl.hpp"
#include "rl/rl_draw_core.hpp"

// ---- Drawing half (plain C++, no browser) ---------------------------------

// Makes a w x h framebuffer of bytes r, g, b, a, cleared to 0,0,0,0, the
// target of every later draw. False when w or h is not positive.
bool rl_fb_open(int w, int h);
// Frees the framebuffer and every texture; their ids then draw as nothing.
void rl_fb_close();
// The framebuffer's bytes (width * height * 4), or null when none is open.
const unsigned char* rl_fb_pixels();
int rl_fb_width();
int rl_fb_height();
void rl_draw_set_muted(bool muted);
// Whether frames go through the frame memo (rl_draw_memo.hpp; on unless
// switched off); off, every call draws at once.
void rl_draw_set_memo(bool on);

// Within the drawing half: the calls drawn at once, the frame's and a
// texture's bytes unflushed, and the memo's part in opening the frame (its
// size), reading it (pending calls drawn first) and unloading a texture.
void rl_web_clear(Color color);
void rl_web_fill(int x, int y, int width, int height, Color color);
void rl_web_copy(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                 float rotation, Color tint);
unsigned char* rl_web_frame_bytes();
const unsigned char* rl_web_texture_bytes(unsigned int id, int* w, int* h);
void rl_web_memo_reset(int w, int h);
void rl_web_memo_flush();
void rl_web_memo_forget();

// rl_round_span, where a float edge lands, is in rl_draw_core.hpp.

// Bytes in a whole-file read of a data file at most; a larger file is refused.
constexpr long RL_WEB_MAX_FILE = 32L << 20;
// Reads a whole file of at most max_size bytes; false when it cannot.
bool rl_web_read_file(const char* path, long max_size, unsigned char** data, long* size);
// From now on save.dat is kept in the browser's storage (rl_web_record.cpp).
void rl_web_keep_record();

// ---- Browser half ---------------------------------------------------------

// Keyboard news from the page: a KeyboardEvent.code and whether it went down.
// Auto-repeat is filtered by the page.
int rl_web_key_from_code(const char* code);
void rl_web_key_event(int key, bool down);
// Forgets every held key, as when the page loses focus.
void rl_web_keys_release_all();
// Starts a frame's input: forgets the previous frame's press edges, then
// reads gamepad 0 from the Gamepad API.
void rl_web_input_poll();
// A Gamepad API stick reading (-1..1) with the dead zone both seams keep.
float rl_web_stick(float value);
// For the test page's scripts: gamepad 0 holds these buttons (bit n = raylib
// button n, pressed where the last frame did not hold them) and left stick
// position, as the replay runner tells them, in place of the Gamepad API's.
void rl_web_script_pad(std::uint32_t buttons, float lx, float ly);

// ---- Test page ------------------------------------------------------------

// Set by the test page's hook: frames last exactly fixed_dt / 60 s and do
// not wait for the browser's clock; negative is the real pace.
extern double rl_web_fixed_dt;
// Called at the end of every frame before the next poll, when set.
extern void (*rl_web_frame_hook)();
// Set by the test page's hook: while rl_web_clock_fixed, GetTimeOfDay answers
// rl_web_clock instead of the browser's clock.
extern bool rl_web_clock_fixed;
extern timeval rl_web_clock;
// Set by the test page's hook: the next WindowShouldClose answers true, once,
// as a desktop window does for the window manager's close request.
extern bool rl_web_close_requested;
// Called at the end of every input poll (the first one in InitWindow), when set.
extern void (*rl_web_input_hook)();
// The part of the framebuffer that changed since the last call, all of it
// the first time; *w 0 when nothing did.
void rl_web_frame_changed(int* x, int* y, int* w, int* h);
// Presents the framebuffer to the canvas now.
void rl_web_present();

#endif
