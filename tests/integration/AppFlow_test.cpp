// The whole application from a fresh data folder with no network: the loading screen, the main
// menu, play, the how-to-play dialog, a match, a death and the menu again with the match's
// figures and the announced unlock. Drawn on the offscreen back end, so that the screens a
// player sees first are checked as pictures too.
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Image.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/VideoPlayer.h"
#include "game/app/AppDelegate.h"
#include "game/app/LoadingScreen.h"
#include "game/app/Res.h"
#include "game/config/BotNamesFile.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/menus/MainMenu.h"
#include "game/online/SocketWrapper.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/rules/Player.h"
#include "game/simulation/Commands.h"
#include "game/simulation/IOEngine.h"
#include "game/ui/IOEditBox.h"
#include "support/LocalHttpServer.h"
#include "support/NodeSearch.h"
#include "support/ReservedPort.h"
#include "support/Screenshot.h"
#include "tests/game/match/MatchFixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using engine::Vec2;
using testsupport::PixelRect;

namespace {

using matchtest::runningMatch;
using testsupport::FRAME;
using testsupport::screenCentreOf;
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

// Every label under node whose text is `text` (button titles included).
engine::Label* findLabel(engine::Node* node, const std::string& text) {
    if (!node) return nullptr;
    if (auto* label = dynamic_cast<engine::Label*>(node)) {
        if (label->getString() == text) return label;
    }
    if (auto* button = dynamic_cast<engine::Button*>(node)) {
        engine::Label* title = button->getTitleLabel();
        if (title && title->getString() == text) return title;
    }
    for (engine::Node* child : node->getChildren()) {
        if (engine::Label* found = findLabel(child, text)) return found;
    }
    return nullptr;
}

bool tap(const engine::Node* node) {
    if (!node || !node->getScene()) return false;
    engine::EventDispatcher* touches = engine::Director::getInstance()->getEventDispatcher();
    const Vec2 at = screenCentreOf(node);
    const bool claimed = touches->dispatchTouchBegan(at);
    touches->dispatchTouchEnded(at);
    return claimed;
}

MainMenu* runningMenu() {
    return dynamic_cast<MainMenu*>(engine::Director::getInstance()->getRunningScene());
}

// The average colour of a pixel rectangle.
engine::Color4B average(const engine::Image& image, const PixelRect& r) {
    long sum[4] = {0, 0, 0, 0};
    long count = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            const engine::Color4B c = image.pixel(x, y);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            sum[3] += c.a;
            ++count;
        }
    }
    if (count == 0) return {};
    return {static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
            static_cast<uint8_t>(sum[2] / count), static_cast<uint8_t>(sum[3] / count)};
}

// How many distinct colours (to 1/8 of each channel) a rectangle holds: a picture or video
// frame holds many, an empty panel few.
size_t colourVariety(const engine::Image& image, const PixelRect& r) {
    std::vector<bool> seen(512, false);
    size_t variety = 0;
    for (int y = r.y; y < r.y + r.height; y += 2) {
        for (int x = r.x; x < r.x + r.width; x += 2) {
            const engine::Color4B c = image.pixel(x, y);
            const int bucket = (c.r >> 5) << 6 | (c.g >> 5) << 3 | (c.b >> 5);
            if (!seen[bucket]) {
                seen[bucket] = true;
                ++variety;
            }
        }
    }
    return variety;
}

class AppFlowTest : public testsupport::OffscreenTest {
protected:
    AppFlowTest() : OffscreenTest(WIDTH, HEIGHT) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Config::resetToDefaults();
        User::resetToDefaults();
        MoPubWrapper::resetState();

        engine::FileUtils& files = engine::FileUtils::shared();
        _savedWritable = files.getWritablePath();
        _data = testsupport::scratchDirectory("data");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(_data, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        files.setWritablePath(_data);
        engine::SettingsStore::setSharedPath(_data + "settings.json");

        _savedHost = SocketWrapper::SERV_ADDR;
        _savedPort = SocketWrapper::SERV_PORT;
        SocketWrapper::SERV_ADDR = "127.0.0.1";
        SocketWrapper::SERV_PORT = testsupport::reservedSilentUdpPort();

        analytics = std::make_shared<RecordingAnalyticsBackend>();
        platform = std::make_shared<RecordingPlatformBackend>();
    }

    void TearDown() override {
        if (!_data.empty()) {
            shutdownNativeApplication();
            engine::HttpClient::shared().shutdown();
            MoPubWrapper::resetState();
            AnalyticsHelper::instance.reset();
            PlatformServices::setBackend(nullptr);
            SocketWrapper::SERV_ADDR = _savedHost;
            SocketWrapper::SERV_PORT = _savedPort;
            engine::FileUtils::shared().setWritablePath(_savedWritable);
            engine::SettingsStore::setSharedPath(_savedWritable + "settings.json");
            Config::resetToDefaults();
            User::resetToDefaults();
        }
        OffscreenTest::TearDown();
    }

    // The start-up as the desktop program does it, with nothing listening for the requests.
    void launch() {
        AppDelegate::Options options;
        options.resourceRoot = std::string(ZORVO_SOURCE_DIR) + "/resources";
        options.analytics = analytics;
        options.platform = platform;
        const std::string nowhere =
            "http://127.0.0.1:" + std::to_string(testsupport::LocalHttpServer::closedPort());
        options.loading.authBaseUrl = nowhere;
        options.loading.configUrl = nowhere + "/zorvo/config";
        ASSERT_TRUE(initNativeApplication(std::move(options)).applicationDidFinishLaunching());
    }

    void step() {
        engine::Director::getInstance()->step(FRAME);
        // The requests finish on their own thread; give it a moment between frames.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5f); ++i) step();
    }
    bool runUntil(const std::function<bool()>& condition, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / FRAME); ++i) {
            if (condition()) return true;
            step();
        }
        return condition();
    }
    engine::Image shot(const std::string& name) {
        engine::Image image = render(0.0f);
        keep(image, name);
        return image;
    }
    // The pixels of a node's bounding box on screen (node at rest, camera at rest).
    PixelRect pixelsOf(const engine::Node* node) const {
        const engine::Rect box = node->getBoundingBox();
        const Vec2 origin =
            node->getParent() ? node->getParent()->convertToWorldSpace(box.origin) : box.origin;
        return pixelRectOf(engine::Rect(origin.x, origin.y, box.size.width, box.size.height));
    }

    std::shared_ptr<RecordingAnalyticsBackend> analytics;
    std::shared_ptr<RecordingPlatformBackend> platform;
    std::string _data;

private:
    std::string _savedWritable;
    std::string _savedHost;
    uint16_t _savedPort = 0;
};

} // namespace

TEST_F(AppFlowTest, FromAFreshInstallThroughAMatchAndBackToTheMenu) {
    engine::Director* director = engine::Director::getInstance();
    Config::MAP_RADIUS = 1; // stale: the loading screen must settle it from "defaults.json"
    launch();
    director->step(0.0f);
    ASSERT_NE(dynamic_cast<LoadingScreen*>(director->getRunningScene()), nullptr);
    EXPECT_EQ(director->getDesignResolutionSize(), engine::Size(1280.0f, 720.0f));
    EXPECT_NE(User::START_TIME, 0);

    // ---- the loading screen ----
    run(0.75f);
    auto* loading = dynamic_cast<LoadingScreen*>(director->getRunningScene());
    ASSERT_NE(loading, nullptr);
    const engine::Image loadingShot = shot("app-loading");
    {
        // The bar fills from the left: its left end is lit, its right end still dark.
        const float percent = loading->getProgressBar()->getPercentage();
        EXPECT_GT(percent, 20.0f);
        EXPECT_LT(percent, 80.0f);
        const PixelRect bar = pixelsOf(loading->getProgressBar());
        const PixelRect left{bar.x + 8, bar.y + bar.height / 2 - 4, 24, 8};
        const PixelRect right{bar.x + bar.width - 32, bar.y + bar.height / 2 - 4, 24, 8};
        const engine::Color4B lit = average(loadingShot, left);
        const engine::Color4B dark = average(loadingShot, right);
        EXPECT_GT(lit.r + lit.g, dark.r + dark.g + 150) << "left end of the bar lit";
        // The logo is drawn above the middle.
        EXPECT_GT(colourVariety(loadingShot, PixelRect{440, 160, 400, 200}), 12u);
    }

    ASSERT_TRUE(runUntil([] { return runningMenu() != nullptr; }, 20.0f))
        << "the loading screen hands over to the menu with no network";
    EXPECT_EQ(Config::MAP_RADIUS, 10000u);
    std::vector<std::string> shipped;
    BotNamesFile::parse(engine::FileUtils::shared().getStringFromFile(
                            engine::FileUtils::shared().fullPathForFilename("bot_names.txt")),
                        shipped);
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(Config::BOT_NAMES, shipped);

    // ---- the main menu ----
    MainMenu* menu = runningMenu();
    ASSERT_NE(menu, nullptr);
    // Held, so that the menu after the match cannot be a new one made where this one was freed
    // (the two are told apart by their addresses).
    menu->retain();
    struct Release {
        MainMenu* menu;
        ~Release() { menu->release(); }
    } heldUntilTheEnd{menu};
    run(0.5f);
    const engine::Image menuShot = shot("app-main-menu");
    {
        // The green play button in the middle, the grey placeholder in the name box.
        const engine::Color4B play = average(menuShot, pixelsOf(menu->getPlayButton()));
        EXPECT_GT(play.g, play.r + 40);
        EXPECT_GT(play.g, play.b + 40);
        EXPECT_TRUE(menu->getNameBox()->getPlaceholderLabel()->isVisible());
        EXPECT_GT(colourVariety(menuShot, pixelsOf(menu->getLogo())), 12u);
        EXPECT_GT(colourVariety(menuShot, pixelsOf(menu->getStatsPanel())), 3u);
    }

    // A skin one match away from its unlock ("Play 5 games").
    engine::SettingsStore::shared().setInt("MISSION_2", 4);

    // ---- play: a first play opens the how-to-play dialog ----
    ASSERT_TRUE(tap(menu->getPlayButton()));
    run(1.0f);
    ASSERT_TRUE(menu->isTutorialOpen());
    EXPECT_EQ(runningMatch(), nullptr);
    const engine::Image tutorialShot = shot("app-how-to-play");
    {
        engine::VideoPlayer* video = menu->getTutorialVideo();
        ASSERT_NE(video, nullptr);
        EXPECT_TRUE(video->hasFrame()) << "the tutorial video plays";
        const PixelRect frame = pixelsOf(video);
        EXPECT_GT(colourVariety(tutorialShot, frame), 12u) << "a video frame, not a blank box";
        // The dialog sits in the middle of the screen.
        const PixelRect panel = pixelsOf(menu->getTutorialDialog());
        EXPECT_NEAR(panel.x + panel.width / 2, WIDTH / 2, 2);
        EXPECT_NEAR(panel.y + panel.height / 2, HEIGHT / 2, 2);
    }

    // ---- the close button leads into the match ----
    engine::Button* close = nullptr;
    for (engine::Node* child : menu->getTutorialDialog()->getChildren())
        if (auto* button = dynamic_cast<engine::Button*>(child)) close = button;
    ASSERT_TRUE(tap(close));
    ASSERT_TRUE(runUntil([] { return runningMatch() != nullptr; }, 1.0f));
    OfflineGame* game = runningMatch();
    run(2.0f);

    // ---- death ----
    iocore::IOEngine* rules = iocore::IOEngine::instance;
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(game->getLocalPlayer(), nullptr);
    const Vec2 at = game->getLocalPlayer()->getPosition();
    rules->pushCommand(KillPlayer(game->getLocalPlayerId(), -1, at, 0.0f));
    ASSERT_TRUE(runUntil([] { return runningMenu() != nullptr; }, 15.0f))
        << "a death leads back to a new main menu";

    // ---- the menu again: the last match's figures and the unlock ----
    MainMenu* after = runningMenu();
    EXPECT_NE(after, menu);
    EXPECT_GT(User::LAST_TIME, 1.0f);
    engine::Sprite* panel = after->getStatsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(findLabel(panel, Res::formatTime(static_cast<int>(User::LAST_TIME))), nullptr);
    EXPECT_NE(findLabel(panel, std::to_string(User::LAST_SCORE)), nullptr);
    EXPECT_NE(findLabel(after, "MISSION COMPLETE"), nullptr);
    EXPECT_NE(findLabel(after, "Blobby"), nullptr);
    // The profile is on disk.
    engine::SettingsStore disk(_data + "settings.json");
    EXPECT_FLOAT_EQ(static_cast<float>(disk.getDouble("LAST_TIME")), User::LAST_TIME);
    EXPECT_TRUE(disk.getBool("HAS_PLAYED"));
    run(1.0f);
    shot("app-menu-after-match");
}
