// The four sound effects, played by id at the current effect level.
#ifndef GLIMMERPATH_AUDIO_HPP
#define GLIMMERPATH_AUDIO_HPP

#include "rl/rl.hpp"

enum : int {
    SFX_DEATH = 0,
    SFX_NEXT = 1,
    SFX_PICKUP = 2,
    SFX_SELECT = 3,
    SFX_COUNT = 4,
};

extern Sound sounds[SFX_COUNT];
// Volume for the next effect played, 0.0 to 1.0.
extern double sfx_level;

// Opens the audio device and loads the effects in id order.
void audio_init();
// Unloads the effects in id order, then closes the device.
void audio_free();
// Plays one effect at sfx_level; nothing without a device or for a bad id.
void audio_sfx_play(int id);

#endif
