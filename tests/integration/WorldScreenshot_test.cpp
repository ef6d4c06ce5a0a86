// The reading aids of a running match, drawn on the offscreen back end at the design size: the
// minimap and the arrows for big creatures coming from off screen, the names on light skins
// and on a giant, the shade beyond the rim and the summary over the arena after a death. Each
// must be drawn where a player can see it and must not cover the HUD.
#include "engine/director/Director.h"
#include "engine/render/Image.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "game/app/Res.h"
#include "game/match/NameTags.h"
#include "game/match/OfflineGame.h"
#include "game/progression/MissionManager.h"
#include "game/rules/KillPlayerSystem.h"
#include "game/rules/Player.h"
#include "game/simulation/Commands.h"
#include "game/simulation/IOEngine.h"
#include "game/ui/DeathOverlay.h"
#include "game/ui/DrawNodeExt.h"
#include "game/ui/MiniMap.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/ThreatArrows.h"
#include "game/ui/UserInterface.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using engine::Color4B;
using engine::Rect;
using engine::Vec2;
using testsupport::PixelRect;

namespace {

using testsupport::FRAME;
constexpr float W = 1280.0f;
constexpr float H = 720.0f;

struct Named {
    std::string what;
    Rect rect; // screen coordinates, y up
};

class WorldScreenshotTest : public testsupport::OffscreenTest {
protected:
    WorldScreenshotTest() : OffscreenTest(1280, 720) {}
    void SetUp() override {
        OffscreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        matchtest::resetMatchState();
        matchtest::addResourcePaths();
        matchtest::loadCatalogueOnce();
        User::COMPLETED_TUTORIAL = true;
        User::PLAYER_NAME = "Tester";
        Config::storeLocalBotNames();
    }
    void TearDown() override {
        OffscreenTest::TearDown();
        matchtest::clearMatchState();
    }

    // A match run undrawn for `seconds`, then drawn from the next render on.
    OfflineGame* startMatch(float seconds = 1.0f) {
        engine::Scene* scene = OfflineGame::createScene();
        if (!scene) return nullptr;
        auto* game = dynamic_cast<OfflineGame*>(scene->getChildren().front());
        director()->replaceScene(scene);
        director()->setRenderer(nullptr);
        runFrames(seconds);
        director()->setRenderer(renderer());
        return game;
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    // Frames undrawn (drawing every frame of a warm-up costs seconds); the renderer is put
    // back afterwards.
    static void runFrames(float seconds) {
        engine::Renderer* drawing = director()->getRenderer();
        director()->setRenderer(nullptr);
        for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5f); ++i) director()->step(FRAME);
        director()->setRenderer(drawing);
    }
    static iocore::IOEngine* engine() { return iocore::IOEngine::instance; }

    // A node's box on the screen (through the scene camera), y up.
    static Rect screenRect(const engine::Node* node) {
        const Rect box = node->getBoundingBox();
        const engine::Node* parent = node->getParent();
        const engine::Camera2D* camera = node->getScene()->getCamera();
        const Vec2 a = camera->worldToScreen(parent->convertToWorldSpace(box.origin));
        const Vec2 b = camera->worldToScreen(
            parent->convertToWorldSpace(box.origin + Vec2(box.size.width, box.size.height)));
        return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                    std::fabs(b.y - a.y));
    }
    static Rect around(Vec2 p, float half) {
        return Rect(p.x - half, p.y - half, 2.0f * half, 2.0f * half);
    }
    // The HUD's own elements as the player sees them: buttons, the scoreboard's shown rows and
    // its stats line.
    static std::vector<Named> hudRects(OfflineGame* game) {
        std::vector<Named> rects;
        UserInterface* ui = game->getUI();
        rects.push_back({"bomb button", screenRect(ui->getBombButton())});
        rects.push_back({"boost button", screenRect(ui->getBoostButton())});
        rects.push_back({"exit button", screenRect(ui->getExitButton())});
        if (Scoreboard* board = game->getScoreboard()) {
            for (size_t i = 0; i < board->getCards().size(); ++i) {
                const auto& card = board->getCards()[i];
                if (card.background->getOpacity() > 0)
                    rects.push_back(
                        {"scoreboard row " + std::to_string(i), screenRect(card.background)});
            }
            if (board->getKillsLabel())
                rects.push_back({"kills line", screenRect(board->getKillsLabel())});
        }
        return rects;
    }
    static bool insideScreen(const Rect& r) {
        return r.getMinX() >= 0.0f && r.getMinY() >= 0.0f && r.getMaxX() <= W && r.getMaxY() <= H;
    }
    static bool overlaps(const Rect& a, const Rect& b) {
        return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() &&
               a.getMinY() < b.getMaxY() && b.getMinY() < a.getMaxY();
    }
    static void expectClearOf(const Rect& r, const std::vector<Named>& hud,
                              const std::string& what) {
        EXPECT_TRUE(insideScreen(r)) << what << " at (" << r.origin.x << ", " << r.origin.y
                                     << ") size " << r.size.width << " x " << r.size.height;
        for (const Named& n : hud)
            EXPECT_FALSE(overlaps(r, n.rect)) << what << " covers " << n.what;
    }
    // Pixels of the screen rectangle for which `is` holds.
    size_t count(const engine::Image& image, const Rect& r,
                 const std::function<bool(const uint8_t*)>& is) const {
        const PixelRect p = pixelRectOf(r);
        size_t n = 0;
        for (int y = std::max(0, p.y); y < std::min(image.height(), p.y + p.height); ++y)
            for (int x = std::max(0, p.x); x < std::min(image.width(), p.x + p.width); ++x)
                n += is(image.data() + (static_cast<size_t>(y) * image.width() + x) * 4) ? 1 : 0;
        return n;
    }
    static bool dark(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 60; }
    static bool white(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 215; }
    static bool red(const uint8_t* p) { return p[0] > 150 && p[1] < 90 && p[2] < 110; }
    static bool gold(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 90; }

    // The first bot of the registry.
    static Player* aBot() {
        for (const auto& [id, player] : engine()->_players)
            if (id != 0 && player && !player->isDead()) return player;
        return nullptr;
    }
};

} // namespace

// The minimap in the lower-left corner: the rim, the player's white dot where the player is and
// the crown holder's gold one; and a red arrow on the side a big creature comes from.
TEST_F(WorldScreenshotTest, MiniMapAndThreatArrowsSitClearOfTheHud) {
    OfflineGame* game = startMatch(1.5f);
    ASSERT_NE(game, nullptr);
    Player* local = game->getLocalPlayer();
    Player* giant = aBot();
    ASSERT_TRUE(local && giant);
    // A giant beyond the right edge of the screen, heading for the player.
    giant->setMass(local->getMass() * 40);
    giant->setPosition(local->getPosition() + Vec2(640.0f + giant->getRadius() + 300.0f, 0.0f));
    giant->setAngle(180);
    const engine::Image image = render(0.0f); // no tick in this frame: the heading stays
    keep(image, "minimap-and-arrows");

    const MiniMap* map = game->getOverlays().getMiniMap();
    ASSERT_NE(map, nullptr);
    const Rect mapRect = screenRect(map);
    const std::vector<Named> hud = hudRects(game);
    expectClearOf(mapRect, hud, "the minimap");
    EXPECT_NEAR(mapRect.size.width, MiniMap::DIAMETER, 1.0f);

    // The player's dot, where the player stands on the scaled arena.
    const auto self = map->getSelfDot();
    ASSERT_TRUE(self.has_value());
    const Vec2 selfOnScreen = mapRect.origin + *self;
    EXPECT_GT(count(image, around(selfOnScreen, 2.0f), white), 8u) << "white dot of the player";
    // The rim: red along the disc's edge, left of the centre.
    const Vec2 rimLeft = mapRect.origin + Vec2(1.5f, MiniMap::DIAMETER * 0.5f);
    EXPECT_GT(count(image, around(rimLeft, 3.0f), red), 4u) << "the rim";
    // The leader's crown, as a gold dot where the leader is.
    const auto crown = map->getCrownDot();
    ASSERT_TRUE(crown.has_value()) << "a crown holder";
    const Player* leader = engine()->_players.get(game->getCrownedPlayerId());
    ASSERT_TRUE(leader && leader->hasCrown() && leader != local);
    EXPECT_EQ(*crown, map->toMap(leader->getPosition()));
    EXPECT_GT(count(image, around(mapRect.origin + *crown, 2.0f), gold), 6u) << "gold crown dot";

    // The giant off screen to the right and coming: one arrow, right of the centre.
    const ThreatArrows* arrows = game->getOverlays().getThreatArrows();
    ASSERT_NE(arrows, nullptr);
    ASSERT_EQ(arrows->getTips().size(), 1u);
    const Vec2 tip = arrows->getTips().front();
    EXPECT_GT(tip.x, W * 0.5f + 100.0f);
    EXPECT_NEAR(tip.y, H * 0.5f, 2.0f);
    const Rect arrowRect(tip.x - ThreatArrows::ARROW_LENGTH, tip.y - ThreatArrows::ARROW_HALF_WIDTH,
                         ThreatArrows::ARROW_LENGTH, 2.0f * ThreatArrows::ARROW_HALF_WIDTH);
    EXPECT_GT(count(image, arrowRect, red), 60u) << "a red arrowhead";
    expectClearOf(arrowRect, hud, "the arrow");
    EXPECT_FALSE(overlaps(arrowRect, mapRect));

    // The arrows' ring at its largest keeps every direction clear of the HUD.
    const float ring =
        ThreatArrows::ringRadius(1.0e6f, engine::Size(W, H)) + ThreatArrows::ARROW_LENGTH;
    for (int degrees = 0; degrees < 360; degrees += 5) {
        const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
        const Rect at = around(Vec2(W * 0.5f, H * 0.5f) + Vec2(std::cos(a), std::sin(a)) * ring,
                               ThreatArrows::ARROW_HALF_WIDTH);
        expectClearOf(at, hud, "an arrow at " + std::to_string(degrees) + " degrees");
        EXPECT_FALSE(overlaps(at, mapRect)) << degrees;
    }

    // Beyond the rim the floor is shaded: the shade is part of the world.
    EXPECT_NE(game->getArenaOutside(), nullptr);
}

// The floor outside the rim is visibly darker than inside it.
TEST_F(WorldScreenshotTest, OutsideTheRimLooksDifferent) {
    OfflineGame* game = startMatch(1.0f);
    ASSERT_NE(game, nullptr);
    Player* local = game->getLocalPlayer();
    // The player near the rim's right edge: the right of the screen shows the outside. (A
    // jump through the target position: the trail starts again there.)
    const float rim = static_cast<float>(Config::MAP_RADIUS);
    local->setTargetPosition(Vec2(rim - 300.0f, 0.0f), 180);
    runFrames(FRAME * 2);
    const engine::Image image = render(0.0f);
    keep(image, "arena-rim");

    const engine::Camera2D* camera = director()->getRunningScene()->getCamera();
    const float rimX = camera->worldToScreen(Vec2(rim, 0.0f)).x;
    ASSERT_GT(rimX, 850.0f);
    ASSERT_LT(rimX, 1000.0f);
    auto mean = [&](const Rect& r) {
        const PixelRect p = pixelRectOf(r);
        double sum = 0.0;
        size_t n = 0;
        for (int y = p.y; y < p.y + p.height; ++y)
            for (int x = p.x; x < p.x + p.width; ++x) {
                const uint8_t* px = image.data() + (static_cast<size_t>(y) * image.width() + x) * 4;
                sum += (px[0] + px[1] + px[2]) / 3.0;
                ++n;
            }
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    // Strips right of the creature, between the scoreboard and the bomb button: inside and
    // outside the rim.
    const double inside = mean(Rect(rimX - 200.0f, 310.0f, 50.0f, 80.0f));
    const double outside = mean(Rect(rimX + 15.0f, 310.0f, 50.0f, 80.0f));
    EXPECT_LT(outside, inside * 0.75) << "inside " << inside << ", outside " << outside;
}

// Names carry a dark outline, so white letters stay readable on the lightest skins; a giant's
// name keeps to a readable size that leaves the HUD alone.
TEST_F(WorldScreenshotTest, NamesAreOutlinedOnLightSkinsAndGiantsNamesStaySmall) {
    OfflineGame* game = startMatch(1.0f);
    ASSERT_NE(game, nullptr);
    Player* local = game->getLocalPlayer();
    for (const int32_t skin : {24, 16, 8}) { // Boo, Moo, Sunny: the lightest bodies
        SCOPED_TRACE(skin);
        const Mission* mission = MissionManager::instance().findBySkinId(skin);
        ASSERT_NE(mission, nullptr);
        local->setSprite(mission->skin, MissionManager::instance(), engine()->random());
        local->setMass(local->getMass());
        runFrames(0.3f); // the name grows in
        engine::Label* name = local->getNameLabel();
        ASSERT_NE(name, nullptr);
        const Rect nameRect = screenRect(name);
        EXPECT_GT(nameRect.size.height, 6.0f) << "a name one can read";

        // With and without the name, in the same frame: what the name adds inside its box.
        const engine::Image shown = render(0.0f);
        name->setVisible(false);
        const engine::Image hidden = render(0.0f);
        name->setVisible(true);
        keep(shown, "name-on-skin-" + std::to_string(skin));
        const size_t darkShown = count(shown, nameRect, dark);
        const size_t outline = darkShown - std::min(darkShown, count(hidden, nameRect, dark));
        const size_t letters = count(shown, nameRect, white);
        EXPECT_GT(letters, 20u) << "white letters";
        EXPECT_GT(outline, letters / 3)
            << "a dark rim around the letters: " << outline << " dark, " << letters << " white";
    }

    // A giant next to the player: its body fills the screen, its name does not.
    Player* giant = aBot();
    ASSERT_NE(giant, nullptr);
    giant->setMass(Config::BASE_MASS * 4000);
    giant->setPosition(local->getPosition() + Vec2(0.0f, 120.0f));
    runFrames(0.5f); // its name has grown as far as it may
    giant->setPosition(local->getPosition() + Vec2(0.0f, 120.0f));
    const engine::Image image = render(0.0f);
    keep(image, "giant-name");
    const Rect giantName = screenRect(giant->getNameLabel());
    EXPECT_LE(giantName.size.height, NameTags::MAX_SCREEN_HEIGHT * 1.5f);
    EXPECT_LE(giantName.size.width, NameTags::MAX_SCREEN_WIDTH + 1.0f);
    EXPECT_GT(giantName.size.height, 8.0f);
    expectClearOf(giantName, hudRects(game), "the giant's name");
}

// After a death by a bot's bomb, before the fade: the bot's name, the score, rank, time alive
// and kills in a panel in the middle of the screen, the HUD's corners left free.
TEST_F(WorldScreenshotTest, DeathOverlayNamesTheKillerOverTheArena) {
    OfflineGame* game = startMatch(1.5f);
    ASSERT_NE(game, nullptr);
    Player* local = game->getLocalPlayer();
    Player* killer = aBot();
    ASSERT_TRUE(local && killer);
    const uint32_t score = local->getScore();
    const float bornAt = 0.0f;
    const float diedAt = iocore::Time::_time;
    engine()->pushCommand(
        KillPlayer(0, static_cast<int32_t>(killer->getId()), local->getPosition(), 0.0f));
    director()->setRenderer(nullptr);
    // The end comes 0.7 s after the death; the panel then fades in over a quarter second.
    runFrames(KillPlayerSystem::END_GAME_DELAY + DeathOverlay::FADE_IN + 0.2f);
    director()->setRenderer(renderer());
    ASSERT_FALSE(game->isReturningToMain()) << "the panel shows before the fade";
    const engine::Image image = render(FRAME);
    keep(image, "death-overlay");

    const DeathOverlay* overlay = game->getOverlays().getDeathOverlay();
    ASSERT_NE(overlay, nullptr);
    const DeathOverlay::Summary& summary = overlay->getSummary();
    EXPECT_EQ(summary.killer, killer->getDisplayName());
    EXPECT_EQ(overlay->getHeadline()->getString(), "Blasted by " + killer->getDisplayName());
    EXPECT_EQ(summary.score, score);
    EXPECT_EQ(summary.rank, local->getRank());
    EXPECT_NEAR(summary.timeAlive, diedAt - bornAt, 0.05f) << "time alive, not match time";
    EXPECT_EQ(summary.kills, 0);
    EXPECT_EQ(overlay->getValue(2)->getString(), Res::formatTime(static_cast<int>(diedAt)));

    const Rect panel = screenRect(overlay);
    expectClearOf(panel, hudRects(game), "the death panel");
    EXPECT_FALSE(overlaps(panel, screenRect(game->getOverlays().getMiniMap())));
    // Drawn: the dark panel, the red headline, white figures.
    const Rect headline = screenRect(overlay->getHeadline());
    EXPECT_GT(count(image, headline, red), 40u) << "the headline";
    for (int row = 0; row < 4; ++row)
        EXPECT_GT(count(image, screenRect(overlay->getValue(row)), white), 10u) << row;
    const Rect body(panel.origin.x + 8.0f, panel.origin.y + 8.0f, 20.0f, 40.0f);
    EXPECT_GT(count(image, body, dark), 700u) << "the panel behind the text";

    // The flow goes on as before: the fade starts two seconds after the end.
    runFrames(2.0f);
    EXPECT_TRUE(game->isReturningToMain());
}

namespace {

struct WorldWindow {
    int width, height;
    const char* name;
};

// A match whose window is dragged from 16:9 to another shape.
class WorldResizeTest : public WorldScreenshotTest,
                        public ::testing::WithParamInterface<WorldWindow> {
protected:
    WorldResizeTest() {
        _width = GetParam().width;
        _height = GetParam().height;
    }
    void SetUp() override {
        WorldScreenshotTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        director()->setDesignResolutionSize(1280.0f, 720.0f);
        director()->setFrameSize(1280.0f, 720.0f);
        director()->setDesignResolutionSize(1280.0f, 720.0f);
    }
    static engine::Size visible() { return director()->getVisibleSize(); }
    static bool within(const Rect& r, const engine::Size& screen) {
        return r.getMinX() >= 0.0f && r.getMinY() >= 0.0f && r.getMaxX() <= screen.width &&
               r.getMaxY() <= screen.height;
    }
};

} // namespace

// After the resize the minimap is back in the lower-left corner, the arrows keep clear of the
// HUD in every direction, and the death panel is in the middle of the new screen.
TEST_P(WorldResizeTest, AidsFollowTheWindowAndKeepClearOfTheHud) {
    OfflineGame* game = startMatch(1.5f);
    ASSERT_NE(game, nullptr);
    director()->setRenderer(nullptr);
    director()->setFrameSize(static_cast<float>(GetParam().width),
                             static_cast<float>(GetParam().height));
    runFrames(0.5f);
    const engine::Size screen = visible();
    ASSERT_NE(screen.width, 1280.0f) << "the visible area changed";

    Player* local = game->getLocalPlayer();
    Player* giant = aBot();
    ASSERT_TRUE(local && giant);
    giant->setMass(local->getMass() * 40);
    const std::vector<Named> hud = hudRects(game);
    const Rect mapRect = screenRect(game->getOverlays().getMiniMap());
    EXPECT_NEAR(mapRect.getMinX(), MiniMap::MARGIN, 1.0f);
    EXPECT_NEAR(mapRect.getMinY(), MiniMap::MARGIN, 1.0f);
    EXPECT_TRUE(within(mapRect, screen));
    for (const Named& n : hud) EXPECT_FALSE(overlaps(mapRect, n.rect)) << "minimap and " << n.what;

    // A giant coming from each direction in turn, just off screen.
    const ThreatArrows* arrows = game->getOverlays().getThreatArrows();
    for (int degrees = 0; degrees < 360; degrees += 15) {
        SCOPED_TRACE(degrees);
        const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
        const Vec2 d(std::cos(a), std::sin(a));
        const float reach = 0.5f * std::hypot(screen.width, screen.height) + giant->getRadius();
        giant->setPosition(local->getPosition() + d * (reach + 50.0f));
        giant->setAngle(
            static_cast<int16_t>(std::lround(std::atan2(-d.y, -d.x) * 180.0f / 3.14159265f)));
        director()->step(0.0f);
        ASSERT_EQ(arrows->getTips().size(), 1u);
        const Vec2 tip = arrows->getTips().front();
        const Vec2 centre(screen.width * 0.5f, screen.height * 0.5f);
        const float ring = (tip - centre).length() - ThreatArrows::ARROW_LENGTH;
        const Rect box = ThreatArrows::arrowBox(centre, (tip - centre).getNormalized(), ring);
        EXPECT_TRUE(within(box, screen));
        for (const Named& n : hud) EXPECT_FALSE(overlaps(box, n.rect)) << "arrow and " << n.what;
        EXPECT_FALSE(overlaps(box, mapRect));
        EXPECT_GT(ring, local->getRadius() / director()->getRunningScene()->getCamera()->getZoom())
            << "outside the creature";
    }

    director()->setRenderer(renderer());
    const engine::Image image = render(0.0f);
    keep(image, std::string("arrows-") + GetParam().name);

    // A death after the resize: the panel in the middle of this screen.
    giant->setPosition(local->getPosition() + Vec2(0.0f, 5000.0f));
    engine()->pushCommand(
        KillPlayer(0, static_cast<int32_t>(giant->getId()), local->getPosition(), 0.0f));
    director()->setRenderer(nullptr);
    runFrames(KillPlayerSystem::END_GAME_DELAY + DeathOverlay::FADE_IN + 0.2f);
    director()->setRenderer(renderer());
    const engine::Image dead = render(FRAME);
    keep(dead, std::string("death-overlay-") + GetParam().name);
    const DeathOverlay* overlay = game->getOverlays().getDeathOverlay();
    ASSERT_NE(overlay, nullptr);
    const Rect panel = screenRect(overlay);
    EXPECT_NEAR(panel.getMidX(), screen.width * 0.5f, 1.0f);
    EXPECT_TRUE(panel.containsPoint(Vec2(screen.width * 0.5f, screen.height * 0.5f)))
        << "over the middle (lowered only as far as the scoreboard needs)";
    EXPECT_TRUE(within(panel, screen));
    for (const Named& n : hudRects(game)) EXPECT_FALSE(overlaps(panel, n.rect)) << n.what;
}

INSTANTIATE_TEST_SUITE_P(Windows, WorldResizeTest,
                         ::testing::Values(WorldWindow{800, 600, "800x600"},
                                           WorldWindow{2560, 1080, "2560x1080"}),
                         [](const ::testing::TestParamInfo<WorldWindow>& info) {
                             return std::string(info.param.name);
                         });
