// The run file's bytes (see ghost_file.hpp). Little-endian throughout:
//   0  "GLIMGHST"      8  u16 version      10 u16 flags, 0
//   12 u32 frames      16 u32 deaths       20 i64 run time, ms
//   28 f32 start y     32 f32 start vy     36 u32 body bytes
//   40 u32 CRC-32 of bytes 0..39 and the body, then the body:
// each frame's run-time step (varint), each frame's position step as two
// zigzag varints, then runs (varint count + value) of level and sprite, of
// inputs, and of frame times. Runs make a replayed run, whose frame times
// are all alike, cost a few bytes a frame.
#include "game/ghost_file.hpp"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Turns a finished run into one string of bytes and back, with both directions held to the same
// rules by run_ok. ghost_encode refuses a bad run first, appends header, frame steps and the three
// run sections through writer_t, then fills in the body length and checksum, which depend on the
// finished body. ghost_decode reads the sections in that same order through reader_t, so a change
// to one side's order or widths must be made to the other. It builds a local run and hands it to
// the caller only after the last check.
constexpr char MAGIC[8] = {'G', 'L', 'I', 'M', 'G', 'H', 'S', 'T'};
constexpr size_t HEADER_BYTES = 44;
// The checksum's own four bytes, 40 to 43, lie between this and HEADER_BYTES, so it never covers
// itself.
constexpr size_t CHECKED_HEADER_BYTES = 40;
// Two positions within the limit differ by at most 2^25, so the int32_t subtractions in
// ghost_encode cannot overflow.
constexpr int32_t POSITION_LIMIT = 1 << 24;
constexpr u8 LAST_LEVEL = 7;

// The player's six sprites, as sheet cells (sprite id - 256).
bool is_player_sprite(u8 cell) {
    return cell == 2 || cell == 3 || cell == 5 || cell == 6 || cell == 7 || cell == 8;
}

// Each entry is one byte value pushed through eight low-bit-first division steps. For i = 128,
// seven shifts leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

// Works on the running value without the opening and closing inversions, so calls can be chained
// over separate ranges; file_crc adds both inversions.
uint32_t crc_update(uint32_t crc, const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) crc = CRC_TABLE[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// n must be at least HEADER_BYTES, or the subtraction wraps; ghost_decode checks the length before
// calling.
uint32_t file_crc(const unsigned char* bytes, size_t n) {
    uint32_t crc = crc_update(0xFFFFFFFFu, bytes, CHECKED_HEADER_BYTES);
    crc = crc_update(crc, bytes + HEADER_BYTES, n - HEADER_BYTES);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bits_float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Puts the sign in the lowest bit so small steps either way stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3, and steps from -64 to 63 fit one varint byte.
uint32_t zigzag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
int32_t unzigzag(uint32_t u) { return int32_t(u >> 1) ^ -int32_t(u & 1u); }

// ---- Writing ---------------------------------------------------------------

struct writer_t {
    std::vector<unsigned char> bytes;
    void put_le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back((unsigned char)(v >> (8 * i)));
    }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 is written as
    // 0xAC 0x02. A 32-bit value takes at most five bytes.
    void put_varint(uint32_t v) {
        while (v >= 0x80) {
            bytes.push_back((unsigned char)(v | 0x80));
            v >>= 7;
        }
        bytes.push_back((unsigned char)v);
    }
};

// Writes runs of equal values of `value(frame)`, each as its count and then
// what put writes for the value.
template <typename Value, typename Put>
void put_runs(writer_t* w, const std::vector<ghost_frame_t>& frames, Value value, Put put) {
    for (size_t i = 0; i < frames.size();) {
        // Starting one past i makes every count at least 1, which get_runs insists on. Values A A
        // B come out as 2 A, 1 B.
        size_t j = i + 1;
        while (j < frames.size() && value(frames[j]) == value(frames[i])) ++j;
        w->put_varint(uint32_t(j - i));
        put(w, frames[i]);
        i = j;
    }
}

// The input byte is not checked, since each of its eight bits has a meaning in ghost_input_t.
bool frame_ok(const ghost_frame_t& f) {
    return f.level <= LAST_LEVEL && is_player_sprite(f.sprite) && std::isfinite(f.frame_seconds) &&
           f.frame_seconds >= 0 && f.qx >= -POSITION_LIMIT && f.qx <= POSITION_LIMIT &&
           f.qy >= -POSITION_LIMIT && f.qy <= POSITION_LIMIT;
}

bool run_ok(const ghost_run_t& run) {
    const auto& frames = run.frames;
    if (frames.empty() || frames.size() > GHOST_MAX_FRAMES || frames[0].run_ms != 0) return false;
    if (!std::isfinite(run.start_y) || !std::isfinite(run.start_vy)) return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frame_ok(frames[i])) return false;
        // A falling run time would turn into a huge unsigned step when ghost_encode writes the
        // difference.
        if (i > 0 && frames[i].run_ms < frames[i - 1].run_ms) return false;
    }
    return run.time_ms == frames.back().run_ms;
}

// ---- Reading ---------------------------------------------------------------

struct reader_t {
    const unsigned char* p;
    size_t n;
    size_t pos = 0;
    // Nothing clears this once set, so a caller may make several reads and test it once; values
    // read after a failure must not be used.
    bool failed = false;
    // Checks no bounds and leaves pos alone: the caller must know that at + count lies within n.
    uint64_t get_le(size_t at, int count) const {
        uint64_t v = 0;
        for (int i = 0; i < count; ++i) v |= uint64_t(p[at + size_t(i)]) << (8 * i);
        return v;
    }
    uint32_t get_varint() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (pos >= n) break;
            unsigned char b = p[pos++];
            // The fifth byte may carry only the top four bits of 32.
            if (shift == 28 && b > 0x0F) break;
            v |= uint32_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        failed = true;
        return 0;
    }
    unsigned char get_byte() {
        if (pos >= n) {
            failed = true;
            return 0;
        }
        return p[pos++];
    }
    uint32_t get_u32() {
        // pos never passes n, so this subtraction cannot wrap, as pos + 4 might.
        if (n - pos < 4) {
            failed = true;
            pos = n;
            return 0;
        }
        uint32_t v = uint32_t(get_le(pos, 4));
        pos += 4;
        return v;
    }
};

// Reads runs until they cover every frame; each run's value is read by get
// and stored into its frames by set. False for a run of 0 frames, runs past
// the last frame, or the body's end.
template <typename Get, typename Set>
bool get_runs(reader_t* r, std::vector<ghost_frame_t>* frames, Get get, Set set) {
    size_t i = 0;
    while (i < frames->size()) {
        uint32_t count = r->get_varint();
        auto value = get(r);
        // Tested before anything is stored, so set never writes past the last frame; i is below
        // the size here, so the subtraction cannot wrap.
        if (r->failed || count == 0 || count > frames->size() - i) return false;
        for (uint32_t k = 0; k < count; ++k) set(&(*frames)[i++], value);
    }
    return true;
}

}  // namespace

int32_t ghost_quantize(float logical_px) {
    double v = std::round(double(logical_px) * GHOST_POSITION_STEPS);
    // Written as a negation so that NaN, which fails every comparison, also lands here and becomes
    // -POSITION_LIMIT. Both clamps must come before the cast, which is undefined for a value
    // int32_t cannot hold.
    if (!(v >= -POSITION_LIMIT)) return v > 0 ? POSITION_LIMIT : -POSITION_LIMIT;
    if (v > POSITION_LIMIT) return POSITION_LIMIT;
    return int32_t(v);
}

std::vector<unsigned char> ghost_encode(const ghost_run_t& run) {
    if (!run_ok(run)) return {};
    writer_t w;
    w.bytes.insert(w.bytes.end(), MAGIC, MAGIC + sizeof MAGIC);
    w.put_le(GHOST_FILE_VERSION, 2);
    w.put_le(0, 2);
    w.put_le(run.frames.size(), 4);
    w.put_le(run.deaths, 4);
    w.put_le(uint64_t(run.time_ms), 8);
    w.put_le(float_bits(run.start_y), 4);
    w.put_le(float_bits(run.start_vy), 4);
    w.put_le(0, 4);  // body bytes, filled in below
    w.put_le(0, 4);  // checksum, likewise
    // Steps start from zero, so the first frame's step is its full value: qx of 1600 then 1603 is
    // stored as 1600 and 3.
    int32_t ms = 0, qx = 0, qy = 0;
    for (const ghost_frame_t& f : run.frames) {
        w.put_varint(uint32_t(f.run_ms - ms));
        w.put_varint(zigzag(f.qx - qx));
        w.put_varint(zigzag(f.qy - qy));
        ms = f.run_ms;
        qx = f.qx;
        qy = f.qy;
    }
    put_runs(&w, run.frames, [](const ghost_frame_t& f) { return f.level * 256 + f.sprite; },
             [](writer_t* out, const ghost_frame_t& f) {
                 out->bytes.push_back(f.level);
                 out->bytes.push_back(f.sprite);
             });
    put_runs(&w, run.frames, [](const ghost_frame_t& f) { return f.input; },
             [](writer_t* out, const ghost_frame_t& f) { out->bytes.push_back(f.input); });
    // Compared as bits, so a run joins only frame times that read back exactly alike.
    put_runs(&w, run.frames, [](const ghost_frame_t& f) { return float_bits(f.frame_seconds); },
             [](writer_t* out, const ghost_frame_t& f) { out->put_le(float_bits(f.frame_seconds), 4); });
    if (w.bytes.size() > GHOST_MAX_FILE_BYTES) return {};
    uint32_t body = uint32_t(w.bytes.size() - HEADER_BYTES);
    // The length goes in before the checksum is taken, because bytes 36 to 39 are among those it
    // covers.
    for (int i = 0; i < 4; ++i) w.bytes[36 + size_t(i)] = (unsigned char)(body >> (8 * i));
    uint32_t crc = file_crc(w.bytes.data(), w.bytes.size());
    for (int i = 0; i < 4; ++i) w.bytes[40 + size_t(i)] = (unsigned char)(crc >> (8 * i));
    return w.bytes;
}

bool ghost_decode(const unsigned char* bytes, size_t n, ghost_run_t* out, std::string* why) {
    auto fail = [why](const char* reason) {
        *why = reason;
        return false;
    };
    if (n < sizeof MAGIC + 2 || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0)
        return fail("not a run file");
    reader_t r{bytes, n};
    // Judged before the length and checksum, so a newer file with another layout is reported as
    // newer, not as damaged.
    uint32_t version = uint32_t(r.get_le(8, 2));
    if (version > GHOST_FILE_VERSION) {
        *why = "made by a newer game, version " + std::to_string(version);
        return false;
    }
    if (version == 0) return fail("an unknown version 0");
    if (n > GHOST_MAX_FILE_BYTES) return fail("larger than a run file can be");
    if (n < HEADER_BYTES) return fail("cut short");
    uint64_t body = r.get_le(36, 4);
    if (body != n - HEADER_BYTES) return fail(body > n - HEADER_BYTES ? "cut short" : "longer than it says");
    if (uint32_t(r.get_le(40, 4)) != file_crc(bytes, n)) return fail("its checksum does not match");
    if (r.get_le(10, 2) != 0) return fail("flags this game does not know");
    uint32_t count = uint32_t(r.get_le(12, 4));
    if (count == 0 || count > GHOST_MAX_FRAMES) return fail("a frame count out of range");

    // Filled locally, so a failure further down leaves the caller's run untouched.
    ghost_run_t run;
    run.deaths = uint(r.get_le(16, 4));
    run.time_ms = int64_t(r.get_le(20, 8));
    run.start_y = bits_float(uint32_t(r.get_le(28, 4)));
    run.start_vy = bits_float(uint32_t(r.get_le(32, 4)));
    // The body holds at least three bytes a frame: refuse a count it cannot
    // hold before making room for it.
    if (body < uint64_t(count) * 3) return fail("cut short");
    run.frames.resize(count);
    r.pos = HEADER_BYTES;
    // Sums are 64-bit: a step can be as large as 32 bits allow, and the range check after each
    // frame keeps the totals from growing beyond it.
    int64_t ms = 0, qx = 0, qy = 0;
    for (ghost_frame_t& f : run.frames) {
        ms += r.get_varint();
        qx += unzigzag(r.get_varint());
        qy += unzigzag(r.get_varint());
        if (r.failed || ms > INT32_MAX || qx < -POSITION_LIMIT || qx > POSITION_LIMIT ||
            qy < -POSITION_LIMIT || qy > POSITION_LIMIT)
            return fail("a frame out of range");
        f.run_ms = int32_t(ms);
        f.qx = int32_t(qx);
        f.qy = int32_t(qy);
    }
    bool ok = get_runs(
        &r, &run.frames,
        [](reader_t* in) {
            u8 level = in->get_byte();
            return std::array<u8, 2>{level, in->get_byte()};
        },
        [](ghost_frame_t* f, std::array<u8, 2> v) {
            f->level = v[0];
            f->sprite = v[1];
        });
    ok = ok && get_runs(&r, &run.frames, [](reader_t* in) { return in->get_byte(); },
                        [](ghost_frame_t* f, u8 v) { f->input = v; });
    ok = ok && get_runs(&r, &run.frames, [](reader_t* in) { return bits_float(in->get_u32()); },
                        [](ghost_frame_t* f, float v) { f->frame_seconds = v; });
    if (!ok) return fail("its frames do not add up");
    if (r.pos != n) return fail("longer than its frames");
    // Catches what the section reads let through: unknown levels or sprites, negative or
    // non-finite frame times, a first frame not at 0, and a run time that differs from the last
    // frame's.
    if (!run_ok(run)) return fail("a frame out of range");
    *out = std::move(run);
    return true;
}
