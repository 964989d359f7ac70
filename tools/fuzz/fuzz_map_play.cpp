// Fuzzer: any bytes as the level map, loaded the way the game loads it, then
// up to two thousand frames of input from the same bytes through the real
// frame loop, screens and physics, over the null seam.
//
// Input layout: byte 0 = number of input bytes N; byte 1 = the run's set-up
// (bits 0-2 level to start in, mod 7; bit 3 start on the menu instead of the
// game; bits 4-6 frames each input byte is held, minus one; bit 7 long
// frames of 2.5/60 s); then N bytes of input (fuzz_input.hpp's bits, one per
// stretch of frames); everything after them is assets/map.map.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "file/save_path.hpp"
#include "fuzz_input.hpp"
#include "fuzz_support.hpp"
#include "game/loop.hpp"
#include "game/map.hpp"
#include "game/state.hpp"

namespace {

std::vector<u8> map_at_load;

// What a run may do to the map: take coins (and put them back as the first
// picture), and reveal hidden traps. Nothing else in it ever changes.
bool cell_change_allowed(u8 before, u8 after) {
    if (before == after) return true;
    bool coin = before == TILE_COIN || before == TILE_COIN_ALT;
    if (coin) return after == TILE_COIN_TAKEN || after == TILE_COIN;
    bool hidden = before >= TILE_TRAP_HIDDEN_FIRST && before <= TILE_TRAP_HIDDEN_LAST;
    return hidden && after == before + (TILE_TRAP_FIRST - TILE_TRAP_HIDDEN_FIRST);
}

void check_between_frames() {
    FUZZ_CHECK(screen <= SCREEN_STATS);
    FUZZ_CHECK(level_no <= 7);
    FUZZ_CHECK(finished_game == (level_no == 7 ? 1 : 0) || screen != SCREEN_GAME);
    FUZZ_CHECK(pause_option >= 0 && pause_option <= 2);
    FUZZ_CHECK(menu_item <= 2);
    FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    FUZZ_CHECK(std::isfinite(p.vx) && std::isfinite(p.vy));
    FUZZ_CHECK(p.coins >= 0 && uint(p.coins) == coin_locs.cnt);
    FUZZ_CHECK(shake >= 0);
    FUZZ_CHECK(map_size == map_at_load.size());
    if (const char* breach = null_contract_breach()) fuzz_fail(breach);
}

void check_map_changes() {
    for (std::size_t i = 0; i < map_size; ++i)
        FUZZ_CHECK(cell_change_allowed(map_at_load[i], map[i]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_workdir(*argc, *argv);
    // "Map size" every run would drown the fuzzer's own report.
    if (!std::freopen("/dev/null", "w", stdout)) fuzz_fail("stdout");
    init();
    null_after_frame = check_between_frames;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t inputs = size > 0 ? data[0] : 0;
    std::uint8_t setup = size > 1 ? data[1] : 0;
    std::size_t head = size < 2 ? size : 2;
    if (inputs > size - head) inputs = size - head;
    const std::uint8_t* map_bytes = data + head + inputs;
    std::size_t map_length = size - head - inputs;

    fuzz_write_file("assets/map.map", map_bytes, map_length);
    std::remove(SAVE_PATH);  // a finished run saves; the next input starts clean

    std::size_t hold = 1 + ((setup >> 4) & 7);
    std::vector<std::uint8_t> held;
    for (std::size_t i = 0; i < inputs; ++i)
        for (std::size_t k = 0; k < hold; ++k) held.push_back(data[head + i]);

    reset_game_state();
    running = 1;
    std::srand(1);
    null_begin(fuzz_frames(held, (setup & 0x80) ? 2.5f / 60.0f : 1.0f / 60.0f));
    if (!(setup & 0x08)) {
        screen = SCREEN_GAME;
        level_no = (setup & 7) % 7;
    }
    map = load_map();
    map_at_load.assign(map, map + map_size);
    render_loop();
    check_map_changes();
    FUZZ_CHECK(null_frames_ended() >= 1 && null_frames_ended() <= held.size() + 1);

    std::free(map);
    map = nullptr;
    map_size = 0;
    reset_game_state();
    return 0;
}
