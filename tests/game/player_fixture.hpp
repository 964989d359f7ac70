// The player tests' fixture: a fresh game state on the floors of a small
// fixture map, the sheets and sounds loaded so that sprite draws and sound
// slots are recorded, and a direct movement step with chosen keys held.
#ifndef GLIMMERPATH_TESTS_GAME_PLAYER_FIXTURE_HPP
#define GLIMMERPATH_TESTS_GAME_PLAYER_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture.hpp"
#include "game/coins.hpp"
#include "game/loop.hpp"
#include "game/map.hpp"
#include "game/player.hpp"
#include "game/state.hpp"
#include "platform/audio.hpp"
#include "platform/tex.hpp"
#include "record.hpp"
#include "testdir.hpp"

constexpr float EPS = 1e-3f;

struct PlayerTest : ::testing::Test {
    scoped_workdir dir;
    std::vector<u8> cells = fixture_floors();
    bool started = false;

    void SetUp() override {
        reset_game_state();
        fixture_assets();
        fixture_install(cells);
        start(rec_idle(1));
    }
    void TearDown() override {
        stop();
        fixture_uninstall();
        reset_game_state();
    }
    // A fresh seam with this script, then the sheets and sounds, so that
    // sprite draws and sound slots (slot = SFX id) are recorded.
    void start(std::vector<rec_input_t> script) {
        stop();
        rec_begin(std::move(script));
        audio_init();
        tex_load();
        started = true;
    }
    void stop() {
        if (!started) return;
        tex_free();
        audio_free();
        started = false;
    }
    // One direct movement step with these keys held; the step before's keys
    // are the previous frame's, so a key held on is not pressed again.
    void step(std::vector<int> keys = {}, float dt = 1.0f) {
        rec.script[rec.frame].keys = std::move(keys);
        null_next_frame(rec_told(rec.frame));
        update_player(dt, map);
    }
    void put(uint level, uint col, uint row, u8 id) { fixture_put(cells, level, col, row, id); }
    // Standing still on the floor at the start cell.
    static void at_rest(float x = 16, float y = 112) { p = player_t{x, y, 0, 0, 0, 0, 1, 0, 0}; }
    static std::vector<int> sounds(int64_t frame = -1) {
        std::vector<int> out;
        for (const auto& e : rec_find(REC_SOUND, frame)) out.push_back(e.sound);
        return out;
    }
};

#endif
