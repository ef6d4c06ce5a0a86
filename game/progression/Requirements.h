#pragma once

#include <cstdint>

// What a mission counts, as bits of a 32-bit int. A mission's requirements come from the words
// of its description; a report of progress carries exactly one of the countable bits.
struct Requirements {
    // Progress accumulates over matches instead of being cleared at the next menu.
    static constexpr int32_t TOTAL = 1;
    // Only reports made while wearing the mission's required skin count.
    static constexpr int32_t WITH_SKIN = 2;
    // With DAY: days in a row.
    static constexpr int32_t ROW = 4;
    static constexpr int32_t AD = 8;       // a rewarded video watched for a skin
    static constexpr int32_t SHARE = 16;   // one share of the game
    static constexpr int32_t KILL = 32;    // players killed in the match
    static constexpr int32_t SURVIVE = 64; // whole seconds survived in the match
    static constexpr int32_t FOOD = 128;   // food eaten in the match
    static constexpr int32_t DROP = 256;   // bomb slots used and recharged in the match
    static constexpr int32_t EVADE = 512;  // foreign bombs escaped in the match
    static constexpr int32_t DAY = 1024;   // one more day the game was started
    static constexpr int32_t GAMES = 2048; // one match played
    static constexpr int32_t SCORE = 4096; // the match's score
};
