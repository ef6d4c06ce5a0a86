/*
 * Drains three request queues in a fixed order, groups, then rectangles, then single points, and
 * places every pellet through spawn. The group and rectangle loops add up the values spawn returns
 * until they reach the requested count or run out of attempts. Pellet ids come from one counter
 * shared by all three.
 */
#include "game/rules/FoodSpawnSystem.h"

#include "game/config/Config.h"
#include "game/simulation/Commands.h"
#include "game/simulation/FoodPellet.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"

#include <cmath>
#include <cstdlib>

using engine::Vec2;

namespace {

// (i16)(int)f, without converting a float an int cannot hold.
int16_t toWholeUnit(float f) {
    return static_cast<int16_t>(truncateToInt(f));
}

// How many attempts a request of `count` food units may take.
int64_t attemptLimit(int32_t count) {
    // Widened before multiplying, since 200,000,000 units times 16 no longer fits in 32 bits.
    return static_cast<int64_t>(count) * FoodSpawnSystem::MAX_ATTEMPTS_PER_UNIT;
}

} // namespace

float FoodSpawnSystem::spawn(Vec2 p, bool /*fromGroup*/, Vec2 /*groupCenter*/, bool killFood) {
    const double mapRadius = static_cast<double>(Config::MAP_RADIUS);
    const double lengthSq = static_cast<double>(p.x) * static_cast<double>(p.x) +
                            static_cast<double>(p.y) * static_cast<double>(p.y);
    // Compares squares, so the root is taken only for food that must be moved. The limit lies one
    // unit inside the rim: with a map radius of 8000, points beyond 7999 count as outside.
    if ((mapRadius - 1.0) * (mapRadius - 1.0) < lengthSq) {
        if (!killFood) return 1.0f;
        // Food a creature drops at the rim stays in the arena, on the same ray.
        const double distance =
            mapRadius - static_cast<double>(static_cast<unsigned>(_engine->draw()) % 400u);
        // Cannot be zero here, as its square is greater than another square. With a map radius of
        // 8000 and a draw of 1234, the distance is 8000 - 34 = 7966, so (6000, 8000) moves to
        // about (4780, 6373).
        const double length = std::sqrt(lengthSq);
        p = Vec2(static_cast<float>(p.x / length * distance),
                 static_cast<float>(p.y / length * distance));
    }

    const uint32_t largest = killFood ? Config::FOOD_KILL_MAX_VALUE : Config::FOOD_MAP_MAX_VALUE;
    const uint32_t drawn = static_cast<uint32_t>(_engine->draw());
    // A largest value of 0 would divide by zero, so the draw is then used whole. Otherwise a
    // largest value of 5 and a draw of 13 give 3.
    const uint32_t value = largest == 0 ? drawn : drawn % largest;

    if (_engine && _engine->_food) {
        UneatenFood pellet;
        pellet.position = short2{toWholeUnit(p.x), toWholeUnit(p.y)};
        // Unsigned, so that an absurd value wraps instead of overflowing.
        pellet.mass = static_cast<int32_t>(value * Config::FOOD_BASE_MASS);
        // An id is used up only when a pellet is placed. Without a food field the value is still
        // returned, so the callers' sums advance just the same.
        _engine->_food->spawnFood(_nextFoodId++, pellet);
    }
    return static_cast<float>(value);
}

void FoodSpawnSystem::execute() {
    if (!_engine) return;

    FoodSpawnGroup* group = nullptr;
    while (_engine->popCommand(&group) > 0) {
        if (group->count > 0) {
            // Scattered in a band from half a radius out, within the angle range around the
            // direction away from the blast.
            const float minDistance = static_cast<float>(group->radius) * 0.5f;
            const float span = Config::FOOD_SPREAD_DISTANCE * static_cast<float>(group->radius);
            // Half the range lies on each side of the group's angle: 60 degrees would give 30
            // either way.
            const float halfWidth = deg_to_rad(Config::FOOD_ANGLE_RANGE) * 0.5f;
            const float target = static_cast<float>(group->count);
            const int64_t limit = attemptLimit(group->count);
            float total = 0.0f;
            // The last pellet may overshoot: with a target of 10 and a total of 9, a value of 4
            // ends the loop at 13.
            for (int64_t attempt = 0; attempt < limit && total < target; ++attempt) {
                Vec2 position = rand_on_arc(_engine->random(), group->center, minDistance, span,
                                            group->angle, halfWidth);
                total += spawn(position, true, group->center, true);
            }
        }
        delete group;
    }

    FoodSpawnRect* rect = nullptr;
    while (_engine->popCommand(&rect) > 0) {
        if (rect->count > 0) {
            const float target = static_cast<float>(rect->count);
            const int64_t limit = attemptLimit(rect->count);
            float total = 0.0f;
            // A point outside the arena adds 1 without placing a pellet, so a rectangle wholly
            // outside ends after count attempts.
            for (int64_t attempt = 0; attempt < limit && total < target; ++attempt) {
                total += spawn(rand_inside_rect(_engine->random(), rect->rect), false, Vec2::ZERO,
                               false);
            }
        }
        delete rect;
    }

    FoodSpawnAt* at = nullptr;
    while (_engine->popCommand(&at) > 0) {
        spawn(at->position, false, Vec2::ZERO, false);
        delete at;
    }
}
