#pragma once

#include "engine/base/Math.h"
#include "game/simulation/Entity.h"

#include <cstdint>

namespace engine {
class DrawNode;
class Node;
class Sprite;
} // namespace engine

// An egg laid by a player. From the moment it is laid its danger zone grows from the dropper's
// size to the bomb's full radius while the fuse burns; the drop system detonates it when the
// fuse runs out. Feeding it (the owner dropping again while standing in it) grows it and
// postpones the detonation.
//
// The bomb only keeps its record and draws itself; laying, feeding, scheduling and detonating
// are the bomb systems' work.
class Bomb : public Entity {
public:
    // Alpha of the filled danger zone of another player's bomb: clearly red, while pellets and
    // creatures inside stay readable.
    static constexpr float FOREIGN_ZONE_ALPHA = 0.25f;
    // The own bomb's colours and the other players' red.
    static constexpr engine::Color4F OWN_RING_COLOUR{1.0f, 1.0f, 1.0f, 0.5f};
    static constexpr engine::Color4F OWN_ZONE_COLOUR{1.0f, 1.0f, 1.0f, 0.15f};
    static constexpr engine::Color4F FOREIGN_RING_COLOUR{212 / 255.0f, 41 / 255.0f, 69 / 255.0f,
                                                         1.0f};
    static constexpr engine::Color4F FOREIGN_ZONE_COLOUR{212 / 255.0f, 41 / 255.0f, 69 / 255.0f,
                                                         FOREIGN_ZONE_ALPHA};
    // Drawing order of the detonation flash in the world: above everything else there.
    static constexpr int FLASH_Z_ORDER = 65536;

    // Autoreleased, or null when initialisation fails. The stamp is accepted and not kept. The
    // zone grows from the dropper's radius at `speed` units per second (the match's bomb speed).
    // A bomb that is not `drawn` (a match nobody sees) has no egg, zone, ring or flash: its
    // record and fuse are the same.
    static Bomb* create(int32_t id, engine::Vec2 position, int32_t radius, int32_t owner,
                        bool ownedByLocal, float dropperRadius, float now, int32_t stamp,
                        float speed, bool drawn = true);

    // The id of a bomb laid at the position: ((int)x << 16) | ((int)y & 0xFFFF).
    static int32_t packId(engine::Vec2 position);
    // Segments of the zone, ring and flash circles for a bomb radius:
    // (int)(sqrt(radius - BASE_SIZE + 1) * 2pi), within [MIN_SEGMENTS, MAX_SEGMENTS]. A radius
    // below BASE_SIZE (a small base mass in the tuning) counts as BASE_SIZE instead of wrapping
    // the difference round to a huge count.
    static unsigned segmentsFor(uint16_t radius);
    static constexpr unsigned MIN_SEGMENTS = 6;
    static constexpr unsigned MAX_SEGMENTS = 512;
    // A bomb radius as the rules allow it: at least 1, at most the arena's diameter (a blast
    // from the rim that covers all of it). The server's word is taken through it.
    static uint16_t radiusInRange(int64_t radius);

    using Entity::init;
    virtual bool init(int32_t id, engine::Vec2 position, int32_t radius, int32_t owner,
                      bool ownedByLocal, float dropperRadius, float now, int32_t stamp, float speed,
                      bool drawn = true);

    int32_t getOwner() const { return _owner; }
    float getLifetime() const { return _lifetime; }
    float getDetonationTime() const { return _detonationTime; }
    int32_t getMergeCount() const { return _mergeCount; }
    int32_t getArea() const { return _area; }
    bool isOwnedByLocal() const { return _ownedByLocal; }
    float getDropperRadius() const { return _dropperRadius; }

    // Draws the danger zone the first time, or resizes it after the bomb grew, and restarts
    // the egg's swelling and shaking for the time left until `now` reaches the detonation
    // time. The first argument is not used.
    void drawAOE(float unused, float now);
    // Grows the area by ABSORB_RATIO percent of `area`, the radius to match, and the fuse by
    // the time the zone needs to grow that far; the drop system reschedules the detonation.
    void absorbBomb(int32_t area, float now, float speed);
    // Adds the detonation flash to the world at the bomb's position; it shrinks, fades and
    // removes itself.
    void playDetonateEffect(engine::Node* world);

    engine::DrawNode* getZone() const { return _zone; }
    engine::DrawNode* getRing() const { return _ring; }
    engine::Sprite* getSprite() const { return _sprite; }

private:
    int32_t _mergeCount = 0;
    int32_t _area = 0;
    int32_t _owner = 0;
    bool _ownedByLocal = false;
    bool _drawn = true;
    float _lifetime = 0.0f;
    float _dropperRadius = 0.0f;
    float _detonationTime = 0.0f;
    engine::DrawNode* _ring = nullptr; // children of the bomb
    engine::DrawNode* _zone = nullptr;
    engine::Sprite* _sprite = nullptr;
};
