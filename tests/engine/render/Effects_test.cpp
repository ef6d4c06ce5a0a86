#include "engine/director/Director.h"
#include "engine/scene/MotionStreak.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using testsupport::countMatches;
using testsupport::PixelRect;

namespace {

using EffectsTest = testsupport::OffscreenTest;

// Brightest red along a row segment of the image, in world x from x0 to x1 at world y.
int peakRed(const Image& frame, int height, int x0, int x1, int worldY) {
    int best = 0;
    for (int x = x0; x < x1; ++x) best = std::max(best, int(frame.pixel(x, height - 1 - worldY).r));
    return best;
}

} // namespace

TEST_F(EffectsTest, StreakFadesAlongItsPathAndVanishesAfterItsFadeTime) {
    MotionStreak* streak = MotionStreak::create(1.0f, 5.0f, 10.0f, Color3B::RED, "");
    ASSERT_NE(streak, nullptr);
    streak->setAutoUpdate(false); // advanced by hand, as an owner that drives it would
    scene()->addChild(streak);
    for (int i = 0; i <= 18; ++i) {
        streak->setPosition(20.0f + 10.0f * i, 90.0f);
        streak->update(0.05f);
    }
    EXPECT_EQ(streak->getPointCount(), 19u);

    Image frame = render();
    // Newest near the head at x = 200, oldest (faded the most) at the tail by x = 20.
    const int head = peakRed(frame, _height, 185, 198, 90);
    const int tail = peakRed(frame, _height, 22, 40, 90);
    EXPECT_GT(head, 200);
    EXPECT_LT(tail, head - 60);
    // The ribbon is `stroke` wide: nothing 8 units off its centre line.
    EXPECT_EQ(countMatches(frame, pixelRectOf(Rect(20, 98, 180, 4)), Color4B::BLACK, 3), 180u * 4u);

    // A fast fade clears it in a twentieth of a second; standing still adds nothing new.
    streak->setFadeRate(20.0f);
    EXPECT_FLOAT_EQ(streak->getFadeTime(), 0.05f);
    streak->update(0.06f);
    EXPECT_LE(streak->getPointCount(), 1u);
    frame = render();
    EXPECT_EQ(countMatches(frame, testsupport::wholeOf(frame), Color4B::BLACK, 3),
              static_cast<size_t>(_width) * _height);

    EXPECT_EQ(MotionStreak::create(0.0f, 1.0f, 1.0f, Color3B::RED, ""), nullptr);
}

TEST_F(EffectsTest, StreakPointsLiveInTheParentsSpace) {
    Node* world = Node::create();
    world->setPosition(100, 0); // the trail moves with its parent, not twice
    scene()->addChild(world);
    MotionStreak* streak = MotionStreak::create(2.0f, 2.0f, 6.0f, Color3B::GREEN, "");
    streak->setAutoUpdate(false);
    world->addChild(streak);
    for (int i = 0; i <= 10; ++i) {
        streak->setPosition(10.0f * i, 50.0f);
        streak->update(0.01f);
    }
    Image frame = render();
    EXPECT_GT(countMatches(frame, pixelRectOf(Rect(105, 48, 90, 4)), Color4B::GREEN, 40), 200u);
    EXPECT_EQ(countMatches(frame, pixelRectOf(Rect(0, 40, 98, 20)), Color4B::BLACK, 3), 98u * 20u);
}

TEST(ParticleSystem, AnExplosionBurstsOnceAndDiesOut) {
    ParticleSystem* p = ParticleSystem::createExplosion(50);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->getEmissionRate(), 500.0f); // the whole count within its 0.1 s
    p->setLife(0.4f);
    p->setLifeVar(0.1f);
    for (int i = 0; i < 12; ++i) p->update(0.01f); // 0.12 s: the burst is over
    EXPECT_FALSE(p->isActive());
    EXPECT_GE(p->getParticleCount(), 45u);
    EXPECT_LE(p->getParticleCount(), 50u);
    for (int i = 0; i < 50; ++i) p->update(0.01f); // longest life is 0.5 s
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_EQ(ParticleSystem::create(0), nullptr);
    AutoreleasePool::shared().drain();
}

TEST(ParticleSystem, ALongFrameEmitsAtMostAFullSystem) {
    ParticleSystem* p = ParticleSystem::createSmoke(30);
    ASSERT_NE(p, nullptr);
    p->update(1000.0f);
    EXPECT_LE(p->getParticleCount(), 30u);
    p->update(std::nanf(""));
    EXPECT_LE(p->getParticleCount(), 30u);
    EXPECT_TRUE(p->isActive()); // smoke never ends on its own
    AutoreleasePool::shared().drain();
}

TEST_F(EffectsTest, FinishedSystemsRemoveThemselvesDuringTheFrame) {
    ParticleSystem* p = ParticleSystem::createExplosion(20);
    p->setLife(0.2f);
    p->setLifeVar(0.0f);
    p->setAutoRemoveOnFinish(true);
    p->setPosition(160, 90);
    scene()->addChild(p);
    p->retain(); // only so that the test can look at it after it left the tree
    Director* director = Director::getInstance();
    for (int frame = 0; frame < 120 && p->getParent(); ++frame) director->step(1.0f / 60.0f);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
    p->release();
}

TEST_F(EffectsTest, RadiusModeParticlesTravelBetweenTheirRadii) {
    ParticleSystem* p = ParticleSystem::create(200);
    p->setEmitterMode(ParticleSystem::Mode::RADIUS);
    p->setPositionType(ParticleSystem::PositionType::GROUPED);
    p->setDuration(0.05f);
    p->setEmissionRate(4000.0f);
    p->setAngleVar(180.0f);
    p->setLife(1.0f);
    p->setStartRadius(20.0f);
    p->setEndRadius(60.0f);
    p->setStartSize(3.0f);
    p->setStartColor(Color4F::WHITE);
    p->setEndColor(Color4F::WHITE);
    p->setPosition(160, 90);
    scene()->addChild(p);
    for (int i = 0; i < 5; ++i) p->update(0.01f); // emitted within the first 0.05 s
    ASSERT_GT(p->getParticleCount(), 150u);
    p->update(0.45f); // about half way through their life: radius near 40

    Image frame = render();
    size_t inner = 0, ring = 0, outer = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.pixel(x, y).r < 60) continue;
            const float d = std::hypot(x + 0.5f - 160.0f, (_height - y - 0.5f) - 90.0f);
            if (d < 30)
                ++inner;
            else if (d < 50)
                ++ring;
            else
                ++outer;
        }
    EXPECT_GT(ring, 100u);
    EXPECT_EQ(inner, 0u);
    EXPECT_EQ(outer, 0u);
}
