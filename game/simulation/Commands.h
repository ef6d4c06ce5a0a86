#pragma once

#include "engine/base/Math.h"

#include <cstdint>

class Bomb;

// Command records: how producers (input, bots, fuse actions, detonations, the food field) ask
// the rule systems for a change. Each is a plain value copied into the engine's queue for its
// type and drained by exactly one system, in push order.

// Empty, non-polymorphic base that marks a type as a command record.
struct ICommand {};

struct DropBomb : ICommand {
    int32_t playerId = 0;

    DropBomb() = default;
    explicit DropBomb(int32_t playerId) : playerId(playerId) {}
};

struct DetonateBomb : ICommand {
    Bomb* bomb = nullptr; // not owned; looked up again by id before use
    int32_t bombId = 0;

    DetonateBomb() = default;
    DetonateBomb(Bomb* bomb, int32_t bombId) : bomb(bomb), bombId(bombId) {}
};

struct KillPlayer : ICommand {
    int32_t victimId = 0;
    int32_t killerId = 0;
    engine::Vec2 position; // where the victim dies, on the rim of the blast
    float angle = 0.0f;    // radians, from the bomb's centre towards the victim

    KillPlayer() = default;
    KillPlayer(int32_t victimId, int32_t killerId, engine::Vec2 position, float angle)
        : victimId(victimId), killerId(killerId), position(position), angle(angle) {}
};

struct SpawnGroup : ICommand {
    int32_t count = 0; // bots, or food value in food units
    engine::Vec2 center;
    uint16_t radius = 0;

    SpawnGroup() = default;
    SpawnGroup(int32_t count, engine::Vec2 center, uint16_t radius)
        : count(count), center(center), radius(radius) {}
};

struct FoodSpawnGroup : SpawnGroup {
    float angle = 0.0f; // radians; the pellets scatter around this direction

    FoodSpawnGroup() = default;
    FoodSpawnGroup(int32_t count, engine::Vec2 center, uint16_t radius, float angle)
        : SpawnGroup(count, center, radius), angle(angle) {}
};

struct AISpawnGroup : SpawnGroup {
    bool randomMass = false; // random starting masses at match start, the respawn mass after

    AISpawnGroup() = default;
    AISpawnGroup(int32_t count, engine::Vec2 center, uint16_t radius, bool randomMass)
        : SpawnGroup(count, center, radius), randomMass(randomMass) {}
};

struct FoodSpawnRect : ICommand {
    int32_t count = 0; // food value in food units
    engine::Rect rect; // the height may be negative: the area then extends down from the origin

    FoodSpawnRect() = default;
    FoodSpawnRect(int32_t count, engine::Rect rect) : count(count), rect(rect) {}
};

struct SpawnAt : ICommand {
    engine::Vec2 position;

    SpawnAt() = default;
    explicit SpawnAt(engine::Vec2 position) : position(position) {}
};

struct FoodSpawnAt : SpawnAt {
    using SpawnAt::SpawnAt;
};

struct FillFoodViewport : ICommand {
    int32_t foodPerChunk = 0;

    FillFoodViewport() = default;
    explicit FillFoodViewport(int32_t foodPerChunk) : foodPerChunk(foodPerChunk) {}
};
