// Sound files decoded piece by piece through an SDL audio stream into the
// mixer's format, stopping as soon as the sound would pass its limit. An Ogg
// stream of silence or a WAV whose chunks lie can claim anything: what counts
// is what the decoder gives, and it is never asked for more than the limit.
#include "rl/sdl/rl_sdl_audio_decode.hpp"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// What a source may be: the mixer converts from 1 to 8 channels; rates past
// 192 kHz only cost time to resample, and SDL's resampler takes memory in
// proportion to how far it stretches (180 MB to make 44.1 kHz out of 1 Hz).
constexpr int MAX_SOURCE_CHANNELS = 8;
constexpr long MIN_SOURCE_RATE = 1000, MAX_SOURCE_RATE = 192000;

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool source_fits(long rate, int channels) {
    return rate >= MIN_SOURCE_RATE && rate <= MAX_SOURCE_RATE && channels >= 1 && channels <= MAX_SOURCE_CHANNELS;
}

// Source frames handed over at a time: about 10 ms, so that what the
// stream holds between pieces stays small.
size_t piece_frames(long rate) { return size_t(std::clamp(rate / 100, 1L, 1024L)); }

// The audio stream and the samples taken out of it so far, never more than cap bytes.
struct bounded_output {
    SDL_AudioStream* stream = nullptr;
    size_t cap = 0;
    std::vector<unsigned char>* samples = nullptr;
    bool over = false;  // the sound passed the limit
};

bool drain(bounded_output& out) {
    int available = SDL_AudioStreamAvailable(out.stream);
    if (available < 0) return false;
    if (size_t(available) > out.cap - out.samples->size()) {
        out.over = true;
        return false;
    }
    size_t at = out.samples->size();
    out.samples->resize(at + size_t(available));
    int got = available ? SDL_AudioStreamGet(out.stream, out.samples->data() + at, available) : 0;
    if (got < 0) return false;
    out.samples->resize(at + size_t(got));
    return true;
}

bool put(bounded_output& out, const void* data, size_t bytes) {
    return SDL_AudioStreamPut(out.stream, data, int(bytes)) == 0 && drain(out);
}

bool finish(bounded_output& out) { return SDL_AudioStreamFlush(out.stream) == 0 && drain(out); }

// Opens the stream from the source's format to the mixer's.
bool open_output(bounded_output& out, SDL_AudioFormat format, int channels, long rate, sound_output_format to,
                 double max_seconds, std::vector<unsigned char>* samples) {
    out.stream = SDL_NewAudioStream(format, Uint8(channels), int(rate), to.format, Uint8(to.channels), to.rate);
    size_t frame_bytes = size_t(SDL_AUDIO_BITSIZE(to.format) / 8) * size_t(to.channels);
    out.cap = size_t(max_seconds * double(to.rate)) * frame_bytes;
    out.samples = samples;
    samples->clear();
    return out.stream != nullptr && frame_bytes > 0;
}

sound_decode_result close_output(bounded_output& out, bool ok) {
    if (out.stream) SDL_FreeAudioStream(out.stream);
    if (out.over) return sound_decode_result::too_long;
    if (!ok || out.samples->empty()) return sound_decode_result::not_a_sound;
    return sound_decode_result::decoded;
}

// ---- Ogg Vorbis, through libvorbisfile reading from memory ------------------

struct memory_source {
    const unsigned char* bytes;
    size_t size;
    size_t at;
};

size_t read_memory(void* into, size_t item, size_t count, void* source) {
    auto* m = static_cast<memory_source*>(source);
    if (item == 0) return 0;
    size_t items = std::min(count, (m->size - m->at) / item);
    std::memcpy(into, m->bytes + m->at, items * item);
    m->at += items * item;
    return items;
}

long tell_memory(void* source) { return long(static_cast<memory_source*>(source)->at); }

sound_decode_result decode_vorbis(const unsigned char* bytes, size_t size, sound_output_format to,
                                  double max_seconds, std::vector<unsigned char>* samples) {
    memory_source source{bytes, size, 0};
    // No seek: read once from the start, so the decoder never looks past the
    // pages it plays (a seekable stream is scanned end to end first).
    ov_callbacks calls{read_memory, nullptr, nullptr, tell_memory};
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, calls) != 0) return sound_decode_result::not_a_sound;
    const vorbis_info* info = ov_info(&file, -1);
    long rate = info ? info->rate : 0;
    int channels = info ? info->channels : 0;
    bounded_output out;
    bool ok = source_fits(rate, channels) &&
              open_output(out, AUDIO_S16LSB, channels, rate, to, max_seconds, samples);
    std::vector<char> piece(ok ? piece_frames(rate) * size_t(channels) * 2 : 0);
    int link = -1;
    while (ok) {
        int section = 0;
        long got = ov_read(&file, piece.data(), int(piece.size()), 0, 2, 1, &section);
        if (got == OV_HOLE) continue;  // a lost page: the decoder goes on after it
        if (got <= 0) break;           // the end, or a damaged stream: what came plays
        if (section != link) {
            // A chained stream that changes its format is none of the game's.
            info = ov_info(&file, -1);
            if (!info || info->rate != rate || info->channels != channels) ok = false;
            link = section;
        }
        ok = ok && put(out, piece.data(), size_t(got));
    }
    ok = ok && finish(out);
    ov_clear(&file);
    return close_output(out, ok);
}

// ---- RIFF WAVE, plain PCM and floats ----------------------------------------

struct wave_layout {
    std::uint16_t format = 0;  // 1 integers, 3 floats
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_bytes = 0;
    std::uint16_t bits = 0;
    const unsigned char* data = nullptr;
    size_t data_bytes = 0;
};

constexpr std::uint16_t WAVE_PCM = 1, WAVE_FLOAT = 3, WAVE_EXTENSIBLE = 0xFFFE;

// One "fmt " chunk, then the first "data" chunk (cut to what the file holds).
// A second format chunk before the data leaves the format in doubt: refused.
bool read_wave_layout(const unsigned char* b, size_t n, wave_layout* w) {
    bool have_format = false;
    for (size_t at = 12; at + 8 <= n;) {
        std::uint32_t length = le32(b + at + 4);
        const unsigned char* body = b + at + 8;
        size_t room = n - at - 8;
        size_t held = std::min<size_t>(length, room);
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            if (have_format || held < 16) return false;
            have_format = true;
            w->format = le16(body);
            w->channels = le16(body + 2);
            w->rate = le32(body + 4);
            w->block_bytes = le16(body + 12);
            w->bits = le16(body + 14);
            if (w->format == WAVE_EXTENSIBLE) {
                if (held < 40) return false;
                w->format = le16(body + 24);  // the sub-format's first two bytes name it
            }
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            if (!have_format) return false;
            w->data = body;
            w->data_bytes = held;
            return true;
        }
        if (length > room) break;
        at += 8 + size_t(length) + (length & 1);  // chunks are padded to even lengths
    }
    return false;
}

sound_decode_result decode_wave(const unsigned char* bytes, size_t size, sound_output_format to,
                                double max_seconds, std::vector<unsigned char>* samples) {
    wave_layout w;
    if (!read_wave_layout(bytes, size, &w) || !source_fits(long(w.rate), w.channels))
        return sound_decode_result::not_a_sound;
    SDL_AudioFormat format = 0;
    if (w.format == WAVE_PCM && w.bits == 8) format = AUDIO_U8;
    if (w.format == WAVE_PCM && w.bits == 16) format = AUDIO_S16LSB;
    if (w.format == WAVE_PCM && w.bits == 24) format = AUDIO_S32LSB;  // widened below
    if (w.format == WAVE_PCM && w.bits == 32) format = AUDIO_S32LSB;
    if (w.format == WAVE_FLOAT && w.bits == 32) format = AUDIO_F32LSB;
    size_t sample_bytes = w.bits / 8;
    if (format == 0 || w.block_bytes != sample_bytes * w.channels) return sound_decode_result::not_a_sound;
    bounded_output out;
    bool ok = open_output(out, format, w.channels, long(w.rate), to, max_seconds, samples);
    size_t frames = w.data_bytes / w.block_bytes;
    size_t step = piece_frames(long(w.rate));
    std::vector<unsigned char> widened;
    for (size_t done = 0; ok && done < frames; done += step) {
        size_t count = std::min(step, frames - done);
        const unsigned char* from = w.data + done * w.block_bytes;
        if (w.bits != 24) {
            ok = put(out, from, count * w.block_bytes);
            continue;
        }
        size_t values = count * w.channels;
        widened.resize(values * 4);
        for (size_t i = 0; i < values; ++i) {
            widened[i * 4] = 0;
            std::memcpy(&widened[i * 4 + 1], from + i * 3, 3);
        }
        ok = put(out, widened.data(), widened.size());
    }
    ok = ok && finish(out);
    return close_output(out, ok);
}

}  // namespace

sound_decode_result sound_decode_bounded(const unsigned char* bytes, size_t size, sound_output_format out,
                                         double max_seconds, std::vector<unsigned char>* samples) {
    samples->clear();
    sound_decode_result result = sound_decode_result::not_a_sound;
    if (bytes && size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
        result = decode_vorbis(bytes, size, out, max_seconds, samples);
    else if (bytes && size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0)
        result = decode_wave(bytes, size, out, max_seconds, samples);
    if (result != sound_decode_result::decoded) samples->clear();
    samples->shrink_to_fit();  // the sound keeps what it plays, not what the stream grew to
    return result;
}
