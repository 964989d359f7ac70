// The longest a sound file can play (see rl_sound_length.hpp), from its Ogg
// pages or its RIFF chunks alone.
#include "rl/rl_sound_length.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Ogg Vorbis: every audio packet decodes to at most half of the stream's long
// block of sample frames. Packets are counted on every page the file holds,
// found by the capture pattern anywhere (a decoder skips garbage between
// pages the same way), so a page header cannot hide any; the sample rate is
// the lowest any Vorbis identification header names.
double ogg_seconds_at_most(const unsigned char* b, size_t n) {
    uint64_t packets = 0;
    unsigned long_block = 0;
    uint32_t rate = 0;
    for (size_t at = 0; at + 27 <= n; ++at) {
        if (std::memcmp(b + at, "OggS", 4) != 0) continue;
        size_t segments = b[at + 26];
        if (at + 27 + segments > n) continue;
        const unsigned char* lacing = b + at + 27;
        for (size_t s = 0; s < segments; ++s)
            if (lacing[s] < 255) ++packets;
        // A Vorbis identification header opens the page's data.
        size_t data = at + 27 + segments;
        if (data + 30 <= n && std::memcmp(b + data, "\x01vorbis", 7) == 0) {
            uint32_t r = le32(b + data + 12);
            unsigned exponent = b[data + 28] >> 4;
            if (r == 0 || exponent < 6 || exponent > 13) return -1.0;
            rate = rate == 0 ? r : std::min(rate, r);
            long_block = std::max(long_block, 1u << exponent);
        }
    }
    if (rate == 0) return -1.0;
    return double(packets) * double(long_block / 2) / double(rate);
}

// RIFF WAVE: the data chunks' bytes, at the fewest bits a sample can take
// in the format named: 8 for plain PCM and floats, 4 for the ADPCM formats
// SDL decodes. The header's sample size and block size are not trusted.
double wav_seconds_at_most(const unsigned char* b, size_t n) {
    uint64_t data_bytes = 0;
    uint32_t rate = 0;
    uint16_t format = 0, channels = 0;
    for (size_t at = 12; at + 8 <= n;) {
        uint32_t length = le32(b + at + 4);
        const unsigned char* body = b + at + 8;
        size_t room = n - at - 8;
        if (std::memcmp(b + at, "fmt ", 4) == 0 && length >= 16 && room >= 16) {
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            data_bytes += std::min<uint64_t>(length, room);
        }
        if (length > room) break;
        at += 8 + size_t(length) + (length & 1);
    }
    if (rate == 0 || channels == 0) return -1.0;
    bool pcm = format == 1 || format == 3;
    double frames = double(data_bytes) * (pcm ? 1.0 : 2.0) / double(channels);
    return frames / double(rate);
}

}  // namespace

double sound_seconds_at_most(const unsigned char* bytes, size_t size) {
    if (!bytes) return -1.0;
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) return ogg_seconds_at_most(bytes, size);
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0)
        return wav_seconds_at_most(bytes, size);
    return -1.0;
}
