// The run file's bytes: a run reads back as it was written, and anything
// that is not a whole run of this game's is refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/ghost_file.hpp"

namespace {

using bytes_t = std::vector<unsigned char>;

// A run that exercises every field: moves both ways, a respawn jump, a level
// change, a pause with menu presses, a long frame and the frozen finish.
ghost_run_t sample_run() {
    ghost_run_t run;
    run.start_y = 216;
    run.start_vy = -1.5f;
    int32_t qx = 256, qy = 1792;
    for (int k = 0; k < 400; ++k) {
        ghost_frame_t f{};
        // The clock must start at 0 and never go back. Taking 1 off at multiples of 3 makes the
        // gaps uneven, 17, 34, 50, 68 for frames 1 to 4, so a writer that assumed a fixed step
        // would not read back.
        f.run_ms = k == 0 ? 0 : 17 * k - (k % 3 == 0 ? 1 : 0);
        f.frame_seconds = k == 200 ? 0.05f : 1.0f / 60.0f;
        if (k % 50 == 49) {
            qx = 256;  // respawn
            qy = 1792;
        } else {
            // In sixteenths of a pixel, 21 is 1.3125 pixels a frame; every seventh frame outside a
            // respawn goes left, so differences of both signs occur.
            qx += (k % 7 == 0) ? -21 : 21;
            qy += (k % 11) - 5;
        }
        f.qx = qx;
        // Only the stored frame gets -40000, not qy, so the path leaps there and back in two
        // frames. The value does not fit in a signed 16-bit integer.
        f.qy = k == 300 ? -40000 : qy;
        // Frame 399 gives level 6, which stays below the 8 that the encoder refuses.
        f.level = u8(k / 60);
        f.sprite = u8(k % 40 < 20 ? 5 : 6);
        // The jump test comes first, so a frame that is a multiple of both 13 and 17, such as 0 or
        // 221, gets the jump bits.
        f.input = u8(k % 13 == 0 ? GHOST_IN_JUMP | GHOST_IN_RIGHT
                                 : k % 17 == 0 ? GHOST_IN_BACK | GHOST_IN_DOWN : GHOST_IN_RIGHT);
        run.frames.push_back(f);
    }
    // Frames 380 to 399 all take frame 380's clock, 17 * 380 = 6460 ms. Equal times in a row are
    // allowed; only a step back is refused.
    for (int k = 380; k < 400; ++k) run.frames[size_t(k)].run_ms = run.frames[380].run_ms;
    // Must follow the freeze above: a run whose time differs from its last frame's clock is not
    // encoded.
    run.time_ms = run.frames.back().run_ms;
    run.deaths = 9;
    return run;
}

void put_u32(bytes_t* b, size_t at, uint32_t v) {
    // Low byte first, whatever the machine's byte order. The caller must leave four bytes from at
    // on, since nothing here checks the size.
    for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = (unsigned char)(v >> (8 * i));
}

// CRC-32 (the common reflected polynomial), written out plainly to seal
// a changed file again.
uint32_t crc32_of(const bytes_t& b) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < b.size(); ++i) {
        // Bytes 40 to 43 hold the checksum itself. They are left out of the sum altogether, not
        // counted as zeros, so the result does not depend on what is stored there.
        if (i >= 40 && i < 44) continue;
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Has to be the last change to a buffer; any edit after it makes the checksum stale again.
void reseal(bytes_t* b) { put_u32(b, 40, crc32_of(*b)); }

bool same_frames(const ghost_run_t& a, const ghost_run_t& b) {
    if (a.frames.size() != b.frames.size()) return false;
    for (size_t i = 0; i < a.frames.size(); ++i) {
        const ghost_frame_t &x = a.frames[i], &y = b.frames[i];
        // Frame times are compared by their bits, so even a difference that == would let through,
        // such as 0 against -0, counts as a change.
        if (x.run_ms != y.run_ms || std::memcmp(&x.frame_seconds, &y.frame_seconds, 4) != 0 ||
            x.qx != y.qx || x.qy != y.qy || x.level != y.level || x.sprite != y.sprite ||
            x.input != y.input)
            return false;
    }
    return true;
}

TEST(GhostFile, ARunReadsBackAsItWasWritten) {
    ghost_run_t run = sample_run();
    bytes_t bytes = ghost_encode(run);
    ASSERT_FALSE(bytes.empty());
    ghost_run_t back;
    std::string why;
    ASSERT_TRUE(ghost_decode(bytes.data(), bytes.size(), &back, &why)) << why;
    EXPECT_TRUE(same_frames(run, back));
    EXPECT_EQ(back.time_ms, run.time_ms);
    EXPECT_EQ(back.deaths, 9u);
    EXPECT_EQ(back.start_y, 216.0f);
    EXPECT_EQ(back.start_vy, -1.5f);
}

TEST(GhostFile, QuantizesToSixteenthsAndHoldsTheRange) {
    EXPECT_EQ(ghost_quantize(16.0f), 256);
    // 16.03 * 16 is 256.48 and goes down to 256, while 16.04 * 16 is 256.64 and goes up to 257.
    EXPECT_EQ(ghost_quantize(16.03f), 256);
    EXPECT_EQ(ghost_quantize(16.04f), 257);
    // -1.6 becomes -2: rounding is to the nearest step, where a plain cast to int would give -1.
    EXPECT_EQ(ghost_quantize(-0.1f), -2);
    EXPECT_EQ(ghost_quantize(1e30f), 1 << 24);
    EXPECT_EQ(ghost_quantize(-1e30f), -(1 << 24));
    // A NaN has no nearest step; it must come out as the lower limit.
    EXPECT_EQ(ghost_quantize(std::numeric_limits<float>::quiet_NaN()), -(1 << 24));
}

TEST(GhostFile, RunsThatBreakTheRulesAreNotWritten) {
    struct bad_run {
        const char* what;
        void (*spoil)(ghost_run_t*);
    };
    // Each case aims at one rule. A first clock of 3 is still below frame 1's 17, and the frames
    // added for the count are copies of the last one, so clock order and finish time stay valid.
    const bad_run cases[] = {
        {"no frames", [](ghost_run_t* r) { r->frames.clear(); }},
        {"a first frame not at run time 0", [](ghost_run_t* r) { r->frames[0].run_ms = 3; }},
        {"a clock that goes back", [](ghost_run_t* r) { r->frames[10].run_ms = 1; }},
        {"a time other than the last frame's", [](ghost_run_t* r) { r->time_ms += 1; }},
        {"a level past the completion room", [](ghost_run_t* r) { r->frames[5].level = 8; }},
        {"a sprite the player does not have", [](ghost_run_t* r) { r->frames[5].sprite = 4; }},
        {"a frame time that is not a number",
         [](ghost_run_t* r) { r->frames[5].frame_seconds = std::nanf(""); }},
        {"too many frames", [](ghost_run_t* r) { r->frames.resize(GHOST_MAX_FRAMES + 1, r->frames.back()); }},
    };
    for (const bad_run& c : cases) {
        // A fresh run for each case, so that one spoiled field does not carry over into the next.
        ghost_run_t run = sample_run();
        c.spoil(&run);
        EXPECT_TRUE(ghost_encode(run).empty()) << c.what;
    }
}

TEST(GhostFile, HostileBytesAreRefusedWithAReason) {
    const bytes_t good = ghost_encode(sample_run());
    struct hostile {
        const char* what;
        bytes_t (*make)(const bytes_t&);
        const char* reason;  // a part of the reason given
    };
    const hostile cases[] = {
        {"empty", [](const bytes_t&) { return bytes_t{}; }, "not a run file"},
        {"the record's text", [](const bytes_t&) { return bytes_t{'8', '3', '4', '5', '6', ',', '1'}; },
         "not a run file"},
        {"only the header", [](const bytes_t& g) { return bytes_t(g.begin(), g.begin() + 44); }, "cut short"},
        {"half the header", [](const bytes_t& g) { return bytes_t(g.begin(), g.begin() + 20); }, "cut short"},
        {"one byte short", [](const bytes_t& g) { return bytes_t(g.begin(), g.end() - 1); }, "cut short"},
        {"a byte too many",
         [](const bytes_t& g) {
             bytes_t b = g;
             // Not resealed, yet the reason expected is the length, not the checksum.
             b.push_back(0);
             return b;
         },
         "longer"},
        {"a changed body byte",
         [](const bytes_t& g) {
             bytes_t b = g;
             // Byte 60 lies past the 44-byte header. Without a reseal the stored checksum no
             // longer matches.
             b[60] ^= 0x04;
             return b;
         },
         "checksum"},
        {"a changed header byte",
         [](const bytes_t& g) {
             bytes_t b = g;
             // The same inside the header, which shows that the checksum covers more than the
             // body.
             b[16] ^= 0x01;
             return b;
         },
         "checksum"},
        {"a header from the future",
         [](const bytes_t& g) {
             bytes_t b = g;
             b[8] = 2;
             // With the checksum made right again, the refusal has to come from the version;
             // otherwise this would only repeat the checksum cases.
             reseal(&b);
             return b;
         },
         "newer game, version 2"},
        {"version 0",
         [](const bytes_t& g) {
             bytes_t b = g;
             b[8] = 0;
             reseal(&b);
             return b;
         },
         "version 0"},
        {"unknown flags",
         [](const bytes_t& g) {
             bytes_t b = g;
             b[10] = 1;
             reseal(&b);
             return b;
         },
         "flags"},
        {"no frames",
         [](const bytes_t& g) {
             bytes_t b = g;
             put_u32(&b, 12, 0);
             reseal(&b);
             return b;
         },
         "frame count"},
        {"a frame count the body cannot hold",
         [](const bytes_t& g) {
             bytes_t b = g;
             // The largest count allowed passes the count check, so it is the body, with its 400
             // frames, that proves too short.
             put_u32(&b, 12, GHOST_MAX_FRAMES);
             reseal(&b);
             return b;
         },
         "cut short"},
        {"one frame more than the body holds",
         [](const bytes_t& g) {
             bytes_t b = g;
             put_u32(&b, 12, 401);
             reseal(&b);
             return b;
         },
         ""},
        {"a finish time other than the last frame's",
         [](const bytes_t& g) {
             bytes_t b = g;
             // Flips the lowest bit of the finish time, 6460 to 6461, so it is off by a single
             // millisecond.
             b[20] ^= 0x01;
             reseal(&b);
             return b;
         },
         "out of range"},
        {"larger than any run file",
         [](const bytes_t& g) {
             bytes_t b = g;
             b.resize(GHOST_MAX_FILE_BYTES + 1);
             return b;
         },
         "larger"},
    };
    for (const hostile& c : cases) {
        bytes_t b = c.make(good);
        ghost_run_t out;
        // A marker unlike the sample's 9 deaths: if decoding wrote to the output before refusing,
        // the 77 would be gone.
        out.deaths = 77;
        std::string why;
        EXPECT_FALSE(ghost_decode(b.data(), b.size(), &out, &why)) << c.what;
        // Only a part of the message is matched, so its wording may change around that part.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(out.deaths, 77u) << c.what << ": nothing is taken from a refused file";
    }
}

TEST(GhostFile, EveryCutOfAFileIsRefused) {
    const bytes_t good = ghost_encode(sample_run());
    // Stops before the full size, the one length that must be accepted. Starting at 0 takes in
    // cuts within the header as well as within the frames.
    for (size_t n = 0; n < good.size(); ++n) {
        ghost_run_t out;
        std::string why;
        EXPECT_FALSE(ghost_decode(good.data(), n, &out, &why)) << "cut at " << n;
    }
}

}  // namespace
