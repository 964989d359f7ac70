// How long a sound file can play at most, told from its container before
// anything is decoded, so that a small file that decodes to hours (an Ogg
// stream of silence) is refused instead of filling memory.
#ifndef GLIMMERPATH_RL_SOUND_LENGTH_HPP
#define GLIMMERPATH_RL_SOUND_LENGTH_HPP

#include <cstddef>

// The longest sound the seam decodes. The game's effects last well under a
// second; ten seconds at the mixer's 44.1 kHz, 16-bit stereo are 1.7 MiB of
// samples, the most one effect may hold in memory.
constexpr double MAX_SOUND_SECONDS = 10.0;

// An upper bound on the seconds an Ogg Vorbis or RIFF WAVE file decodes to,
// whatever its headers claim about its length; negative when the bytes are
// neither (or name no sample rate), so that no bound can be told.
double sound_seconds_at_most(const unsigned char* bytes, size_t size);

#endif
