// Fuzzer: any bytes as save.dat. Loading takes the fields the text holds and
// keeps the others; a save written after it reads back as the very record in
// memory, and leaves no scratch file behind.
#include <cstdio>
#include <filesystem>
#include <string>

#include "file/save_path.hpp"
#include "fuzz_support.hpp"
#include "game/save.hpp"
#include "game/state.hpp"

namespace {

struct record_t {
    std::int64_t diff;
    std::int64_t best_time;
    uint deaths;
    int least_deaths;
    bool operator==(const record_t&) const = default;
};

record_t record_in_memory() { return record_t{diff, best_time, p.deaths, least_deaths}; }

void set_record(const record_t& r) {
    diff = r.diff;
    best_time = r.best_time;
    p.deaths = r.deaths;
    least_deaths = r.least_deaths;
}

constexpr record_t SENTINEL = {-77, 123456789012LL, 4000000000u, -5};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_workdir(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_write_file(SAVE_PATH, data, size);

    // The same text scanned from memory: the fields it converts, in order.
    std::string text(reinterpret_cast<const char*>(data), size);
    long time = SENTINEL.diff, best = SENTINEL.best_time;
    int deaths = int(SENTINEL.deaths), least = SENTINEL.least_deaths;
    int converted = std::sscanf(text.c_str(), "%ld,%ld,%d,%d", &time, &best, &deaths, &least);
    record_t expected = SENTINEL;
    if (converted >= 1) expected.diff = time;
    if (converted >= 2) expected.best_time = best;
    if (converted >= 3) expected.deaths = uint(deaths);
    if (converted >= 4) expected.least_deaths = least;

    set_record(SENTINEL);
    FUZZ_CHECK(load_save());
    // A NUL ends the text for sscanf but is only a mismatch for the file scan,
    // which stops there too: both convert the same fields.
    FUZZ_CHECK(record_in_memory() == expected);

    save_run();
    record_t saved = record_in_memory();
    FUZZ_CHECK(saved.diff == expected.diff && saved.deaths == expected.deaths);
    set_record(SENTINEL);
    FUZZ_CHECK(load_save());
    FUZZ_CHECK(record_in_memory() == saved);
    // Nothing but the record is left in the working directory.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        FUZZ_CHECK(entry.path().filename() == SAVE_PATH || entry.path().filename() == "assets");
    return 0;
}
