#include "game/simulation/Random.h"

#include <cstdlib>

namespace iocore {

int CRandom::next() {
    return std::rand();
}

CRandom& CRandom::shared() {
    static CRandom instance;
    return instance;
}

RandomStream::RandomStream(unsigned seed) {
    // The table is filled from the seed with the minimal standard generator (seed 0 counts
    // as 1), then the first 310 outputs are thrown away so that similar seeds part company.
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    _state[0] = word;
    for (int i = 1; i < DEGREE; ++i) {
        // 16807 * word % (2^31 - 1) without overflowing 31 bits.
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) word += 2147483647;
        _state[i] = word;
    }
    _front = SEPARATION;
    _rear = 0;
    for (int i = 0; i < 10 * DEGREE; ++i) next();
}

int RandomStream::next() {
    // Unsigned: the sum wraps on purpose.
    const uint32_t sum =
        static_cast<uint32_t>(_state[_front]) + static_cast<uint32_t>(_state[_rear]);
    _state[_front] = static_cast<int32_t>(sum);
    const int result = static_cast<int>(sum >> 1);
    if (++_front >= DEGREE) _front = 0;
    if (++_rear >= DEGREE) _rear = 0;
    return result;
}

} // namespace iocore
