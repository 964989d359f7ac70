// The frame memo, shared by both drawing halves: a frame's drawing calls are
// kept until the frame is shown, and the part a frame has in common with the
// one before (the level under the pause overlay, a level where only the
// player moves) is put back from a picture kept of it instead of drawn again.
// The picture is the very one the calls made, so every frame shows the same
// pixels as when each call draws at once. The game never includes this.
#ifndef GLIMMERPATH_RL_DRAW_MEMO_HPP
#define GLIMMERPATH_RL_DRAW_MEMO_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rl/rl.hpp"

enum class rl_draw_kind : std::uint32_t { clear, rect, texture };

// One drawing call with its arguments, compared byte for byte (every field
// is four bytes wide, so there is no padding to differ).
struct rl_draw_call {
    rl_draw_kind kind;
    unsigned int texture_id;
    Color color;  // the fill colour, or the texture's tint
    int x, y, w, h;  // a rectangle's
    Rectangle source, dest;
    Vector2 origin;
    float rotation;
};
static_assert(sizeof(rl_draw_call) == 18 * 4, "no padding between the fields");

// A rectangle of target pixels.
struct rl_pixel_rect {
    int x, y, w, h;
};

// What a drawing half does for the memo.
struct rl_memo_target {
    int width = 0, height = 0;
    // Draws the call at once.
    void (*draw)(const rl_draw_call&) = nullptr;
    // The target pixels the call sets without regard to what lay under
    // them (an opaque fill, a copy of opaque pixels), within *out; false when
    // it sets none so, or cannot tell.
    bool (*covers)(const rl_draw_call&, rl_pixel_rect* out) = nullptr;
    // Keeps the target's picture as it stands in slot (0 or 1) / puts the
    // one kept there back; false when it could not.
    bool (*keep)(int slot) = nullptr;
    bool (*put_back)(int slot) = nullptr;
    // The same for the part r of the target alone.
    bool (*put_back_part)(int slot, rl_pixel_rect r) = nullptr;
};

// A kept picture: the target after the first `at` calls of the frame it came
// from, whose calls covered the whole target by then, so that the picture
// depends on those calls alone. It serves every later frame whose first `at`
// calls are the same.
struct rl_kept_picture {
    bool valid = false;
    std::size_t at = 0;
};

// The pause overlay's clock parts at three depths: its tens of milliseconds
// each frame, its hundreds, its seconds.
constexpr int RL_KEPT_PICTURES = 3;

struct rl_draw_memo {
    // Calls wait only while on, and only once the frame before was shown or
    // read through the seam (armed): until then whoever drew may read the
    // target straight away, as without the memo.
    bool on = false;
    bool armed = false;
    std::vector<rl_draw_call> calls;     // this frame's, not drawn yet
    std::vector<rl_draw_call> previous;  // the last frame's
    // Several, so that a frame parting early now and then (a digit of the
    // clock, a blinking coin) falls back on a shallower one while the
    // deepest serves the frames in between; a new one takes a slot no
    // longer valid, or else the shallowest.
    rl_kept_picture kept[RL_KEPT_PICTURES];
    // Scratch of the coverage test: one flag per 8 x 8 block.
    std::vector<unsigned char> blocks;
    // What the frames drawn since the last rl_memo_take_changed changed: a
    // bounding rectangle, or everything.
    bool changed_all = true;
    rl_pixel_rect changed{0, 0, 0, 0};
    // The target holds what the last flush left on it: nobody drew on it
    // past the memo since (see rl_memo_touched).
    bool intact = false;
};

// The target pixels an opaque call sets whatever lay under them, for a
// drawing half's rl_memo_target::covers: a clear, an opaque fill, or an
// unrotated copy at full alpha of texture pixels that cells_opaque says are
// all opaque (tinted or not). False when the call sets none so.
bool rl_memo_call_covers(const rl_draw_call& c, bool (*cells_opaque)(unsigned int id, int x, int y, int w, int h),
                         rl_pixel_rect* out);

// Takes one drawing call of the seam's API (ClearBackground, DrawRectangle,
// DrawTexture, DrawTexturePro, in rl_draw_calls.cpp): each drawing half
// defines it, keeping the call in its memo.
void rl_draw_add(const rl_draw_call& call);
// Keeps call for the frame when the memo is on, or draws it at once.
void rl_memo_add(rl_draw_memo* memo, const rl_memo_target& target, const rl_draw_call& call);
// Draws what the frame holds, putting back the kept picture where it can,
// and keeps a new one where it is worth it: before anyone draws on the
// target or reads it past the seam.
void rl_memo_flush(rl_draw_memo* memo, const rl_memo_target& target);
// The same, when the frame is shown or read through the seam; from then on
// calls wait for the frame's end.
void rl_memo_end_frame(rl_draw_memo* memo, const rl_memo_target& target);
// The rectangle of target pixels that may differ from what they were at the
// last call (all of them the first time); w 0 when none. Starts afresh.
rl_pixel_rect rl_memo_take_changed(rl_draw_memo* memo, const rl_memo_target& target);
// Someone may draw on the target past the memo, or it may have lost its
// pixels: the next kept picture is put back whole.
inline void rl_memo_touched(rl_draw_memo* memo) { memo->intact = false; }
// Forgets the frames and the kept picture (a texture or the target went).
void rl_memo_forget(rl_draw_memo* memo);

#endif
