// Whole offline matches driven headless through Director::step with scripted touches: the
// menu's Play button, a death and the way back; the autopilot; and what a player sees.
#include "engine/input/EventDispatcher.h"
#include "engine/render/Image.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "game/app/HeadlessMatch.h"
#include "game/match/OfflineGame.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/ui/DrawNodeExt.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "support/NodeSearch.h"
#include "support/PlaceholderMenu.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

using engine::Vec2;

namespace {

using matchtest::runningMatch;
using testsupport::FRAME;
using testsupport::screenCentreOf;

void tapScreenAt(const Vec2& screenPoint) {
    engine::EventDispatcher* touches = engine::Director::getInstance()->getEventDispatcher();
    touches->dispatchTouchBegan(screenPoint);
    touches->dispatchTouchEnded(screenPoint);
}

// A thumb on the joystick: down anywhere, slide inside the ring towards the heading, up.
void steer(UserInterface* ui, float degrees) {
    engine::EventDispatcher* touches = engine::Director::getInstance()->getEventDispatcher();
    if (!touches->dispatchTouchBegan(ui->getScreenCentre())) return;
    const Vec2 slide = ui->getRingPosition() + polar_to_cart(deg_to_rad(degrees), 100.0f);
    touches->dispatchTouchMoved(slide);
    touches->dispatchTouchEnded(slide);
}

bool menuIsRunning() {
    return matchtest::mainMenuIsRunning();
}

class OfflineMatchTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        matchtest::loadCatalogueOnce();
    }

    // Steps until the condition holds or the time runs out; whether it held.
    bool runUntil(const std::function<bool()>& condition, float seconds,
                  const std::function<void()>& beforeFrame = nullptr) {
        for (int i = 0; i < static_cast<int>(seconds / FRAME); ++i) {
            if (condition()) return true;
            if (beforeFrame) beforeFrame();
            step();
        }
        return condition();
    }
};

} // namespace

// From a menu's Play button into a match, steered by touches into a bot's bomb until the
// creature dies, and back to the menu with the match's records saved.
TEST_F(OfflineMatchTest, PlayDieAndReturnToTheMenuWithTheProfileStored) {
    director->runWithScene(PlaceholderMenu::createScene());
    step(0.0f);
    auto* menu = dynamic_cast<PlaceholderMenu*>(director->getRunningScene()->getChildren().front());
    ASSERT_NE(menu->getPlayButton(), nullptr);
    std::srand(matchtest::SEED); // the menu seeds from the clock
    tapScreenAt(screenCentreOf(menu->getPlayButton()));
    step();
    OfflineGame* game = runningMatch();
    ASSERT_NE(game, nullptr) << "Play started an offline match";
    game->retain();

    run(1.0f);
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    ASSERT_NE(engine, nullptr);
    Player* local = game->getLocalPlayer();
    ASSERT_NE(local, nullptr);

    // The heaviest bot walks up to the creature and lays an egg where it stands.
    Player* bot = nullptr;
    for (const auto& [id, p] : engine->_players)
        if (id != 0 && (!bot || p->getMass() > bot->getMass())) bot = p;
    ASSERT_NE(bot, nullptr);
    bot->setPosition(local->getPosition());
    engine->pushCommand(DropBomb(bot->getId()));
    step();
    ASSERT_FALSE(engine->_bombs.empty());
    const Vec2 bomb = engine->_bombs.begin()->second->getPosition();
    // Then it goes far away, so that it cannot keep feeding the egg and postponing the blast.
    bot->setPosition(bomb.getNormalized() * -8000.0f);

    // The player keeps steering back into the middle of it.
    const bool died = runUntil([&] { return local->isDead(); }, 10.0f,
                               [&] {
                                   if (iocore::Time::_time > game->getNextTickTime()) {
                                       const Vec2 to = bomb - local->getPosition();
                                       steer(game->getUI(), rad_to_deg(std::atan2(to.y, to.x)));
                                   }
                               });
    ASSERT_TRUE(died) << "the blast caught the creature";
    const float diedAt = iocore::Time::_time;

    // No rewarded video: 0.7 s to the end callback, 2 s without an offer, 0.5 s of fade.
    ASSERT_TRUE(runUntil(menuIsRunning, 5.0f));
    EXPECT_TRUE(game->isReturningToMain());
    EXPECT_EQ(iocore::IOEngine::instance, nullptr);
    EXPECT_EQ(Locater::_game, nullptr);
    EXPECT_EQ(User::KILL_COUNT, 0);
    EXPECT_EQ(User::SESSION_HIGH_SCORE, 0);
    // The time alive, from the first frame to the blast; not the 0.7 s and 2 s that follow.
    EXPECT_NEAR(User::LAST_TIME, diedAt, 1.5f / 60.0f);
    EXPECT_GT(User::LAST_SCORE, 0);

    engine::SettingsStore onDisk(engine::SettingsStore::shared().getFilePath());
    EXPECT_DOUBLE_EQ(onDisk.getDouble("LAST_TIME"), static_cast<double>(User::LAST_TIME));
    EXPECT_EQ(onDisk.getInt("LAST_SCORE"), User::LAST_SCORE);
    EXPECT_EQ(onDisk.getInt("LIFETIME_DURATION_PLAYED"),
              static_cast<int>(User::LIFETIME_DURATION_PLAYED));
    EXPECT_EQ(onDisk.getInt("LIFETIME_DURATION_PLAYED"), static_cast<int>(User::LAST_TIME));
    game->release();
}

// The autopilot plays through the HUD: its decisions reach the creature through the joystick,
// so the heading the creature takes is the knob's direction.
TEST_F(OfflineMatchTest, AutopilotSteersThroughTheJoystick) {
    HeadlessMatch::Options options;
    options.frames = 360;
    HeadlessMatch match(options);
    ASSERT_TRUE(match.begin());
    step(0.0f);
    const Vec2 start = match.game()->getLocalPlayer()->getPosition();
    const int stepped = match.run();
    EXPECT_GT(stepped, 0);
    if (match.isMatchOver()) GTEST_SKIP() << "the creature died early; nothing more to check";

    EXPECT_GT(match.autopilot().getDecisions(), 30) << "one decision per tick, 8 a second";
    Player* local = match.game()->getLocalPlayer();
    EXPECT_GT(local->getPosition().distance(start), 100.0f);
    const int joystick = match.game()->getUI()->getInputAngle(0);
    EXPECT_EQ(static_cast<int16_t>(local->getAngle()), joystick);
    EXPECT_FALSE(match.scoreboard().empty());
    EXPECT_NE(match.report().find("food checks"), std::string::npos);
}

namespace {

// A running match drawn on the offscreen back end at the game's design size.
class MatchScreenshotTest : public testsupport::OffscreenTest {
protected:
    MatchScreenshotTest() : OffscreenTest(1280, 720) {}
    void SetUp() override {
        OffscreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        matchtest::resetMatchState();
        matchtest::addResourcePaths();
        matchtest::loadCatalogueOnce();
    }
    void TearDown() override {
        OffscreenTest::TearDown();
        matchtest::clearMatchState();
    }

    static bool colourful(const uint8_t* p) {
        const int hi = std::max({p[0], p[1], p[2]});
        const int lo = std::min({p[0], p[1], p[2]});
        return hi > 110 || hi - lo > 60;
    }
    // Share of the region's pixels that stand out from the dark floor.
    static float colourfulShare(const engine::Image& image, const testsupport::PixelRect& r) {
        size_t hits = 0, total = 0;
        for (int y = std::max(0, r.y); y < std::min(image.height(), r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(image.width(), r.x + r.width); ++x) {
                ++total;
                if (colourful(image.data() + (static_cast<size_t>(y) * image.width() + x) * 4))
                    ++hits;
            }
        return total ? static_cast<float>(hits) / static_cast<float>(total) : 0.0f;
    }
    static float meanBrightness(const engine::Image& image, const testsupport::PixelRect& r) {
        double sum = 0.0;
        size_t total = 0;
        for (int y = std::max(0, r.y); y < std::min(image.height(), r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(image.width(), r.x + r.width); ++x) {
                const uint8_t* p = image.data() + (static_cast<size_t>(y) * image.width() + x) * 4;
                sum += (p[0] + p[1] + p[2]) / 3.0;
                ++total;
            }
        return total ? static_cast<float>(sum / static_cast<double>(total)) : 0.0f;
    }
    testsupport::PixelRect screenRectOf(const engine::Node* node) const {
        const engine::Rect box = node->getBoundingBox();
        const engine::Node* parent = node->getParent();
        const engine::Camera2D* camera = node->getScene()->getCamera();
        const Vec2 a = camera->worldToScreen(parent->convertToWorldSpace(box.origin));
        const Vec2 b = camera->worldToScreen(
            parent->convertToWorldSpace(box.origin + Vec2(box.size.width, box.size.height)));
        return pixelRectOf(engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y),
                                        std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
    }
};

} // namespace

// What a player must see: the creature at the centre, pellets, its bomb with the danger zone,
// the HUD buttons and the scoreboard rows with its own row highlighted.
TEST_F(MatchScreenshotTest, RunningMatchShowsWhatThePlayerNeeds) {
    User::COMPLETED_TUTORIAL = true;
    User::WATCHED_BEGIN_VIDEO = true; // a bigger start: a bomb zone well beyond the body
    User::PLAYER_NAME = "Tester";
    Config::storeLocalBotNames();
    engine::Scene* scene = OfflineGame::createScene();
    ASSERT_NE(scene, nullptr);
    auto* game = dynamic_cast<OfflineGame*>(scene->getChildren().front());
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(scene);
    director->setRenderer(nullptr); // the rules run undrawn until the picture is taken
    for (int i = 0; i < 90; ++i) director->step(FRAME);
    EXPECT_TRUE(game->isBackgroundScrolledByShader());

    UserInterface* ui = game->getUI();
    tapScreenAt(screenCentreOf(ui->getBombButton()));
    for (int i = 0; i < 30; ++i) director->step(FRAME);
    ASSERT_FALSE(iocore::IOEngine::instance->_bombs.empty()) << "the bomb button laid an egg";
    Bomb* bomb = iocore::IOEngine::instance->_bombs.begin()->second;

    director->setRenderer(renderer());
    const engine::Image image = render(FRAME);
    keep(image, "offline-match.png");

    // The creature sits at the screen centre.
    EXPECT_GT(colourfulShare(image, {620, 340, 40, 40}), 0.6f) << "creature at the centre";

    // Its bomb: the egg at the drop point and the light zone around it.
    const Vec2 egg = director->getRunningScene()->getCamera()->worldToScreen(bomb->getPosition());
    const int ex = static_cast<int>(egg.x), ey = 720 - static_cast<int>(egg.y);
    EXPECT_GT(colourfulShare(image, {ex - 6, ey - 6, 12, 12}), 0.5f) << "the egg";
    const float zone = static_cast<float>(bomb->getRadius()) * 0.6f;
    const Vec2 away = (egg - Vec2(640.0f, 360.0f)).getNormalized();
    const Vec2 inZone = egg + (away.length() > 0.5f ? away : Vec2(1.0f, 0.0f)) * zone;
    const float lit = meanBrightness(
        image, {static_cast<int>(inZone.x) - 4, 720 - static_cast<int>(inZone.y) - 4, 8, 8});
    const float floor = meanBrightness(image, {200, 560, 40, 40});
    EXPECT_GT(lit, floor + 12.0f) << "the danger zone lightens the floor";

    // Pellets: the food colours scattered over the arena.
    size_t pellets = 0;
    for (const engine::Color4F& c : NewFood::COLORS)
        pellets += testsupport::countMatches(image, {100, 100, 800, 520},
                                             engine::Color4B(static_cast<uint8_t>(c.r * 255),
                                                             static_cast<uint8_t>(c.g * 255),
                                                             static_cast<uint8_t>(c.b * 255), 255),
                                             24);
    EXPECT_GT(pellets, 30u) << "pellets in view";

    // The HUD's buttons.
    EXPECT_GT(colourfulShare(image, screenRectOf(ui->getBombButton())), 0.4f) << "bomb button";
    EXPECT_GT(colourfulShare(image, screenRectOf(ui->getBoostButton())), 0.4f) << "boost button";
    EXPECT_GT(colourfulShare(image, screenRectOf(ui->getExitButton())), 0.3f) << "exit button";

    // The scoreboard: the leaders' rows and the player's own orange row.
    Scoreboard* board = game->getScoreboard();
    ASSERT_NE(board, nullptr);
    const auto& local = board->getCards()[static_cast<size_t>(board->getLocalRow())];
    const testsupport::PixelRect localRow = screenRectOf(local.background);
    EXPECT_GT(testsupport::countMatches(image, localRow, engine::Color4B(205, 117, 29, 255), 12),
              static_cast<size_t>(localRow.width * localRow.height) / 2)
        << "the player's row is orange";
    const testsupport::PixelRect firstRow = screenRectOf(board->getCards()[0].background);
    EXPECT_GT(colourfulShare(image, firstRow), 0.03f) << "text on the leader's row";
    EXPECT_LT(meanBrightness(image, firstRow), floor + 20.0f) << "dark row behind the text";
}

// The floor stays put in the world: between two frames the picture under the view moves by
// exactly what the camera moved, not with the screen.
TEST_F(MatchScreenshotTest, FloorScrollsWithTheCamera) {
    User::COMPLETED_TUTORIAL = true;
    engine::Scene* scene = OfflineGame::createScene();
    ASSERT_NE(scene, nullptr);
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(scene);
    director->setRenderer(nullptr);
    for (int i = 0; i < 60; ++i) director->step(FRAME);
    director->setRenderer(renderer());

    engine::Camera2D* camera = director->getRunningScene()->getCamera();
    // Each picture shows the camera as the step that drew it left it.
    const engine::Image first = render(FRAME);
    const Vec2 before = camera->getPosition();
    for (int i = 0; i < 5; ++i) render(FRAME);
    const engine::Image second = render(FRAME);
    const Vec2 moved = camera->getPosition() - before;
    const int dx = static_cast<int>(std::lround(moved.x));
    const int dy = static_cast<int>(std::lround(moved.y));
    ASSERT_GT(std::abs(dx) + std::abs(dy), 4) << "the creature moved the camera";

    // A floor strip away from the creature and the HUD, compared as if scrolled and as if
    // fixed to the screen.
    auto differs = [&](int shiftX, int shiftY) {
        size_t count = 0;
        for (int y = 560; y < 640; ++y)
            for (int x = 200; x < 700; ++x) {
                const uint8_t* a =
                    first.data() + (static_cast<size_t>(y - shiftY) * 1280 + (x + shiftX)) * 4;
                const uint8_t* b = second.data() + (static_cast<size_t>(y) * 1280 + x) * 4;
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24)
                    ++count;
            }
        return count;
    };
    const size_t scrolled = differs(dx, dy);
    const size_t fixed = differs(0, 0);
    EXPECT_LT(scrolled * 4, fixed) << "scrolled " << scrolled << " vs fixed " << fixed;
}
