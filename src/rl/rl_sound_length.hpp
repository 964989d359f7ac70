// How long a sound file can play at most, told from its container before
// anything is decoded. The browser decodes a sound whole and cannot be told
// to stop, so a small file that decodes to hours (an Ogg stream of silence)
// is refused on this bound instead of filling memory; the desktop decodes
// through a stream that stops at MAX_SOUND_SECONDS itself.
#ifndef GLIMMERPATH_RL_SOUND_LENGTH_HPP
#define GLIMMERPATH_RL_SOUND_LENGTH_HPP

#include <cstddef>

// The longest sound the seam decodes. The game's effects last well under a
// second; ten seconds at the mixer's 44.1 kHz, 16-bit stereo are 1.7 MiB of
// samples, the most one effect may hold in memory.
constexpr double MAX_SOUND_SECONDS = 10.0;

// An upper bound on the seconds an Ogg Vorbis or RIFF WAVE (integer or float
// samples) file decodes to, whatever its headers claim about its length;
// negative when the length cannot be told: neither container, no sample
// rate, a header no decoder takes, another codec in the Ogg stream, or two
// WAV format chunks. A negative bound is never short: it is refused.
double sound_seconds_at_most(const unsigned char* bytes, size_t size);

#endif
