// Window start-up and shut-down, the point list, random numbers and the
// clock; with them the short integer names and the screen's scale, which every
// unit that includes this one uses.
#ifndef GLIMMERPATH_UTILS_HPP
#define GLIMMERPATH_UTILS_HPP

#include <sys/time.h>

#include "platform/ints.hpp"
#include "platform/screen.hpp"
#include "rl/rl.hpp"

// The frame loop runs while this is non-zero.
extern int running;
// The window icon, loaded from assets/icon.png, kept until quit().
extern Image icon;

// Opens the window and loads the sheets, the font and the sounds; returns 0.
int init();
// Releases everything init() made: icon, sheets, font, window, then audio.
void quit();

struct vec2_t {
    float x;
    float y;
};

// A point list whose storage always holds exactly cnt points (none when empty).
struct vec2lst_t {
    uint cnt;
    vec2_t* data;
};

void push_vec2(vec2lst_t* lst, vec2_t vec);
void pop_vec2(vec2lst_t* lst);
void clear_vec2lst(vec2lst_t* lst);
// 1 when the list holds a point exactly equal to vec.
u8 in_vec2lst(const vec2lst_t* lst, vec2_t vec);

// (max - min) * (rand() / 2147483647.0) + min: both bounds included.
double random_range(double min, double max);

// The time of day, from the library seam: the only clock the run timer reads.
timeval time_of_day();

#endif
