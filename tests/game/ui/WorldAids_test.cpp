// The pure parts of the match's reading aids: which creatures get an arrow, where the arrows'
// ring lies, how the minimap scales the arena, and what the death summary says.
#include "engine/scene/Label.h"
#include "game/ui/DeathOverlay.h"
#include "game/ui/MiniMap.h"
#include "game/ui/ThreatArrows.h"
#include "tests/game/ui/UiFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using engine::Rect;
using engine::Vec2;

namespace {

constexpr float PI = 3.14159265f;

class WorldAidsTest : public UiTest {};

} // namespace

// An arrow for a creature that is big, off screen, within two view widths and heading for the
// player; none for one failing any of these.
TEST_F(WorldAidsTest, ArrowsPointAtBigCreaturesComingFromOffScreen) {
    const ThreatArrows::Creature self{Vec2::ZERO, 32.0f, 10000, 0.0f};
    const Rect view(-640.0f, -360.0f, 1280.0f, 720.0f);
    struct Case {
        ThreatArrows::Creature other;
        bool arrow;
        const char* what;
    } cases[] = {
        {{{1200.0f, 0.0f}, 100.0f, 20000, PI}, true, "twice the mass, right, heading left"},
        {{{1200.0f, 0.0f}, 100.0f, 19999, PI}, false, "not quite twice the mass"},
        {{{1200.0f, 0.0f}, 100.0f, 90000, 0.0f}, false, "heading away"},
        {{{1200.0f, 0.0f}, 100.0f, 90000, PI + 0.8f}, true, "within the cone (46 degrees off)"},
        {{{1200.0f, 0.0f}, 100.0f, 90000, PI + 0.95f}, false, "outside the cone (54 degrees off)"},
        {{{700.0f, 0.0f}, 100.0f, 90000, PI}, false, "its body reaches into the view"},
        {{{0.0f, -2500.0f}, 100.0f, 90000, PI / 2}, true, "below, heading up"},
        {{{0.0f, -2600.0f}, 100.0f, 90000, PI / 2}, false, "beyond two view widths"},
    };
    for (const Case& c : cases) {
        const std::vector<Vec2> arrows = ThreatArrows::select(self, {c.other}, view);
        ASSERT_EQ(arrows.size(), c.arrow ? 1u : 0u) << c.what;
        if (c.arrow) {
            const Vec2 expected = (c.other.position - self.position).getNormalized();
            EXPECT_NEAR(arrows[0].x, expected.x, 1e-5f) << c.what;
            EXPECT_NEAR(arrows[0].y, expected.y, 1e-5f) << c.what;
        }
    }

    // The ring: just outside the creature, at least RING_MIN, never beyond RING_MAX nor the
    // screen's inner part.
    const engine::Size wide(1280.0f, 720.0f);
    EXPECT_EQ(ThreatArrows::ringRadius(10.0f, wide), ThreatArrows::RING_MIN);
    EXPECT_EQ(ThreatArrows::ringRadius(100.0f, wide), 100.0f + ThreatArrows::RING_GAP);
    EXPECT_EQ(ThreatArrows::ringRadius(1000.0f, wide), ThreatArrows::RING_MAX);
    EXPECT_EQ(ThreatArrows::ringRadius(1000.0f, engine::Size(640.0f, 400.0f)),
              200.0f - ThreatArrows::RING_EDGE_MARGIN);

    ThreatArrows* drawn = ThreatArrows::create();
    ASSERT_NE(drawn, nullptr);
    drawn->show({Vec2(0.0f, 1.0f)}, 10.0f, wide);
    ASSERT_EQ(drawn->getTips().size(), 1u);
    EXPECT_EQ(drawn->getTips()[0],
              Vec2(640.0f, 360.0f + ThreatArrows::RING_MIN + ThreatArrows::ARROW_LENGTH));
}

// The arena fills the disc: the centre at its middle, the rim at its edge, a point beyond the
// rim held on the disc; the map sits in the lower-left corner.
TEST_F(WorldAidsTest, MiniMapScalesTheArenaOntoItsDisc) {
    MiniMap* map = MiniMap::create();
    ASSERT_NE(map, nullptr);
    MiniMap::Picture picture;
    picture.arenaRadius = 10000.0f;
    picture.view = Rect(-640.0f, -360.0f, 1280.0f, 720.0f);
    picture.self = Vec2(5000.0f, 0.0f);
    picture.crown = Vec2(0.0f, -20000.0f);
    map->show(picture);
    const float half = MiniMap::DIAMETER * 0.5f;
    EXPECT_EQ(map->toMap(Vec2::ZERO), Vec2(half, half));
    EXPECT_NEAR(map->getSelfDot()->x, half + (half - 2.0f) * 0.5f, 1e-3f);
    EXPECT_NEAR(map->getCrownDot()->y, 2.0f, 1e-3f) << "beyond the rim, held on the disc";
    map->layout(engine::Size(800.0f, 600.0f));
    EXPECT_EQ(map->getPosition(), Vec2(MiniMap::MARGIN, MiniMap::MARGIN));

    picture.self.reset();
    picture.crown.reset();
    map->show(picture);
    EXPECT_FALSE(map->getSelfDot().has_value());
    EXPECT_FALSE(map->getCrownDot().has_value());
}

// The summary's words: the killer's name or a plain line without one, the rank or a dash, the
// time alive as minutes and seconds.
TEST_F(WorldAidsTest, DeathSummaryReadsAsThePlayerExpects) {
    DeathOverlay::Summary summary;
    summary.killer = "Marshmallow";
    summary.score = 123;
    summary.rank = 4;
    summary.timeAlive = 75.9f;
    summary.kills = 2;
    DeathOverlay* overlay = DeathOverlay::create(summary, engine::Size(1280.0f, 720.0f));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getHeadline()->getString(), "Blasted by Marshmallow");
    EXPECT_EQ(overlay->getValue(0)->getString(), "123");
    EXPECT_EQ(overlay->getValue(1)->getString(), "#4");
    EXPECT_EQ(overlay->getValue(2)->getString(), "1:15");
    EXPECT_EQ(overlay->getValue(3)->getString(), "2");
    EXPECT_EQ(overlay->getPosition(), Vec2(640.0f, 360.0f));

    summary.killer.clear();
    summary.rank = 0;
    EXPECT_EQ(DeathOverlay::headline(summary), "You were blasted");
    DeathOverlay* plain = DeathOverlay::create(summary, engine::Size(800.0f, 600.0f));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getValue(1)->getString(), "-");
    EXPECT_EQ(plain->getPosition(), Vec2(400.0f, 300.0f));
}
