// The frame memo: see rl_draw_memo.hpp.
#include "rl/rl_draw_memo.hpp"

#include <cstring>

#include "rl/rl_draw_core.hpp"

namespace {

// A kept picture costs a copy of the whole target to make and another to put
// back; a prefix of fewer calls is drawn sooner than that.
constexpr std::size_t MIN_KEPT_CALLS = 16;
constexpr int BLOCK = 8;
constexpr std::size_t MAX_WAITING_CALLS = std::size_t(1) << 16;

std::size_t common_prefix(const std::vector<rl_draw_call>& a, const std::vector<rl_draw_call>& b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    while (i < n && std::memcmp(&a[i], &b[i], sizeof(rl_draw_call)) == 0) ++i;
    return i;
}

// Whether the first `count` calls set every target pixel regardless of what
// the target held before. Blocks of 8 x 8 pixels count once a call covers
// them whole; a clear covers everything.
bool covers_target(rl_draw_memo* memo, const rl_memo_target& target, std::size_t count) {
    if (target.width <= 0 || target.height <= 0 || !target.covers) return false;
    int bw = (target.width + BLOCK - 1) / BLOCK, bh = (target.height + BLOCK - 1) / BLOCK;
    memo->blocks.assign(std::size_t(bw) * std::size_t(bh), 0);
    std::size_t left = memo->blocks.size();
    for (std::size_t i = 0; i < count; ++i) {
        rl_pixel_rect r{};
        if (!target.covers(memo->calls[i], &r)) continue;
        if (r.w <= 0 || r.h <= 0) continue;
        // Cut to the target.
        long x0 = r.x > 0 ? r.x : 0, y0 = r.y > 0 ? r.y : 0;
        long x1 = long(r.x) + r.w, y1 = long(r.y) + r.h;
        if (x1 > target.width) x1 = target.width;
        if (y1 > target.height) y1 = target.height;
        if (x1 <= x0 || y1 <= y0) continue;
        // The blocks wholly inside: an edge block is whole when it reaches
        // the target's edge.
        int bx0 = int((x0 + BLOCK - 1) / BLOCK), by0 = int((y0 + BLOCK - 1) / BLOCK);
        int bx1 = x1 == target.width ? bw : int(x1 / BLOCK);
        int by1 = y1 == target.height ? bh : int(y1 / BLOCK);
        for (int by = by0; by < by1; ++by)
            for (int bx = bx0; bx < bx1; ++bx) {
                unsigned char& b = memo->blocks[std::size_t(by) * std::size_t(bw) + std::size_t(bx)];
                if (b) continue;
                b = 1;
                if (--left == 0) return true;
            }
    }
    return false;
}

// Grows u to hold the pixels call may set; false when that may be any.
bool grow_by(rl_pixel_rect* u, const rl_draw_call& c) {
    rl_pixel_rect r{};
    switch (c.kind) {
        case rl_draw_kind::clear: return false;
        case rl_draw_kind::rect: r = rl_pixel_rect{c.x, c.y, c.w, c.h}; break;
        case rl_draw_kind::texture: {
            if (c.rotation != 0.0f) return false;
            rl_pixel_span dx = rl_round_span(c.dest.x - c.origin.x, c.dest.width);
            rl_pixel_span dy = rl_round_span(c.dest.y - c.origin.y, c.dest.height);
            r = rl_pixel_rect{dx.start, dy.start, dx.length, dy.length};
            break;
        }
    }
    if (r.w <= 0 || r.h <= 0) return true;
    if (u->w <= 0 || u->h <= 0) {
        *u = r;
        return true;
    }
    long x0 = r.x < u->x ? r.x : u->x, y0 = r.y < u->y ? r.y : u->y;
    long x1 = long(r.x) + r.w > long(u->x) + u->w ? long(r.x) + r.w : long(u->x) + u->w;
    long y1 = long(r.y) + r.h > long(u->y) + u->h ? long(r.y) + r.h : long(u->y) + u->h;
    *u = rl_pixel_rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return true;
}

// Adds the pixels call may set to the changed rectangle.
void note_change(rl_draw_memo* memo, const rl_draw_call& c) {
    if (!memo->changed_all && !grow_by(&memo->changed, c)) memo->changed_all = true;
}

// Puts back the kept picture in slot. When the target still holds the last
// frame, only what that frame drew after the picture's calls is put back.
bool put_back(rl_draw_memo* memo, const rl_memo_target& target, int slot) {
    if (memo->intact && target.put_back_part) {
        rl_pixel_rect part{0, 0, 0, 0};
        bool bounded = true;
        for (std::size_t i = memo->kept[slot].at; i < memo->previous.size() && bounded; ++i)
            bounded = grow_by(&part, memo->previous[i]);
        long x0 = part.x > 0 ? part.x : 0, y0 = part.y > 0 ? part.y : 0;
        long x1 = long(part.x) + part.w, y1 = long(part.y) + part.h;
        if (x1 > target.width) x1 = target.width;
        if (y1 > target.height) y1 = target.height;
        if (bounded && (part.w <= 0 || part.h <= 0 || x1 <= x0 || y1 <= y0)) return true;
        rl_pixel_rect cut{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
        if (bounded && target.put_back_part(slot, cut)) return true;
    }
    return target.put_back && target.put_back(slot);
}

}  // namespace

rl_pixel_rect rl_memo_take_changed(rl_draw_memo* memo, const rl_memo_target& target) {
    rl_pixel_rect all{0, 0, target.width, target.height};
    rl_pixel_rect r = memo->changed_all ? all : memo->changed;
    memo->changed_all = false;
    memo->changed = rl_pixel_rect{0, 0, 0, 0};
    // Cut to the target.
    long x0 = r.x > 0 ? r.x : 0, y0 = r.y > 0 ? r.y : 0;
    long x1 = long(r.x) + r.w, y1 = long(r.y) + r.h;
    if (x1 > target.width) x1 = target.width;
    if (y1 > target.height) y1 = target.height;
    if (r.w <= 0 || r.h <= 0 || x1 <= x0 || y1 <= y0) return rl_pixel_rect{0, 0, 0, 0};
    return rl_pixel_rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

void rl_memo_add(rl_draw_memo* memo, const rl_memo_target& target, const rl_draw_call& call) {
    if (!memo->on || !memo->armed) {
        memo->changed_all = true;
        memo->intact = false;
        target.draw(call);
        return;
    }
    // A caller that never shows its frames still draws in bounded memory.
    if (memo->calls.size() >= MAX_WAITING_CALLS) rl_memo_flush(memo, target);
    memo->calls.push_back(call);
}

void rl_memo_end_frame(rl_draw_memo* memo, const rl_memo_target& target) {
    rl_memo_flush(memo, target);
    memo->armed = true;
}

void rl_memo_flush(rl_draw_memo* memo, const rl_memo_target& target) {
    if (memo->calls.empty()) return;
    std::size_t n = memo->calls.size();
    std::size_t same = common_prefix(memo->calls, memo->previous);
    // The deepest picture this frame still shares is put back.
    int best = -1;
    for (int i = 0; i < RL_KEPT_PICTURES; ++i) {
        rl_kept_picture& k = memo->kept[i];
        if (k.valid && k.at > same) k.valid = false;
        if (k.valid && (best < 0 || k.at > memo->kept[best].at)) best = i;
    }
    std::size_t start = 0;
    if (best >= 0) {
        if (put_back(memo, target, best)) start = memo->kept[best].at;
        else memo->kept[best].valid = false;
    }
    // The shared calls make the same pixels as last time when they cover the
    // target: then only what the calls after them touch, now or last time,
    // can differ.
    bool shared_covers = best >= 0 || (same > 0 && covers_target(memo, target, same));
    if (shared_covers) {
        for (std::size_t i = same; i < n; ++i) note_change(memo, memo->calls[i]);
        for (std::size_t i = same; i < memo->previous.size(); ++i) note_change(memo, memo->previous[i]);
    } else {
        memo->changed_all = true;
    }
    // The calls this frame shares with the last are likely to come again:
    // keep the picture they make, when it depends on them alone.
    int slot = -1;
    if (same >= MIN_KEPT_CALLS && same > start && target.keep && shared_covers) {
        for (int i = 0; i < RL_KEPT_PICTURES && slot < 0; ++i)
            if (!memo->kept[i].valid) slot = i;
        // All valid: the shallowest other than the one put back.
        if (slot < 0 && best >= 0)
            for (int i = 0; i < RL_KEPT_PICTURES; ++i)
                if (i != best && (slot < 0 || memo->kept[i].at < memo->kept[slot].at)) slot = i;
    }
    for (std::size_t i = start; i <= n; ++i) {
        if (slot >= 0 && i == same) {
            memo->kept[slot].valid = target.keep(slot);
            memo->kept[slot].at = same;
        }
        if (i < n) target.draw(memo->calls[i]);
    }
    memo->previous.swap(memo->calls);
    memo->calls.clear();
    memo->intact = true;
}

void rl_memo_forget(rl_draw_memo* memo) {
    memo->calls.clear();
    memo->previous.clear();
    for (rl_kept_picture& k : memo->kept) k = rl_kept_picture{};
    memo->armed = false;
    memo->changed_all = true;
    memo->intact = false;
}

bool rl_memo_call_covers(const rl_draw_call& c, bool (*cells_opaque)(unsigned int id, int x, int y, int w, int h),
                         rl_pixel_rect* out) {
    switch (c.kind) {
        case rl_draw_kind::clear: *out = rl_pixel_rect{0, 0, 1 << 20, 1 << 20}; return true;
        case rl_draw_kind::rect:
            *out = rl_pixel_rect{c.x, c.y, c.w, c.h};
            return c.color.a == 255;
        case rl_draw_kind::texture: {
            if (c.rotation != 0.0f || c.color.a != 255 || !(c.source.width > 0) || !(c.source.height > 0))
                return false;
            rl_pixel_span sx = rl_round_span(c.source.x, c.source.width);
            rl_pixel_span sy = rl_round_span(c.source.y, c.source.height);
            rl_pixel_span dx = rl_round_span(c.dest.x - c.origin.x, c.dest.width);
            rl_pixel_span dy = rl_round_span(c.dest.y - c.origin.y, c.dest.height);
            if (dx.length == 0 || dy.length == 0) return false;
            *out = rl_pixel_rect{dx.start, dy.start, dx.length, dy.length};
            return cells_opaque(c.texture_id, sx.start, sy.start, sx.length, sy.length);
        }
    }
    return false;
}
