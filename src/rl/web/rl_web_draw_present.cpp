// When the web seam draws: a frame's calls wait in the frame memo
// (rl_draw_memo.hpp) until the frame is shown or read, so that the part it
// shares with the frame before is put back from a kept picture.
#include <cstring>
#include <vector>

#include "rl/rl.hpp"
#include "rl/rl_draw_memo.hpp"
#include "rl/web/rl_web.hpp"

namespace {

// Turns the seam's drawing calls into pixels in the web frame, through a memo that decides when
// each call runs. Calls enter at rl_draw_add and go to the memo together with a target: a bundle
// of callbacks that draw a call, judge what it covers, and keep or put back whole pictures or
// parts of them. The callbacks share the frame size and the kept pictures, so rl_web_memo_reset
// has to give the size before the memo can be on.
rl_draw_memo memo;
// The caller's choice, held apart from memo.on, which also needs a frame with an area; a reset to
// a new size can thus restore the choice.
bool memo_wanted = true;
int frame_w = 0, frame_h = 0;
// Each picture is either empty or a full frame at four bytes a pixel; the put-back functions test
// the size before reading.
std::vector<unsigned char> kept_pictures[RL_KEPT_PICTURES];

bool cells_opaque(unsigned int id, int x, int y, int w, int h);

// An unrotated, unmirrored, untinted copy of opaque cells wholly inside the
// frame, as rows: each pixel is the source pixel under its centre, as the
// blending copy samples it, and a row that samples the same source row as
// the one above is that row again. False when the copy is not such a one.
bool copy_opaque_cells(const rl_draw_call& c) {
    Color t = c.color;
    if (c.rotation != 0.0f || t.r != 255 || t.g != 255 || t.b != 255 || t.a != 255) return false;
    // Written as a negated comparison so that NaN is turned away along with zero and mirrored
    // sizes.
    if (!(c.source.width > 0) || !(c.source.height > 0)) return false;
    rl_pixel_span sx = rl_round_span(c.source.x, c.source.width);
    rl_pixel_span sy = rl_round_span(c.source.y, c.source.height);
    rl_pixel_span dx = rl_round_span(c.dest.x - c.origin.x, c.dest.width);
    rl_pixel_span dy = rl_round_span(c.dest.y - c.origin.y, c.dest.height);
    if (sx.length == 0 || sy.length == 0 || dx.length == 0 || dy.length == 0) return false;
    if (dx.start < 0 || dy.start < 0 || long(dx.start) + dx.length > frame_w ||
        long(dy.start) + dy.length > frame_h)
        return false;
    // This also fails for a source rectangle that reaches outside the texture, so the loops below
    // do no bounds checks.
    if (!cells_opaque(c.texture_id, sx.start, sy.start, sx.length, sy.length)) return false;
    int tw = 0, th = 0;
    const unsigned char* src = rl_web_texture_bytes(c.texture_id, &tw, &th);
    unsigned char* frame = rl_web_frame_bytes();
    if (!src || !frame) return false;
    // Steps are 16.16 fixed point, and half a step is added to sample at pixel centres. With 4
    // source pixels over 8, the step is 32768 and i = 0, 1, 2 give 0, 0, 1.
    unsigned step_x = (unsigned(sx.length) << 16) / unsigned(dx.length);
    unsigned step_y = (unsigned(sy.length) << 16) / unsigned(dy.length);
    size_t row_bytes = size_t(dx.length) * 4;
    int last_sy = -1;
    const unsigned char* last_row = nullptr;
    for (int j = 0; j < dy.length; ++j) {
        int from_y = sy.start + int((unsigned(j) * step_y + step_y / 2) >> 16);
        unsigned char* out = frame + (size_t(dy.start + j) * size_t(frame_w) + size_t(dx.start)) * 4;
        // last_row points into the frame itself, at the row written just before.
        if (from_y == last_sy) {
            std::memcpy(out, last_row, row_bytes);
            continue;
        }
        const unsigned char* row = src + size_t(from_y) * size_t(tw) * 4;
        for (int i = 0; i < dx.length; ++i) {
            int from_x = sx.start + int((unsigned(i) * step_x + step_x / 2) >> 16);
            std::memcpy(out + size_t(i) * 4, row + size_t(from_x) * 4, 4);
        }
        last_sy = from_y;
        last_row = out;
    }
    return true;
}

void draw_call(const rl_draw_call& c) {
    switch (c.kind) {
        case rl_draw_kind::clear: rl_web_clear(c.color); break;
        case rl_draw_kind::rect: rl_web_fill(c.x, c.y, c.w, c.h, c.color); break;
        case rl_draw_kind::texture:
            // A refusal comes before any pixel is written, so the blending copy starts from an
            // untouched frame.
            if (copy_opaque_cells(c)) break;
            rl_web_copy(Texture2D{c.texture_id, 0, 0, 1, 0}, c.source, c.dest, c.origin, c.rotation, c.color);
            break;
    }
}

bool cells_opaque(unsigned int id, int x, int y, int w, int h) {
    int tw = 0, th = 0;
    const unsigned char* px = rl_web_texture_bytes(id, &tw, &th);
    if (!px || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > tw || y + h > th) return false;
    for (int j = y; j < y + h; ++j) {
        // The + 3 lands on the alpha byte of the first pixel.
        const unsigned char* p = px + (size_t(j) * size_t(tw) + size_t(x)) * 4 + 3;
        for (int i = 0; i < w; ++i, p += 4)
            if (*p != 255) return false;
    }
    return true;
}

bool call_covers(const rl_draw_call& c, rl_pixel_rect* out) {
    return rl_memo_call_covers(c, cells_opaque, out);
}

bool keep_picture(int slot) {
    const unsigned char* f = rl_web_frame_bytes();
    if (!f) return false;
    kept_pictures[slot].assign(f, f + size_t(frame_w) * size_t(frame_h) * 4);
    return true;
}

bool put_back_picture(int slot) {
    unsigned char* f = rl_web_frame_bytes();
    std::vector<unsigned char>& kept = kept_pictures[slot];
    // A picture cleared by a reset has size 0 and fails here, leaving the frame as it was.
    if (!f || kept.size() != size_t(frame_w) * size_t(frame_h) * 4) return false;
    std::memcpy(f, kept.data(), kept.size());
    return true;
}

bool put_back_part(int slot, rl_pixel_rect r) {
    unsigned char* f = rl_web_frame_bytes();
    const std::vector<unsigned char>& kept = kept_pictures[slot];
    if (!f || kept.size() != size_t(frame_w) * size_t(frame_h) * 4) return false;
    if (r.x < 0 || r.y < 0 || long(r.x) + r.w > frame_w || long(r.y) + r.h > frame_h) return false;
    for (int y = r.y; y < r.y + r.h; ++y) {
        // One offset serves both buffers, since they have the same width.
        size_t at = (size_t(y) * size_t(frame_w) + size_t(r.x)) * 4;
        std::memcpy(f + at, kept.data() + at, size_t(r.w) * 4);
    }
    return true;
}

// Built afresh for each memo call, so it carries the current frame size.
rl_memo_target memo_target() {
    rl_memo_target t;
    t.width = frame_w;
    t.height = frame_h;
    t.draw = draw_call;
    t.covers = call_covers;
    t.keep = keep_picture;
    t.put_back = put_back_picture;
    t.put_back_part = put_back_part;
    return t;
}

}  // namespace

void rl_web_memo_reset(int w, int h) {
    rl_memo_forget(&memo);
    for (std::vector<unsigned char>& kept : kept_pictures) kept.clear();
    frame_w = w;
    frame_h = h;
    memo.on = memo_wanted && w > 0 && h > 0;
}

void rl_web_memo_flush() { rl_memo_end_frame(&memo, memo_target()); }

void rl_web_memo_forget() {
    // Waiting calls have to be drawn before the memo forgets them.
    rl_memo_flush(&memo, memo_target());
    rl_memo_forget(&memo);
}

void rl_web_frame_changed(int* x, int* y, int* w, int* h) {
    rl_pixel_rect r = rl_memo_take_changed(&memo, memo_target());
    *x = r.x;
    *y = r.y;
    *w = r.w;
    *h = r.h;
}

void rl_draw_set_memo(bool on) {
    // Runs before memo.on changes, so waiting calls are settled under the old setting.
    rl_web_memo_forget();
    memo_wanted = on;
    memo.on = memo_wanted && frame_w > 0 && frame_h > 0;
}

// Each drawing call of the seam's API reaches this half here.
void rl_draw_add(const rl_draw_call& c) {
    // A call made while muted or without a frame is dropped, not queued for later.
    if (rl_draw_muted() || !rl_web_frame_bytes()) return;
    rl_memo_add(&memo, memo_target(), c);
}
