#pragma once

#include <cstdint>

namespace iocore {

// One record of the collision grid: a pellet id and where the pellet lies.
struct Leaf {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;

    constexpr bool operator==(const Leaf&) const = default;
};

} // namespace iocore
