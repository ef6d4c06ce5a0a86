#pragma once

#include <cstdint>

namespace iocore {

// The random draws of one match, each in [0, RAND_MAX] like the C library's rand(): the rules'
// arithmetic on the draws (remainders, scaling by 2^-31) is tuned to that range.
class IRandom {
public:
    virtual ~IRandom() = default;
    virtual int next() = 0;
};

// Forwards every draw to the C library's generator, so that a match draws exactly what it
// always did from srand()'s seed and in the order the rules draw.
class CRandom : public IRandom {
public:
    int next() override;
    // The one instance the offline client and tests share; it holds no state of its own.
    static CRandom& shared();
};

// A generator of its own with the C library's additive-feedback algorithm: seeded alike it
// yields what srand()/rand() would, but nothing else in the process disturbs its sequence.
class RandomStream : public IRandom {
public:
    explicit RandomStream(unsigned seed);
    int next() override;

private:
    static constexpr int DEGREE = 31;
    static constexpr int SEPARATION = 3;
    int32_t _state[DEGREE];
    int _front = SEPARATION;
    int _rear = 0;
};

} // namespace iocore
