// The menu and a running match after the window is resized to 4:3 (800 x 600) and to 21:9
// (2560 x 1080), drawn on the offscreen back end: every element inside the visible area, the
// menu's column in the middle, the HUD's pieces apart from each other and the floor under the
// whole screen. Boxes are compared with the screen, never exact pixels, so other glyph metrics
// do not matter.
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Image.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scale9Sprite.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/menus/MainMenu.h"
#include "game/menus/SettingsMenu.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/DesktopPlatformBackend.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/ui/Dialog.h"
#include "game/ui/DrawNodeExt.h"
#include "game/ui/IOEditBox.h"
#include "game/ui/KeyHints.h"
#include "game/ui/PlatformDialogs.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

using testsupport::FRAME;

struct WindowShape {
    int width;
    int height;
    // The size the window passes through on its way there, from the 16:9 it starts at.
    int viaWidth;
    int viaHeight;
    const char* name;
};

// Test names and messages show the window, not the record's bytes.
void PrintTo(const WindowShape& window, std::ostream* out) {
    *out << window.name;
}

// The box a node covers on the screen, in visible-area units (through the scene camera).
Rect screenBox(const engine::Node* node) {
    const Size size = node->getContentSize();
    const engine::Camera2D* camera = node->getScene() ? node->getScene()->getCamera() : nullptr;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const Vec2& corner :
         {Vec2(0, 0), Vec2(size.width, 0), Vec2(0, size.height), Vec2(size.width, size.height)}) {
        Vec2 p = node->convertToWorldSpace(corner);
        if (camera) p = camera->worldToScreen(p);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect unite(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool overlap(const Rect& a, const Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

::testing::AssertionResult inside(const Rect& box, const Size& visible, const char* what) {
    constexpr float SLACK = 0.5f;
    if (box.size.width > 0 && box.getMinX() >= -SLACK && box.getMinY() >= -SLACK &&
        box.getMaxX() <= visible.width + SLACK && box.getMaxY() <= visible.height + SLACK)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << what << " spans (" << box.getMinX() << ", " << box.getMinY() << ") to ("
           << box.getMaxX() << ", " << box.getMaxY() << "), the screen is " << visible.width
           << " x " << visible.height;
}

class ResizeScreenshotTest : public testsupport::OffscreenTest,
                             public ::testing::WithParamInterface<WindowShape> {
protected:
    ResizeScreenshotTest() : OffscreenTest(GetParam().width, GetParam().height) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        matchtest::resetMatchState();
        matchtest::addResourcePaths();
        engine::FileUtils& files = engine::FileUtils::shared();
        _savedWritable = files.getWritablePath();
        files.setWritablePath(testsupport::scratchDirectory("data"));
        engine::SettingsStore::shared().reload();
        AnalyticsHelper::instance =
            AnalyticsHelper::Builder("1.5.1", std::make_shared<RecordingAnalyticsBackend>())
                .build("game-key", "secret-key");
        PlatformServices::setBackend(std::make_shared<RecordingPlatformBackend>());
        matchtest::loadCatalogueOnce();

        // The game's design, in a window that opens at 16:9 and is then dragged to its size.
        engine::Director* director = engine::Director::getInstance();
        director->setDesignResolutionSize(1280.0f, 720.0f);
        director->setFrameSize(1280.0f, 720.0f);
        director->setDesignResolutionSize(1280.0f, 720.0f);
    }

    void TearDown() override {
        engine::Director::getInstance()->reset();
        AnalyticsHelper::instance.reset();
        PlatformServices::setBackend(nullptr);
        MoPubWrapper::resetState();
        engine::FileUtils::shared().setWritablePath(_savedWritable);
        engine::SettingsStore::setSharedPath(_savedWritable + "settings.json");
        OffscreenTest::TearDown();
        matchtest::clearMatchState();
        Config::resetToDefaults();
        User::resetToDefaults();
    }

    // The window goes to its size by way of the other shape, one frame at each.
    void resize() {
        engine::Director* director = engine::Director::getInstance();
        director->setFrameSize(static_cast<float>(GetParam().viaWidth),
                               static_cast<float>(GetParam().viaHeight));
        director->step(FRAME);
        director->setFrameSize(static_cast<float>(GetParam().width),
                               static_cast<float>(GetParam().height));
        director->step(FRAME);
    }

    static Size visible() { return engine::Director::getInstance()->getVisibleSize(); }

    // The pixel rectangle of a screen box (the surface shows the visible area, y down).
    testsupport::PixelRect pixels(const Rect& box) const {
        const float scale = static_cast<float>(_height) / visible().height;
        return {static_cast<int>(box.getMinX() * scale),
                static_cast<int>((visible().height - box.getMaxY()) * scale),
                static_cast<int>(box.size.width * scale),
                static_cast<int>(box.size.height * scale)};
    }

    // Mean and spread of the brightness of a region of the picture.
    static std::pair<double, double> brightness(const engine::Image& image,
                                                const testsupport::PixelRect& r) {
        double sum = 0.0, squares = 0.0;
        size_t n = 0;
        for (int y = std::max(0, r.y); y < std::min(image.height(), r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(image.width(), r.x + r.width); ++x) {
                const engine::Color4B p = image.pixel(x, y);
                const double v = (p.r + p.g + p.b) / 3.0;
                sum += v;
                squares += v * v;
                ++n;
            }
        if (n == 0) return {0.0, 0.0};
        const double mean = sum / static_cast<double>(n);
        return {mean, std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean))};
    }

    std::string shotName(const char* what) const {
        return std::string(what) + "-" + GetParam().name;
    }

private:
    std::string _savedWritable;
};

} // namespace

TEST_P(ResizeScreenshotTest, TheMenuFitsTheWindowWithItsColumnInTheMiddle) {
    User::LAST_SCORE = 1234;
    User::HIGH_SCORE = 98765;
    MainMenu* menu = MainMenu::create();
    ASSERT_NE(menu, nullptr);
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(menu);
    director->step(FRAME);
    resize();
    for (int i = 0; i < 30; ++i) director->step(FRAME);
    const engine::Image shot = render(FRAME);
    keep(shot, shotName("menu"));

    const Size screen = visible();
    const std::vector<std::pair<const char*, const engine::Node*>> elements = {
        {"logo", menu->getLogo()},
        {"skins button", menu->getChangeSkinButton()},
        // The box draws its picture centred on its position.
        {"name box", menu->getNameBox()->getBackground()},
        {"play button", menu->getPlayButton()},
        {"online button", menu->getOnlineButton()},
        {"settings gear", menu->getSettingsButton()},
        {"stats panel", menu->getStatsPanel()},
        {"leaderboard button", menu->getLeaderboardButton()},
    };
    for (const auto& [what, node] : elements) {
        ASSERT_NE(node, nullptr) << what;
        EXPECT_TRUE(inside(screenBox(node), screen, what));
    }

    // The column in the middle of the window; the panel and the gear beside it, the gear in
    // the top-right corner.
    for (const engine::Node* node :
         {static_cast<const engine::Node*>(menu->getLogo()),
          static_cast<const engine::Node*>(menu->getNameBox()->getBackground()),
          static_cast<const engine::Node*>(menu->getPlayButton())}) {
        const Rect box = screenBox(node);
        EXPECT_NEAR(box.getMidX(), screen.width * 0.5f, 2.0f);
    }
    const Rect stats = screenBox(menu->getStatsPanel());
    const Rect gear = screenBox(menu->getSettingsButton());
    for (const engine::Node* node :
         {static_cast<const engine::Node*>(menu->getLogo()),
          static_cast<const engine::Node*>(menu->getNameBox()->getBackground()),
          static_cast<const engine::Node*>(menu->getPlayButton()),
          static_cast<const engine::Node*>(menu->getOnlineButton()),
          static_cast<const engine::Node*>(menu->getSettingsButton())})
        EXPECT_FALSE(overlap(stats, screenBox(node)));
    EXPECT_GT(gear.getMaxX(), screen.width - 64.0f);
    EXPECT_GT(gear.getMaxY(), screen.height - 160.0f);

    // The floor is drawn to the window's right edge (a tiled picture, not the clear colour).
    const auto [mean, spread] = brightness(shot, pixels(Rect(screen.width - 12, 0, 12, 100)));
    EXPECT_GT(mean + spread, 8.0) << "the floor reaches the right edge";

    // The buttons answer where they are drawn now: the gear opens the settings.
    engine::EventDispatcher* touches = director->getEventDispatcher();
    const Vec2 gearCentre(gear.getMidX(), gear.getMidY());
    ASSERT_TRUE(touches->dispatchTouchBegan(gearCentre));
    touches->dispatchTouchEnded(gearCentre);
    director->step(FRAME);
    EXPECT_NE(dynamic_cast<SettingsMenu*>(director->getRunningScene()), nullptr);
}

TEST_P(ResizeScreenshotTest, AMatchLaysItsHudOutAgainAndTheFloorCoversTheScreen) {
    User::COMPLETED_TUTORIAL = true;
    User::PLAYER_NAME = "Tester";
    Config::storeLocalBotNames();
    // As in a desktop window: the keys are named beside the buttons.
    UserInterface::setKeyHintsShown(true);
    engine::Scene* scene = OfflineGame::createScene();
    UserInterface::setKeyHintsShown(false);
    ASSERT_NE(scene, nullptr);
    auto* game = dynamic_cast<OfflineGame*>(scene->getChildren().front());
    ASSERT_NE(game, nullptr);
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(scene);
    engine::Renderer* drawing = director->getRenderer();
    director->setRenderer(nullptr); // the rules run undrawn until the picture is taken
    for (int i = 0; i < 90; ++i) director->step(FRAME);
    resize();
    for (int i = 0; i < 90; ++i) director->step(FRAME);
    director->setRenderer(drawing);
    const engine::Image shot = render(FRAME);
    keep(shot, shotName("match"));

    const Size screen = visible();
    UserInterface* ui = game->getUI();
    Scoreboard* board = game->getScoreboard();
    ASSERT_NE(board, nullptr);
    const Rect bomb = screenBox(ui->getBombButton());
    const Rect boost = screenBox(ui->getBoostButton());
    const Rect exit = screenBox(ui->getExitButton());
    // The scoreboard: the rows in use and the kills and time line. (The header picture runs
    // past the corner by design: its art ends short of its right edge.)
    Rect scores = screenBox(board->getCards().front().background);
    for (const auto& card : board->getCards())
        if (card.background->getOpacity() > 0) scores = unite(scores, screenBox(card.background));
    scores = unite(scores, screenBox(board->getKillsLabel()));
    scores = unite(scores, screenBox(board->getTimeLabel()));

    KeyHints* keys = ui->getKeyHints();
    ASSERT_NE(keys, nullptr);
    const std::vector<std::pair<const char*, Rect>> hud = {
        {"bomb button", bomb},
        {"boost button", boost},
        {"exit button", exit},
        {"scoreboard", scores},
        {"Space hint", screenBox(keys->getBombHint())},
        {"Shift hint", screenBox(keys->getBoostHint())},
        {"Esc hint", screenBox(keys->getExitHint())}};
    for (size_t i = 0; i < hud.size(); ++i) {
        EXPECT_TRUE(inside(hud[i].second, screen, hud[i].first));
        for (size_t j = i + 1; j < hud.size(); ++j)
            EXPECT_FALSE(overlap(hud[i].second, hud[j].second))
                << hud[i].first << " and " << hud[j].first;
    }
    // In their corners of this window, not of an earlier one.
    EXPECT_NEAR(bomb.getMaxX(), screen.width - 32.0f, 1.0f);
    EXPECT_NEAR(exit.getMinX(), 12.0f, 1.0f);
    EXPECT_NEAR(exit.getMaxY(), screen.height - 12.0f, 1.0f);
    EXPECT_GT(scores.getMaxX(), screen.width - 80.0f);
    // The rows hang under the header, from 4 units below the top edge.
    EXPECT_NEAR(scores.getMaxY(),
                screen.height - 4.0f - board->getTopper()->getContentSize().height, 1.0f);
    // The charge bars stay centred on the screen, under the creature.
    const std::vector<engine::ProgressBar*>& ticks = ui->getBombTicks();
    ASSERT_FALSE(ticks.empty());
    Rect row = screenBox(ticks.front()->getParent());
    for (engine::ProgressBar* tick : ticks) row = unite(row, screenBox(tick->getParent()));
    EXPECT_NEAR(row.getMidX(), screen.width * 0.5f, 1.0f);
    for (const auto& [what, box] : hud)
        EXPECT_FALSE(overlap(row, box)) << "charge bars and " << what;

    // The creature stays in the middle of this screen.
    const Vec2 creature = scene->getCamera()->worldToScreen(game->getLocalPlayer()->getPosition());
    EXPECT_NEAR(creature.x, screen.width * 0.5f, 2.0f);
    EXPECT_NEAR(creature.y, screen.height * 0.5f, 2.0f);

    // The floor reaches the right edge: its tiles, not the flat clear colour around the arena.
    const engine::Color4B clear(41, 42, 44, 255);
    const testsupport::PixelRect rightEdge = pixels(Rect(screen.width - 40, 150, 40, 300));
    const size_t bare = testsupport::countMatches(shot, rightEdge, clear, 3);
    EXPECT_LT(bare, static_cast<size_t>(rightEdge.width * rightEdge.height) / 5)
        << "the right side shows the clear colour";
    const auto left = brightness(shot, pixels(Rect(0, 150, 40, 300)));
    const auto right = brightness(shot, rightEdge);
    EXPECT_NEAR(right.first, left.first, 12.0) << "the right side is no darker";
}

// The menu's leaderboard button with the desktop's platform services: the local leaderboard in
// a dialog over the menu, which stays whole and centred when the window changes shape.
TEST_P(ResizeScreenshotTest, TheLeaderboardOpensInTheWindowAndFollowsItsShape) {
    DesktopPlatformBackend::Options options;
    options.writableDir = engine::FileUtils::shared().getWritablePath();
    options.openUrl = [](const std::string&) { return true; };
    options.print = [](const std::string&) {};
    int64_t day = 1767225600;
    options.clock = [&day] { return day += 86400; };
    options.showLeaderboard = &PlatformDialogs::showLeaderboardOnRunningScene;
    auto backend = std::make_shared<DesktopPlatformBackend>(options);
    PlatformServices::setBackend(backend);
    const char* names[] = {"Ann", "Bo",  "Cleo", "Dev", "Eli", "Fay",
                           "Gus", "Hal", "Ivy",  "Jo",  "Kim"};
    for (int i = 0; i < 11; ++i) {
        User::PLAYER_NAME = names[i];
        backend->updateLeaderboardScore(500 + 397 * i % 2000);
    }
    User::PLAYER_NAME.clear();

    MainMenu* menu = MainMenu::create();
    ASSERT_NE(menu, nullptr);
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(menu);
    director->step(FRAME);
    menu->showLeaderboard();
    for (int i = 0; i < 30; ++i) director->step(FRAME);
    resize();
    for (int i = 0; i < 30; ++i) director->step(FRAME);
    const engine::Image shot = render(FRAME);
    keep(shot, shotName("leaderboard"));

    Dialog* dialog = Dialog::topmost(menu);
    ASSERT_NE(dialog, nullptr);
    engine::Node* table = dialog->getChildByName(PlatformDialogs::TABLE_NAME);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getChildrenCount(), 10u);
    const Size screen = visible();
    const Rect panel = screenBox(dialog);
    EXPECT_TRUE(inside(panel, screen, "leaderboard dialog"));
    EXPECT_NEAR(panel.getMidX(), screen.width * 0.5f, 1.0f);
    EXPECT_NEAR(panel.getMidY(), screen.height * 0.5f, 1.0f);
    // Every row's text lies on the panel.
    for (engine::Node* row : table->getChildren())
        for (engine::Node* cell : row->getChildren())
            EXPECT_TRUE(inside(screenBox(cell), Size(panel.getMaxX(), panel.getMaxY()), "a cell"));
    // The rows and the button apart.
    for (engine::Node* child : dialog->getChildren()) {
        if (auto* button = dynamic_cast<engine::Button*>(child)) {
            EXPECT_FALSE(overlap(screenBox(table), screenBox(button)))
                << screenBox(table).getMinY() << " " << screenBox(button).getMaxY();
        }
    }
    // The dimmer covers the whole window.
    const Rect dimmer = screenBox(dialog->getBackdrop());
    EXPECT_NEAR(dimmer.size.width, screen.width, 1.0f);
    EXPECT_NEAR(dimmer.size.height, screen.height, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Windows, ResizeScreenshotTest,
                         ::testing::Values(WindowShape{800, 600, 2560, 1080, "800x600"},
                                           WindowShape{2560, 1080, 800, 600, "2560x1080"}),
                         [](const ::testing::TestParamInfo<WindowShape>& info) {
                             return std::string(info.param.name) == "800x600" ? "FourToThree"
                                                                              : "TwentyOneToNine";
                         });
