/*
 * Keeps a bomb's numbers (area, radius, fuse, merge count) and the nodes that show them. init
 * derives the fuse from how far the zone must grow and at what speed, then drawAOE turns the
 * numbers into running animations. Feeding goes through absorbBomb, which updates the numbers
 * first and calls drawAOE again, so the picture follows them. A bomb that is not drawn does the
 * same arithmetic and skips the nodes. Nothing here starts the explosion; the fuse is only
 * recorded for callers to read.
 */
#include "game/rules/Bomb.h"

#include "engine/actions/Actions.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/rules/Shake.h"

#include <algorithm>
#include <cmath>
#include <limits>

using engine::Vec2;

namespace {

// The area formula's pi: the f32 pi widened to f64.
constexpr double AREA_PI = 3.1415927410125732;
constexpr float RADIUS_PI = 3.1415927f;
constexpr float SEGMENT_TWO_PI = 6.2831855f;

constexpr float LINE_WIDTH = 2.0f;
constexpr float RING_GROW_TIME = 0.1f;
constexpr float EGG_SWELL_SCALE = 1.3f;
constexpr float SHAKE_SPEED = 60.0f;
constexpr float SHAKE_MAGNITUDE = 3.0f;
constexpr float FLASH_SHRINK_TIME = 1.0f;
constexpr float FLASH_SHRINK_SCALE = 0.02f;
constexpr float FLASH_DIM_TIME = 0.02f;
constexpr uint8_t FLASH_DIM_OPACITY = 100;
constexpr float FLASH_FADE_TIME = 0.15f;

// (int)f in double precision, saturating instead of converting a value an int cannot hold.
int32_t truncateWideToInt(double f) {
    // Written as a negated comparison so that NaN lands here too, instead of slipping past both
    // range tests into the cast.
    if (!(f > static_cast<double>(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

float minimumFuse() {
    return static_cast<float>(Config::DETONATION_TIME) / 1000.0f;
}

} // namespace

Bomb* Bomb::create(int32_t id, Vec2 position, int32_t radius, int32_t owner, bool ownedByLocal,
                   float dropperRadius, float now, int32_t stamp, float speed, bool drawn) {
    return engine::createNode<Bomb>(id, position, radius, owner, ownedByLocal, dropperRadius, now,
                                    stamp, speed, drawn);
}

int32_t Bomb::packId(Vec2 position) {
    // Fractions are cut towards zero and 16 bits of each coordinate are kept, so (3.7, -2.9) gives
    // 3 << 16 | 0xFFFE = 262142. Spots with equal whole parts share an id.
    const uint32_t x = static_cast<uint32_t>(truncateWideToInt(position.x));
    const uint32_t y = static_cast<uint32_t>(truncateWideToInt(position.y));
    return static_cast<int32_t>((x << 16) | (y & 0xFFFFu));
}

unsigned Bomb::segmentsFor(uint16_t radius) {
    const uint32_t above = radius > Config::BASE_SIZE ? radius - Config::BASE_SIZE : 0u;
    // A radius 99 above BASE_SIZE gives sqrt(100) * 2pi = 62.8, hence 62 segments.
    const auto segments =
        static_cast<unsigned>(std::sqrt(static_cast<float>(above + 1u)) * SEGMENT_TWO_PI);
    return std::clamp(segments, MIN_SEGMENTS, MAX_SEGMENTS);
}

uint16_t Bomb::radiusInRange(int64_t radius) {
    // The cap at the uint16_t maximum keeps the cast below from wrapping, and the inner max keeps
    // the clamp's upper bound from falling under its lower one.
    const int64_t diameter = std::min<int64_t>(2 * static_cast<int64_t>(Config::MAP_RADIUS),
                                               std::numeric_limits<uint16_t>::max());
    return static_cast<uint16_t>(std::clamp<int64_t>(radius, 1, std::max<int64_t>(diameter, 1)));
}

bool Bomb::init(int32_t id, Vec2 position, int32_t radius, int32_t owner, bool ownedByLocal,
                float dropperRadius, float now, int32_t /*stamp*/, float speed, bool drawn) {
    if (!Entity::init(id)) return false;
    _drawn = drawn;
    _ring = nullptr;
    _zone = nullptr;
    _ownedByLocal = ownedByLocal;
    _owner = owner;
    // Multiplied in double because the square of a large radius would overflow an int; radius 100
    // gives 31415.
    _area = truncateWideToInt(static_cast<double>(radius) * static_cast<double>(radius) * AREA_PI);

    // The time the zone's edge needs from the dropper's radius to the full one: from 50 to 300 at
    // speed 100 is 2.5 seconds. A dropper larger than the bomb gives a negative time, which the
    // minimum below replaces.
    _lifetime = (static_cast<float>(radius) - dropperRadius) / speed;
    // A zero bomb speed in the tuning would make the fuse endless (or not a number): the
    // bomb would never explode and its slot never come back, so it gets the minimum instead.
    if (!std::isfinite(_lifetime) || _lifetime < minimumFuse()) _lifetime = minimumFuse();

    setPosition(position);
    setRadius(static_cast<uint16_t>(radius));
    _dropperRadius = dropperRadius;
    _detonationTime = _lifetime + now;
    _mergeCount = 1;
    if (!_drawn) return true;

    // A missing picture leaves an empty egg: the bomb still works and draws its zone.
    _sprite = engine::Sprite::create(Res::BOMB);
    if (!_sprite) _sprite = engine::Sprite::create();
    if (!_sprite) return false;
    addChild(_sprite);

    // Must come after the radius, lifetime and detonation time are set, since drawAOE reads all
    // three.
    drawAOE(0.0f, now);
    return true;
}

void Bomb::drawAOE(float /*unused*/, float now) {
    if (!_drawn) return;
    const float radius = static_cast<float>(getRadius());
    const float timeLeft = _detonationTime - now;
    if (!_ring) {
        const unsigned segments = segmentsFor(getRadius());
        const engine::Color4F ringColour = _ownedByLocal ? OWN_RING_COLOUR : FOREIGN_RING_COLOUR;
        const engine::Color4F zoneColour = _ownedByLocal ? OWN_ZONE_COLOUR : FOREIGN_ZONE_COLOUR;

        _zone = engine::DrawNode::create(LINE_WIDTH);
        // Drawn with radius 1, so the node's scale is the zone's radius in world units and ScaleTo
        // can be given radii directly.
        _zone->drawSolidCircle(Vec2::ZERO, 1.0f, 0.0f, segments, zoneColour);
        _zone->setScale(_dropperRadius);
        _zone->runAction(engine::ScaleTo::create(_lifetime, radius));

        _ring = engine::DrawNode::create(LINE_WIDTH);
        _ring->drawCircle(Vec2::ZERO, 1.0f, 0.0f, segments, false, ringColour);
        _ring->setScale(1.0f);

        addChild(_zone, 0);
        addChild(_ring, 1);
    } else {
        // The zone keeps the size it has reached and grows on from there; the old action has to
        // go, or it would keep pulling towards the old radius.
        _zone->stopAllActions();
        _zone->runAction(engine::ScaleTo::create(timeLeft, radius));
        _sprite->stopAllActions();
    }

    // A feed within the ring's growth restarts it rather than letting two fight.
    _ring->stopAllActions();
    _ring->runAction(engine::ScaleTo::create(RING_GROW_TIME, radius));
    _sprite->runAction(engine::ScaleTo::create(timeLeft, EGG_SWELL_SCALE));
    if (iocore::Shake* shake = iocore::Shake::create(timeLeft, SHAKE_SPEED, SHAKE_MAGNITUDE))
        _sprite->runAction(shake);
}

void Bomb::absorbBomb(int32_t area, float now, float speed) {
    const float grown =
        static_cast<float>(area) * static_cast<float>(Config::ABSORB_RATIO) / 100.0f +
        static_cast<float>(_area);
    _area = truncateWideToInt(grown);
    const float oldRadius = static_cast<float>(getRadius());
    // The area formula solved for the radius. The fraction is kept for the fuse below, while the
    // stored radius is cut to a whole number.
    const float newRadius = std::sqrt(static_cast<float>(_area) / RADIUS_PI);
    setRadius(static_cast<uint16_t>(static_cast<int32_t>(newRadius)));
    // Growing from 100 to 120 at speed 40 adds half a second.
    float extra = (newRadius - oldRadius) / speed;
    if (!std::isfinite(extra)) extra = 0.0f; // a zero bomb speed: feeding grows, never delays
    _lifetime += extra;
    _detonationTime += extra;
    // Each feeding used up one of the owner's slots, and the detonation starts one recharge timer
    // per count.
    _mergeCount += 1;
    drawAOE(0.0f, now);
}

void Bomb::playDetonateEffect(engine::Node* world) {
    if (!world || !_drawn) return;
    engine::DrawNode* flash = engine::DrawNode::create(LINE_WIDTH);
    if (!flash) return;
    // The flash hangs in the world, not under the bomb, because the bomb leaves the scene right
    // after detonating.
    flash->setPosition(getPosition());
    flash->drawSolidCircle(Vec2::ZERO, static_cast<float>(getRadius()), 0.0f,
                           segmentsFor(getRadius()), Res::BOMB_EXPLOSION_COL);
    // Spawn lasts as long as its longer part, so the fade-out starts after the full second of
    // shrinking and the flash is gone after 1.15 seconds.
    flash->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::ScaleTo::create(FLASH_SHRINK_TIME, FLASH_SHRINK_SCALE),
                              engine::FadeTo::create(FLASH_DIM_TIME, FLASH_DIM_OPACITY)),
        engine::FadeOut::create(FLASH_FADE_TIME), engine::RemoveSelf::create()));
    world->addChild(flash, FLASH_Z_ORDER);
}
