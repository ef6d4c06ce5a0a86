#pragma once

#include "engine/base/Math.h"

#include <cstdint>
#include <string>

// One look a creature can wear: a body frame and a foot frame of one sprite sheet, the colour
// of its boost trail, and how often bots pick it. Held by value (inside a Mission or in the
// list of default looks); players keep a plain pointer to the catalogue's copy.
struct Skin {
    std::string path;  // sprite-sheet description file holding both frames
    std::string frame; // body frame
    std::string foot;  // foot frame
    std::string name;  // display name (empty for the default looks)
    engine::Color3B streak{0, 0, 0};
    int32_t id = 0;     // 0: no particular skin, the player takes a random default look
    int32_t weight = 0; // times the id enters the bots' random pool (0 or less: never)
};
