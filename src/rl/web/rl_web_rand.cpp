// The C library's rand() and srand() as the desktop build's C library
// computes them (an additive feedback generator over 34 words seeded by a
// multiplicative one), in place of the browser C library's own, so that one
// seed shakes the screen the same way on both.
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int DEGREE = 31;
constexpr int SEPARATION = 3;
// Outputs thrown away after seeding, so the first ones do not echo the seed.
constexpr int WARM_UP = 310;

std::int32_t state[DEGREE];
int front = SEPARATION;
int rear = 0;
bool seeded = false;

void seed_state(unsigned seed) {
    std::int32_t word = seed == 0 ? 1 : std::int32_t(seed);
    state[0] = word;
    for (int i = 1; i < DEGREE; ++i) {
        // 16807 * word mod (2^31 - 1), without overflow.
        std::int32_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        state[i] = word;
    }
    front = SEPARATION;
    rear = 0;
    seeded = true;
    for (int i = 0; i < WARM_UP; ++i) std::rand();
}

}  // namespace

extern "C" void srand(unsigned seed) { seed_state(seed); }

extern "C" int rand() {
    if (!seeded) seed_state(1);
    std::uint32_t sum = std::uint32_t(state[front]) + std::uint32_t(state[rear]);
    state[front] = std::int32_t(sum);
    front = (front + 1) % DEGREE;
    rear = (rear + 1) % DEGREE;
    return int(sum >> 1);
}
