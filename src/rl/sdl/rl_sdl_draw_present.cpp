// When the SDL seam draws: on a software renderer a frame's calls wait in the
// frame memo (rl_draw_memo.hpp) until the frame is shown or read, so that the
// part it shares with the frame before is put back from a kept picture; on
// any other renderer each call draws at once.
#include <SDL2/SDL.h>

#include "rl/rl.hpp"
#include "rl/rl_draw_memo.hpp"
#include "rl/sdl/rl_sdl.hpp"

namespace {

SDL_Renderer* target_renderer = nullptr;
Uint32 target_format = SDL_PIXELFORMAT_UNKNOWN;
bool memo_wanted = true;
bool memo_possible = false;
rl_draw_memo memo;
// The kept pictures: textures in the target's own format, so that putting
// one back is a plain copy of rows.
SDL_Texture* kept_pictures[RL_KEPT_PICTURES] = {};
// A software renderer's window is handed only the rectangle that changed,
// except after the window system may have lost what it showed.
SDL_Window* target_window = nullptr;
bool window_whole_next = true;

int SDLCALL note_window_event(void*, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT) return 1;
    switch (e->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window_whole_next = true;
            rl_memo_touched(&memo);  // SDL may make the window's surface anew
            break;
        default: break;
    }
    return 1;
}

void draw_call(const rl_draw_call& c) {
    switch (c.kind) {
        case rl_draw_kind::clear: rl_sdl_clear(c.color); break;
        case rl_draw_kind::rect: rl_sdl_fill(c.x, c.y, c.w, c.h, c.color); break;
        case rl_draw_kind::texture:
            rl_sdl_copy(Texture2D{c.texture_id, 0, 0, 1, 0}, c.source, c.dest, c.origin, c.rotation,
                        c.color);
            break;
    }
}

bool call_covers(const rl_draw_call& c, rl_pixel_rect* out) {
    return rl_memo_call_covers(c, rl_sdl_cells_opaque, out);
}

bool keep_picture(int slot) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(target_renderer, &w, &h) != 0 || SDL_BYTESPERPIXEL(target_format) != 4)
        return false;
    SDL_Texture*& kept = kept_pictures[slot];
    if (!kept) {
        kept = SDL_CreateTexture(target_renderer, target_format, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!kept) return false;
        SDL_SetTextureBlendMode(kept, SDL_BLENDMODE_NONE);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(kept, nullptr, &pixels, &pitch) != 0) return false;
    bool ok = SDL_RenderReadPixels(target_renderer, nullptr, target_format, pixels, pitch) == 0;
    SDL_UnlockTexture(kept);
    return ok;
}

bool put_back_picture(int slot) {
    SDL_Texture* kept = kept_pictures[slot];
    return kept && SDL_RenderCopy(target_renderer, kept, nullptr, nullptr) == 0;
}

bool put_back_part(int slot, rl_pixel_rect r) {
    SDL_Texture* kept = kept_pictures[slot];
    SDL_Rect part{r.x, r.y, r.w, r.h};
    return kept && SDL_RenderCopy(target_renderer, kept, &part, &part) == 0;
}

rl_memo_target memo_target() {
    rl_memo_target t;
    if (target_renderer) SDL_GetRendererOutputSize(target_renderer, &t.width, &t.height);
    t.draw = draw_call;
    t.covers = call_covers;
    t.keep = keep_picture;
    t.put_back = put_back_picture;
    t.put_back_part = put_back_part;
    return t;
}

void drop_kept_pictures() {
    for (SDL_Texture*& kept : kept_pictures) {
        if (kept) SDL_DestroyTexture(kept);
        kept = nullptr;
    }
}

}  // namespace

void rl_sdl_memo_attach(SDL_Renderer* renderer, bool software, Uint32 format) {
    rl_memo_forget(&memo);
    drop_kept_pictures();
    target_renderer = renderer;
    target_format = format;
    memo_possible = software;
    memo.on = memo_possible && memo_wanted;
    target_window = software && renderer ? SDL_RenderGetWindow(renderer) : nullptr;
    window_whole_next = true;
    if (target_window) SDL_AddEventWatch(note_window_event, nullptr);
}

void rl_sdl_memo_forget() {
    rl_memo_flush(&memo, memo_target());
    rl_memo_forget(&memo);
}

void rl_sdl_memo_detach() {
    rl_sdl_memo_forget();
    drop_kept_pictures();
    if (target_window) SDL_DelEventWatch(note_window_event, nullptr);
    target_window = nullptr;
    target_renderer = nullptr;
    memo.on = false;
}

SDL_Rect rl_draw_take_changed() {
    rl_pixel_rect r = rl_memo_take_changed(&memo, memo_target());
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

void rl_draw_set_memo(bool on) {
    rl_sdl_memo_forget();
    memo_wanted = on;
    memo.on = memo_possible && memo_wanted;
}

void rl_sdl_memo_draw_waiting() {
    if (target_renderer) rl_memo_flush(&memo, memo_target());
    // Whoever takes the renderer may draw on it.
    rl_memo_touched(&memo);
}

void rl_draw_flush() {
    if (!target_renderer) return;
    rl_memo_end_frame(&memo, memo_target());
    SDL_RenderFlush(target_renderer);
}

void rl_draw_present(SDL_Renderer* renderer) {
    if (renderer != target_renderer || !target_window) {
        if (renderer == target_renderer) rl_memo_end_frame(&memo, memo_target());
        SDL_RenderPresent(renderer);
        return;
    }
    // What the software renderer's present does, for the changed part alone.
    rl_memo_end_frame(&memo, memo_target());
    SDL_RenderFlush(renderer);
    rl_pixel_rect r = rl_memo_take_changed(&memo, memo_target());
    if (window_whole_next || !memo.on) {
        window_whole_next = false;
        SDL_UpdateWindowSurface(target_window);
    } else if (r.w > 0 && r.h > 0) {
        SDL_Rect changed{r.x, r.y, r.w, r.h};
        SDL_UpdateWindowSurfaceRects(target_window, &changed, 1);
    }
}

// Each drawing call of the seam's API reaches this half here.
void rl_draw_add(const rl_draw_call& c) {
    if (rl_draw_muted() || !target_renderer) return;
    rl_memo_add(&memo, memo_target(), c);
}
