#pragma once

#include <cstdint>

// Small integer value types shared by the simulation core, the rules and the wire codec.

// An integer pair; the food field uses it for a chunk's column (0-based) and row (1-based).
struct int2 {
    int32_t x = 0;
    int32_t y = 0;

    constexpr bool operator==(const int2&) const = default;
};

// A whole-unit position packed into 32 bits (pellet positions).
struct short2 {
    int16_t x = 0;
    int16_t y = 0;

    constexpr bool operator==(const short2&) const = default;
};

// An integer circle used for visibility and grid queries.
struct CRBounds {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t radius = 0;

    constexpr bool operator==(const CRBounds&) const = default;
};
