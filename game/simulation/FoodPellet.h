#pragma once

#include "game/simulation/Types.h"

#include <cstdint>

// A pellet lying in the arena.
struct UneatenFood {
    short2 position;  // centre, whole arena units
    int32_t mass = 0; // what the eater gains: the pellet's value times the base food mass

    constexpr bool operator==(const UneatenFood&) const = default;
};

// A pellet flying into the creature that ate it.
struct EatenFood {
    short2 position;     // current centre, whole units
    short2 target;       // where the eater was when it ate the pellet
    float radius = 0.0f; // current drawn radius
    int32_t colour = 0;  // index into NewFood::COLORS
};
