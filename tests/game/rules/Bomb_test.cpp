#include "game/rules/Bomb.h"

#include "engine/base/Random.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/rules/ParticleEmitter.h"
#include "game/rules/Shake.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

using engine::Vec2;

namespace {

// A world of its own whose timeline carries the timed actions; the bomb speed is the one the
// offline match sets.
class BombTest : public rulestest::RulesFixture {
protected:
    void SetUp() override {
        RulesFixture::SetUp();
        Config::BOMB_RPS = 150.0f;
        // The shake draws its seed from the shared engine; a fixed one keeps the cases the same
        // on every run (some seeds put a frame's offset exactly on zero).
        engine::sharedRandomEngine().seed(20240611u);
    }

    Bomb* lay(int32_t radius, float dropperRadius, float now = 0.0f, bool own = true) {
        Bomb* bomb = Bomb::create(Bomb::packId({10, 20}), {10, 20}, radius, 3, own, dropperRadius,
                                  now, static_cast<int32_t>(now), Config::BOMB_RPS);
        EXPECT_NE(bomb, nullptr);
        if (bomb) world->addChild(bomb);
        return bomb;
    }
};

} // namespace

TEST_F(BombTest, FuseIsTheGrowthTimeButNeverBelowTheMinimum) {
    struct Case {
        int32_t radius;
        float dropperRadius;
        float lifetime;
    };
    const Case cases[] = {
        {47, 32.0f, 1.5f},       // a starting player: 0.1 s of growth, raised to the minimum
        {252, 134.0f, 1.5f},     // about 0.79 s, raised as well
        {32 + 224, 32.0f, 1.5f}, // just under BOMB_RPS x the minimum
        {32 + 225, 32.0f, 1.5f}, // exactly the minimum
        {32 + 300, 32.0f, 2.0f}, // longer growth, longer fuse
        {32, 32.0f, 1.5f},       // no growth at all
        {20, 32.0f, 1.5f},       // smaller than the dropper
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        Bomb* bomb = lay(c.radius, c.dropperRadius, 4.0f);
        ASSERT_NE(bomb, nullptr);
        EXPECT_FLOAT_EQ(bomb->getLifetime(), c.lifetime);
        EXPECT_FLOAT_EQ(bomb->getDetonationTime(), c.lifetime + 4.0f);
        EXPECT_EQ(bomb->getRadius(), c.radius);
        EXPECT_EQ(bomb->getMergeCount(), 1);
        EXPECT_EQ(bomb->getArea(), static_cast<int32_t>(c.radius * c.radius * 3.1415927410125732));
        EXPECT_EQ(bomb->getOwner(), 3);
        EXPECT_EQ(bomb->getPosition(), Vec2(10, 20));
        EXPECT_FLOAT_EQ(bomb->getDropperRadius(), c.dropperRadius);
    }
}

TEST_F(BombTest, AZeroBombSpeedStillGivesAFiniteFuse) {
    Config::BOMB_RPS = 0.0f; // what a broken tuning document can produce at match start
    for (int32_t radius : {20, 32, 300}) {
        SCOPED_TRACE(radius);
        Bomb* bomb = lay(radius, 32.0f);
        ASSERT_NE(bomb, nullptr);
        EXPECT_FLOAT_EQ(bomb->getLifetime(), 1.5f);
        bomb->absorbBomb(3216, 0.5f, Config::BOMB_RPS);
        EXPECT_FLOAT_EQ(bomb->getDetonationTime(), 1.5f);
        EXPECT_GT(bomb->getRadius(), radius);
    }
}

TEST_F(BombTest, IdPacksTheTruncatedDropPosition) {
    struct Case {
        Vec2 position;
        int32_t id;
    };
    const Case cases[] = {
        {{100.7f, 200.2f}, (100 << 16) | 200},
        {{0.0f, 0.0f}, 0},
        {{-1.0f, -1.0f}, -1}, // x fills the high half, y's low 16 bits the low half
        {{-3.9f, 5.0f}, static_cast<int32_t>(0xFFFD0005u)},
        {{9999.0f, -9999.0f}, static_cast<int32_t>((9999u << 16) | (0x10000u - 9999u))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x);
        EXPECT_EQ(Bomb::packId(c.position), c.id);
    }
}

TEST_F(BombTest, AbsorbingADropperOfRadius32AddsTwiceItsCircle) {
    Bomb* bomb = lay(47, 32.0f);
    ASSERT_NE(bomb, nullptr);
    const int32_t area0 = bomb->getArea(); // (int)(47^2 pi) = 6939
    const int32_t dropperArea = static_cast<int32_t>(32.0 * 32.0 * 3.1415927410125732);
    ASSERT_EQ(dropperArea, 3216);

    bomb->absorbBomb(dropperArea, 0.5f, Config::BOMB_RPS);
    EXPECT_EQ(bomb->getArea(), area0 + 6432);
    const float grown = std::sqrt(static_cast<float>(area0 + 6432) / 3.1415927f);
    EXPECT_EQ(bomb->getRadius(), static_cast<int>(grown)); // 65
    const float extra = (grown - 47.0f) / 150.0f;
    EXPECT_FLOAT_EQ(bomb->getLifetime(), 1.5f + extra);
    EXPECT_FLOAT_EQ(bomb->getDetonationTime(), 1.5f + extra);
    EXPECT_EQ(bomb->getMergeCount(), 2);

    bomb->absorbBomb(dropperArea, 0.6f, Config::BOMB_RPS);
    EXPECT_EQ(bomb->getArea(), area0 + 2 * 6432);
    EXPECT_EQ(bomb->getMergeCount(), 3);
}

TEST_F(BombTest, ZoneGrowsFromTheDropperToTheBombExactlyByTheDetonationAlsoAfterFeeding) {
    const float dt = 0.05f;
    Bomb* bomb = lay(47, 32.0f);
    ASSERT_NE(bomb, nullptr);
    engine::DrawNode* zone = bomb->getZone();
    engine::DrawNode* ring = bomb->getRing();
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(zone->getLocalZOrder(), 0);
    EXPECT_EQ(ring->getLocalZOrder(), 1);
    EXPECT_FLOAT_EQ(zone->getScale(), 32.0f);
    EXPECT_FLOAT_EQ(ring->getScale(), 1.0f);

    frames(2, dt); // the ring reaches the bomb's radius in 0.1 s
    EXPECT_FLOAT_EQ(ring->getScale(), 47.0f);
    frames(8, dt); // 0.5 s
    EXPECT_GT(zone->getScale(), 32.0f);
    EXPECT_LT(zone->getScale(), 47.0f);

    bomb->absorbBomb(3216, 0.5f, Config::BOMB_RPS);
    EXPECT_EQ(bomb->getZone(), zone); // redrawn, not rebuilt
    const float left = bomb->getDetonationTime() - 0.5f;
    const int remaining = static_cast<int>(std::ceil(left / dt - 1e-4f));
    frames(remaining - 1, dt);
    EXPECT_LT(zone->getScale(), static_cast<float>(bomb->getRadius()));
    frames(1, dt);
    EXPECT_FLOAT_EQ(zone->getScale(), static_cast<float>(bomb->getRadius()));
    EXPECT_FLOAT_EQ(ring->getScale(), static_cast<float>(bomb->getRadius()));
    EXPECT_FLOAT_EQ(bomb->getSprite()->getScale(), 1.3f);
    EXPECT_FALSE(bomb->getSprite()->hasAdditionalTransform());
}

TEST_F(BombTest, OwnAndForeignBombsAreColouredApart) {
    Bomb* own = lay(47, 32.0f, 0.0f, true);
    Bomb* foreign = lay(47, 32.0f, 0.0f, false);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    struct Case {
        Bomb* bomb;
        engine::Color4B ring;
        engine::Color4B zone;
    };
    const Case cases[] = {
        {own, engine::Color4B(Bomb::OWN_RING_COLOUR), engine::Color4B(255, 255, 255, 38)},
        {foreign, engine::Color4B(212, 41, 69, 255),
         engine::Color4B(212, 41, 69, engine::colorByte(Bomb::FOREIGN_ZONE_ALPHA))},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bomb->getRing()->vertices().empty());
        ASSERT_FALSE(c.bomb->getZone()->vertices().empty());
        EXPECT_EQ(c.bomb->getRing()->vertices().front().color, c.ring);
        EXPECT_EQ(c.bomb->getZone()->vertices().front().color, c.zone);
    }
    EXPECT_EQ(engine::Color4B(Bomb::OWN_RING_COLOUR).a, 128);
    // Unit circles with (int)(sqrt(47 - 32 + 1) x 2pi) = 25 segments: centre plus rim.
    EXPECT_EQ(Bomb::segmentsFor(47), 25u);
    EXPECT_EQ(Bomb::segmentsFor(32), 6u);
    EXPECT_EQ(own->getZone()->vertices().size(), 26u);
}

// Radii below the smallest creature's (a small base mass) used to wrap the difference: 411,774
// segments asked for at R=0, a triangle at R=31. The count stays within its bounds instead.
TEST_F(BombTest, SegmentCountsStayWithinBoundsForEveryRadius) {
    const std::pair<uint16_t, unsigned> cases[] = {
        {0, Bomb::MIN_SEGMENTS},    {31, Bomb::MIN_SEGMENTS},   {32, 6u}, {47, 25u},
        {6700, Bomb::MAX_SEGMENTS}, {65535, Bomb::MAX_SEGMENTS}};
    for (auto [radius, segments] : cases) EXPECT_EQ(Bomb::segmentsFor(radius), segments) << radius;

    // The wire's radius: at least 1, at most the arena's diameter.
    Config::MAP_RADIUS = 10000;
    EXPECT_EQ(Bomb::radiusInRange(0), 1u);
    EXPECT_EQ(Bomb::radiusInRange(47), 47u);
    EXPECT_EQ(Bomb::radiusInRange(65535), 20000u);
    Config::MAP_RADIUS = 30000;
    EXPECT_EQ(Bomb::radiusInRange(65535), 60000u);
}

TEST_F(BombTest, DetonationFlashDimsShrinksFadesAndRemovesItself) {
    Bomb* bomb = lay(47, 32.0f);
    ASSERT_NE(bomb, nullptr);
    const size_t before = world->getChildrenCount();
    bomb->playDetonateEffect(world);
    ASSERT_EQ(world->getChildrenCount(), before + 1);
    engine::Node* flash = world->getChildren().back();
    EXPECT_EQ(flash->getLocalZOrder(), Bomb::FLASH_Z_ORDER);
    EXPECT_EQ(flash->getPosition(), bomb->getPosition());
    auto* circle = dynamic_cast<engine::DrawNode*>(flash);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->vertices().front().color, engine::Color4B(Res::BOMB_EXPLOSION_COL));

    const float dt = 0.01f;
    frames(2, dt); // 0.02 s: dimmed
    EXPECT_EQ(flash->getOpacity(), 100);
    frames(98, dt); // 1 s: shrunk
    EXPECT_NEAR(flash->getScale(), 0.02f, 1e-5f);
    EXPECT_EQ(world->getChildrenCount(), before + 1);
    frames(16, dt); // faded out 0.15 s later, and gone
    EXPECT_EQ(world->getChildrenCount(), before);
}

TEST_F(BombTest, ExplosionBurstIsARadialPresetThatRemovesItself) {
    const engine::Color4F colour{0.2f, 0.4f, 0.6f, 1.0f};
    engine::ParticleSystem* burst = ParticleEmitter::createExplosion({5, 6}, colour, 32);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->getTotalParticles(), 64);
    EXPECT_EQ(burst->getEmitterMode(), engine::ParticleSystem::Mode::RADIUS);
    EXPECT_EQ(burst->getPosition(), Vec2(5, 6));
    EXPECT_FLOAT_EQ(burst->getStartRadius(), 32.0f);
    EXPECT_FLOAT_EQ(burst->getStartRadiusVar(), 32.0f);
    EXPECT_FLOAT_EQ(burst->getEndRadius(), 48.0f);
    EXPECT_FLOAT_EQ(burst->getLife(), 0.4f);
    EXPECT_FLOAT_EQ(burst->getLifeVar(), 0.1f);
    EXPECT_EQ(burst->getStartColor(), colour);
    EXPECT_EQ(burst->getStartColorVar(), engine::Color4F(0, 0, 0, 1));
    EXPECT_EQ(burst->getEndColor(), engine::Color4F(0.2f, 0.4f, 0.6f, 0.0f));
    EXPECT_EQ(burst->getEndColorVar(), engine::Color4F(0, 0, 0, 0));
    EXPECT_TRUE(burst->isAutoRemoveOnFinish());

    burst->retain(); // the world lets go of it when it removes itself
    world->addChild(burst);
    frames(60, 1.0f / 60.0f); // the preset emits for 0.1 s; particles live at most 0.5 s
    EXPECT_EQ(burst->getParent(), nullptr);
    burst->release();

    // A creature without size still gets a burst, not the preset's full one.
    engine::ParticleSystem* tiny = ParticleEmitter::createExplosion({0, 0}, colour, 0);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->getTotalParticles(), 1);
}

TEST(ShakeNoise, IsTheReferenceSimplexNoiseWithinItsRange) {
    EXPECT_EQ(iocore::Shake::noise(0.0f, 0.0f), 0.0f);

    std::set<int> values(iocore::Shake::perm, iocore::Shake::perm + 256);
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 255);
    EXPECT_TRUE(
        std::equal(iocore::Shake::perm, iocore::Shake::perm + 256, iocore::Shake::perm + 256));
    EXPECT_EQ(iocore::Shake::perm[0], 151);
    // The sum of (i + 1) * perm[i] over the classic permutation: swapping entries a and b moves
    // it by (perm[a] - perm[b]) * (b - a), which is never 0.
    uint64_t weighted = 0;
    for (int i = 0; i < 256; ++i) weighted += static_cast<uint64_t>(i + 1) * iocore::Shake::perm[i];
    EXPECT_EQ(weighted, 4406228u);

    float lo = 0.0f, hi = 0.0f;
    for (float x = -1000.0f; x < 1000.0f; x += 3.7f) {
        for (float y = -20.0f; y < 20.0f; y += 0.61f) {
            const float n = iocore::Shake::noise(x, y);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // The range is actually used, not a constant or a narrow band.
    EXPECT_LT(lo, -0.7f);
    EXPECT_GT(hi, 0.7f);
}

// The reference algorithm's values in f32. All three corners weigh in at every point, and
// together the points read each gradient where it counts, so swapping any two gradients moves
// at least one value (except 4 and 6, 5 and 7, 8 and 10, 9 and 11, which agree in the two
// components the noise uses).
TEST(ShakeNoise, MatchesTheReferenceAtChosenPoints) {
    struct Case {
        float x, y, noise;
    };
    const Case cases[] = {
        {-3.4f, -2.6f, -0.770498812f}, {-0.3f, -4.0f, -0.457556635f}, {-2.8f, 2.6f, -0.104214333f},
        {-4.0f, 2.1f, 0.426930994f},   {0.2f, 3.0f, 0.588160694f},    {2.9f, 3.2f, -0.439462095f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(iocore::Shake::noise(c.x, c.y), c.noise) << c.x << ", " << c.y;
}

TEST_F(BombTest, ShakeFadesInItsSecondHalfAndLeavesTheTargetInPlace) {
    engine::Node* target = engine::Node::create();
    world->addChild(target);
    target->setPosition(40, 50);
    iocore::Shake* shake = iocore::Shake::create(1.0f, 60.0f, 3.0f);
    ASSERT_NE(shake, nullptr);
    target->runAction(shake);

    const float dt = 0.05f;
    float t = 0.0f;
    for (int i = 0; i < 19; ++i) {
        frames(1, dt);
        t += dt;
        const float b = 60.0f * t;
        const float seed = shake->getSeed();
        const float fade = 2.0f * t - 1.0f;
        const float damping = fade < 0.0f ? 1.0f : 1.0f - std::min(fade, 1.0f);
        const float dx = iocore::Shake::noise(seed + b, seed + 1000.0f + b) * damping * 3.0f;
        const float dy = iocore::Shake::noise(seed + 1000.0f + b, seed + b) * damping * 3.0f;
        const engine::AffineTransform& extra = target->getAdditionalTransform();
        SCOPED_TRACE(t);
        // The noise is exactly 0 at some points (for about one seed in sixty at one of these
        // steps), and a shake that does not move its target leaves it no offset to carry.
        EXPECT_EQ(target->hasAdditionalTransform(), dx != 0.0f || dy != 0.0f);
        EXPECT_NEAR(extra.tx, dx, 1e-3f);
        EXPECT_NEAR(extra.ty, dy, 1e-3f);
        EXPECT_LE(std::fabs(extra.tx), 3.0f * damping + 1e-5f);
        EXPECT_EQ(target->getPosition(), Vec2(40, 50)); // its own transform is untouched
    }
    frames(1, dt);
    EXPECT_FALSE(target->hasAdditionalTransform());
    EXPECT_EQ(target->getNumberOfRunningActions(), 0u);
}

TEST_F(BombTest, ShakeSeedIsDrawnPerStartAndCopiesKeepTheirSettings) {
    iocore::Shake* shake = iocore::Shake::create(2.5f, 60.0f, 3.0f);
    ASSERT_NE(shake, nullptr);
    iocore::Shake* copy = shake->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shake);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.5f);
    EXPECT_FLOAT_EQ(copy->getSpeed(), 60.0f);
    EXPECT_FLOAT_EQ(copy->getMagnitude(), 3.0f);

    std::set<float> seeds;
    for (int i = 0; i < 20; ++i) {
        engine::Node* target = engine::Node::create();
        world->addChild(target);
        iocore::Shake* s = shake->clone();
        target->runAction(s);
        EXPECT_GE(s->getSeed(), -1000.0f);
        EXPECT_LT(s->getSeed(), 1000.0f);
        seeds.insert(s->getSeed());
    }
    EXPECT_GT(seeds.size(), 15u);

    // Stopped early, it leaves the target where it was.
    engine::Node* target = engine::Node::create();
    world->addChild(target);
    target->runAction(iocore::Shake::create(1.0f, 60.0f, 3.0f));
    frames(3, 0.05f);
    ASSERT_TRUE(target->hasAdditionalTransform());
    target->stopAllActions();
    EXPECT_FALSE(target->hasAdditionalTransform());
}
