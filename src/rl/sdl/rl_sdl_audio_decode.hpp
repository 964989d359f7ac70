// Sound files decoded into the mixer's own format with a hard limit on what
// comes out: the decoder stops once the sound would pass the limit, so no
// file, however its headers lie, holds more than that in memory.
#ifndef GLIMMERPATH_RL_SDL_AUDIO_DECODE_HPP
#define GLIMMERPATH_RL_SDL_AUDIO_DECODE_HPP

#include <SDL2/SDL.h>

#include <cstddef>
#include <vector>

enum class sound_decode_result : unsigned char {
    decoded,
    too_long,     // it plays longer than the limit
    not_a_sound,  // not Ogg Vorbis or plain WAV, damaged, or empty
};

// The mixer's format: what every sound is converted to.
struct sound_output_format {
    int rate;
    SDL_AudioFormat format;
    int channels;
};

// Decodes an Ogg Vorbis stream or a PCM RIFF WAVE (8, 16, 24 or 32-bit
// integers, 32-bit floats; one format chunk, the first data chunk), from 1 to
// 8 channels at 1 kHz to 192 kHz, and converts it to out, at most
// max_seconds of it at out's rate. samples gets the whole sound only when the result is
// decoded. Every other format is not_a_sound, so nothing else is ever
// handed to a decoder.
sound_decode_result sound_decode_bounded(const unsigned char* bytes, size_t size, sound_output_format out,
                                         double max_seconds, std::vector<unsigned char>* samples);

#endif
