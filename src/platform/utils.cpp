// Window start-up and shut-down, the point list, random numbers and the clock.
#include "platform/utils.hpp"

#include <cstdlib>
#include <ctime>

#include "platform/audio.hpp"
#include "platform/gr.hpp"
#include "platform/tex.hpp"

int running = 1;
Image icon = {};

int init() {
    InitWindow(GAME_SCALE * LOGICAL_WIDTH, GAME_SCALE * LOGICAL_HEIGHT, "Glimmerpath");
#if defined(RAYLIB_VERSION_MAJOR) && RAYLIB_VERSION_MAJOR >= 5
    // From 5.0 on, raylib seeds only its own generator; the screen shake
    // draws from the C library's, so each run must still shake differently.
    std::srand(unsigned(std::time(nullptr)));
#endif
    icon = LoadImage("assets/icon.png");
    SetWindowIcon(icon);
    SetTargetFPS(60);
    // Escape belongs to the game: it pauses and saves a finished run.
    SetExitKey(0);
    tex_load();
    font_init();
    audio_init();
    return 0;
}

void quit() {
    UnloadImage(icon);
    icon = Image{};
    tex_free();
    font_free();
    // Textures go while the drawing context exists; the sound device last.
    CloseWindow();
    audio_free();
}

void push_vec2(vec2lst_t* lst, vec2_t vec) {
    if (!lst) return;
    // Exactly sized storage: one point more per push.
    void* grown = std::realloc(lst->data, sizeof(vec2_t) * (size_t(lst->cnt) + 1));
    if (!grown) return;
    lst->data = static_cast<vec2_t*>(grown);
    lst->data[lst->cnt] = vec;
    ++lst->cnt;
}

void pop_vec2(vec2lst_t* lst) {
    if (!lst || lst->cnt == 0) return;
    if (lst->cnt == 1) {
        clear_vec2lst(lst);
        return;
    }
    --lst->cnt;
    // Shrinking cannot lose the points kept; a refused shrink keeps the old block.
    void* shrunk = std::realloc(lst->data, sizeof(vec2_t) * lst->cnt);
    if (shrunk) lst->data = static_cast<vec2_t*>(shrunk);
}

void clear_vec2lst(vec2lst_t* lst) {
    if (!lst) return;
    std::free(lst->data);
    lst->data = nullptr;
    lst->cnt = 0;
}

u8 in_vec2lst(const vec2lst_t* lst, vec2_t vec) {
    if (!lst) return 0;
    for (uint i = 0; i < lst->cnt; ++i)
        if (lst->data[i].x == vec.x && lst->data[i].y == vec.y) return 1;
    return 0;
}

double random_range(double min, double max) {
    double f = double(std::rand()) / 2147483647.0;
    return (max - min) * f + min;
}

timeval time_of_day() { return GetTimeOfDay(); }
