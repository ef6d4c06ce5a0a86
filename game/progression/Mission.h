#pragma once

#include "game/progression/Skin.h"

#include <cstdint>
#include <string>

// A skin together with the task that unlocks it. Held by value in the catalogue.
struct Mission {
    int32_t requirements = 0; // Requirements bits
    Skin skin;
    std::string description;  // as shown to the player
    int32_t goal = 0;         // progress needed
    int32_t requiredSkin = 0; // the skin that must be worn when WITH_SKIN is set
};
