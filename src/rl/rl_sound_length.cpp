// The longest a sound file can play (see rl_sound_length.hpp), from its Ogg
// pages or its RIFF chunks alone.
#include "rl/rl_sound_length.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

std::string_view view_of(const unsigned char* b, size_t n) { return {reinterpret_cast<const char*>(b), n}; }

// The Ogg codecs a decoder might find besides Vorbis: any trace of one and
// the length cannot be told from Vorbis headers.
constexpr std::string_view OTHER_OGG_CODECS[] = {"OpusHead", "\x7f" "FLAC", "Speex   "};
constexpr std::string_view VORBIS_ID = "\x01vorbis";
constexpr size_t VORBIS_ID_BYTES = 30;

// Ogg Vorbis: every audio packet decodes to at most half of its stream's
// long block of sample frames, and the first to none. Packets are counted at
// their start on every page the file holds, found by the capture pattern
// anywhere (a decoder skips garbage between pages the same way), so a page
// header cannot hide any; header packets (an odd first byte) play nothing.
// The sample rate is the lowest, and the long block the longest, that any
// identification header names; one that no decoder would take, a stream that
// opens with anything but Vorbis, or a trace of another codec leave the
// length unknown.
double ogg_seconds_at_most(const unsigned char* b, size_t n) {
    std::string_view all = view_of(b, n);
    for (std::string_view codec : OTHER_OGG_CODECS)
        if (all.find(codec) != std::string_view::npos) return -1.0;
    uint32_t rate = 0;
    unsigned long_block = 0;
    for (size_t at = all.find(VORBIS_ID); at != std::string_view::npos; at = all.find(VORBIS_ID, at + 1)) {
        if (n - at < VORBIS_ID_BYTES) continue;  // cut off by the file's end: nothing decodes it
        const unsigned char* id = b + at;
        uint32_t r = le32(id + 12);
        unsigned short_exponent = id[28] & 15, long_exponent = id[28] >> 4;
        if (le32(id + 7) != 0 || id[11] == 0 || r == 0 || short_exponent < 6 || long_exponent > 13 ||
            short_exponent > long_exponent || (id[29] & 1) == 0)
            return -1.0;
        rate = rate == 0 ? r : std::min(rate, r);
        long_block = std::max(long_block, 1u << long_exponent);
    }
    if (rate == 0) return -1.0;

    uint64_t audio_packets = 0;
    for (size_t at = all.find("OggS"); at != std::string_view::npos; at = all.find("OggS", at + 1)) {
        if (n - at < 27) break;
        bool continued = b[at + 5] & 1, first_page = b[at + 5] & 2;
        size_t segments = b[at + 26];
        size_t lacing = at + 27, data = lacing + segments;
        if (first_page && (data >= n || n - data < VORBIS_ID.size() ||
                           view_of(b + data, VORBIS_ID.size()) != VORBIS_ID))
            return -1.0;
        // The leading segments of a continued page end a packet begun before.
        bool in_packet = continued;
        size_t pos = data;
        for (size_t s = 0; s < segments && lacing + s < n; ++s) {
            unsigned length = b[lacing + s];
            if (!in_packet && (pos >= n || length == 0 || (b[pos] & 1) == 0)) ++audio_packets;
            in_packet = length == 255;
            pos += length;
        }
    }
    if (audio_packets > 0) --audio_packets;
    return double(audio_packets) * double(long_block / 2) / double(rate);
}

constexpr uint16_t WAVE_PCM = 1, WAVE_FLOAT = 3, WAVE_EXTENSIBLE = 0xFFFE;

// RIFF WAVE: the data chunks' bytes over one format chunk's frame, at the
// fewer bytes a sample that the sample size and the block size allow (and
// never under one). Only integer and float samples; a second format chunk
// leaves the format, and so the length, in doubt.
double wav_seconds_at_most(const unsigned char* b, size_t n) {
    uint64_t data_bytes = 0;
    uint32_t rate = 0;
    uint16_t channels = 0, block_bytes = 0, bits = 0;
    int formats = 0;
    for (size_t at = 12; at + 8 <= n;) {
        uint32_t length = le32(b + at + 4);
        const unsigned char* body = b + at + 8;
        size_t room = n - at - 8;
        size_t held = std::min<size_t>(length, room);
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            if (++formats > 1 || held < 16) return -1.0;
            uint16_t format = le16(body);
            if (format == WAVE_EXTENSIBLE) format = held >= 40 ? le16(body + 24) : 0;
            if (format != WAVE_PCM && format != WAVE_FLOAT) return -1.0;
            channels = le16(body + 2);
            rate = le32(body + 4);
            block_bytes = le16(body + 12);
            bits = le16(body + 14);
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            data_bytes += held;
        }
        if (length > room) break;
        at += 8 + size_t(length) + (length & 1);
    }
    if (rate == 0 || channels == 0) return -1.0;
    unsigned sample_bytes = std::max(1u, std::min(unsigned(bits) / 8, unsigned(block_bytes) / channels));
    double frames = double(data_bytes) / (double(sample_bytes) * double(channels));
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
