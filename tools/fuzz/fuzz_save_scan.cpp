// Fuzzer: the game's scan of save.dat against glibc's own scanf, on the same
// bytes. The game reads the file through a fixed buffer of its own; it must
// give the very result and fields that glibc's sscanf gives on the text (up
// to its first NUL, where sscanf's input ends) and that fscanf gives on all
// of the bytes.
//
// Input: byte 0 chooses a run of filler put before the rest, so that numbers
// and commas fall across the scanner's 4096-byte reads: bit 7 set adds
// 4096 - (bits 0..5) filler bytes, blanks or, with bit 6, zeros.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "game/save.hpp"

namespace {

constexpr save_fields_t SENTINEL = {-77, 123456789012L, -5, 31};

struct scan_t {
    int result;
    save_fields_t fields;
    bool operator==(const scan_t& o) const {
        return result == o.result && fields.time == o.fields.time &&
               fields.best == o.fields.best && fields.deaths == o.fields.deaths &&
               fields.least == o.fields.least;
    }
};

int memory_file = -1;

// The game's scan, reading bytes from a file.
scan_t game_scan(const std::string& bytes) {
    FUZZ_CHECK(ftruncate(memory_file, 0) == 0);
    FUZZ_CHECK(pwrite(memory_file, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()));
    FUZZ_CHECK(lseek(memory_file, 0, SEEK_SET) == 0);
    scan_t s{0, SENTINEL};
    int read_error = -1;
    s.result = scan_save_fields(memory_file, &s.fields, &read_error);
    FUZZ_CHECK(read_error == 0);
    return s;
}

scan_t glibc_sscanf(const std::string& text) {
    scan_t s{0, SENTINEL};
    s.result = std::sscanf(text.c_str(), "%ld,%ld,%d,%d", &s.fields.time, &s.fields.best,
                           &s.fields.deaths, &s.fields.least);
    return s;
}

scan_t glibc_fscanf(std::string bytes) {
    scan_t s{0, SENTINEL};
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "r");
    FUZZ_CHECK(f != nullptr);
    s.result = std::fscanf(f, "%ld,%ld,%d,%d", &s.fields.time, &s.fields.best, &s.fields.deaths,
                           &s.fields.least);
    std::fclose(f);
    return s;
}

void check_same(const scan_t& game, const scan_t& glibc, const char* which) {
    if (game == glibc) return;
    std::fprintf(stderr,
                 "%s: glibc %d (%ld, %ld, %d, %d), the game %d (%ld, %ld, %d, %d)\n", which,
                 glibc.result, glibc.fields.time, glibc.fields.best, glibc.fields.deaths,
                 glibc.fields.least, game.result, game.fields.time, game.fields.best,
                 game.fields.deaths, game.fields.least);
    fuzz_fail("the scan differs from glibc's");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_file = memfd_create("save.dat", MFD_CLOEXEC);
    FUZZ_CHECK(memory_file >= 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes;
    if (size > 0 && (data[0] & 0x80))
        bytes.assign(4096 - (data[0] & 0x3f), data[0] & 0x40 ? '0' : ' ');
    if (size > 0) bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string text = bytes.substr(0, std::strlen(bytes.c_str()));
    check_same(game_scan(text), glibc_sscanf(text), "sscanf");
    check_same(game_scan(bytes), glibc_fscanf(bytes), "fscanf");
    return 0;
}
