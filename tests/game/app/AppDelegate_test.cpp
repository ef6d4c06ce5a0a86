/*
 * Tests starting and stopping the application around its single delegate, the pause and resume of
 * its frame loop and sounds, the scaling of the visible area, and the search for the resource
 * folder. The tests act on shared objects (the director, the file search paths, the audio engine,
 * the HTTP client), so each one sets the state it depends on, and the fixture shuts the delegate
 * down afterwards.
 */
#include "game/app/AppDelegate.h"

#include "../menus/MenuFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/platform/Clock.h"
#include "engine/platform/HttpClient.h"
#include "game/app/ResourcePaths.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class AppDelegateTest : public MenuTest {
protected:
    // The delegate goes first, then the HTTP client, and the base fixture last. Some tests have
    // already shut the application down and others never start it, so shutdownNativeApplication
    // has to accept a call with no delegate alive.
    void TearDown() override {
        shutdownNativeApplication();
        engine::HttpClient::shared().shutdown();
        MenuTest::TearDown();
    }
};

} // namespace

TEST_F(AppDelegateTest, LaunchSetsTheScreenTheClockAndTheServicesAndRunsTheLoadingScreen) {
    engine::FileUtils& files = engine::FileUtils::shared();
    // Kept in its own string because options is moved into the launch, and the search paths are
    // compared with it afterwards. The folder need not exist for its paths to be added.
    const std::string root = "/nonexistent/zorvo-resources";
    AppDelegate::Options options;
    options.resourceRoot = root;
    options.analytics = analytics;
    options.platform = platform;
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(testsupport::LocalHttpServer::closedPort());
    options.loading.authBaseUrl = nowhere;
    options.loading.configUrl = nowhere;
    options.loading.probeTimeoutMs = 10;
    // Values the launch must overwrite: without them, the checks for 1280 x 720 and 1/60 could
    // pass on settings left from earlier.
    director->setDesignResolutionSize(100.0f, 100.0f);
    director->setAnimationInterval(1.0);

    // The two clock readings bracket the launch, so START_TIME can be checked without knowing the
    // exact second.
    const int64_t before = engine::clock::unixSeconds();
    ASSERT_TRUE(initNativeApplication(std::move(options)).applicationDidFinishLaunching());
    const int64_t after = engine::clock::unixSeconds();
    director->step(0.0f);
    EXPECT_NE(dynamic_cast<LoadingScreen*>(director->getRunningScene()), nullptr);
    EXPECT_EQ(director->getDesignResolutionSize(), engine::Size(1280.0f, 720.0f));
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    // Read from the calendar during the launch.
    EXPECT_GE(User::START_TIME, before);
    EXPECT_LE(User::START_TIME, after);
    ASSERT_NE(AnalyticsHelper::instance, nullptr);
    EXPECT_EQ(analytics->buildVersion, "1.5.1");

    // The root first, then its folders in their order, after the paths already there.
    const std::vector<std::string>& paths = files.getSearchPaths();
    auto at = std::find(paths.begin(), paths.end(), root + "/");
    ASSERT_NE(at, paths.end());
    // The root and its six folders make seven entries; with fewer, the ++at below would run past
    // the end.
    ASSERT_GE(paths.end() - at, 7);
    for (const std::string& folder : ResourcePaths::folders())
        EXPECT_EQ(*++at, root + "/" + folder + "/");
    EXPECT_EQ(ResourcePaths::folders(),
              (std::vector<std::string>{"fonts", "shaders", "skins", "ui", "values", "views"}));
}

TEST_F(AppDelegateTest, ASecondInitialisationLeavesOneDelegateAlive) {
    AppDelegate& first = initNativeApplication({});
    EXPECT_EQ(AppDelegate::liveCount(), 1);
    AppDelegate& second = initNativeApplication({});
    EXPECT_EQ(AppDelegate::liveCount(), 1);
    // Only second is compared: first may no longer refer to a live delegate once the count is back
    // to 1.
    EXPECT_EQ(currentAppDelegate(), &second);
    (void)first;
    shutdownNativeApplication();
    EXPECT_EQ(AppDelegate::liveCount(), 0);
    EXPECT_EQ(currentAppDelegate(), nullptr);
}

// Away from an online match, the background stops the frame loop (the window loop steps no
// frames, so an offline match stands still) and holds the sounds until the foreground.
TEST_F(AppDelegateTest, TheBackgroundStopsTheFrameLoopAndHoldsTheSoundsUntilTheForeground) {
    AppDelegate& app = initNativeApplication({});
    engine::AudioEngine& audio = engine::AudioEngine::shared();
    EXPECT_TRUE(app.isFrameLoopRunning());
    EXPECT_TRUE(director->isAnimating());
    app.applicationDidEnterBackground();
    EXPECT_FALSE(app.isFrameLoopRunning());
    EXPECT_FALSE(director->isAnimating());
    EXPECT_TRUE(audio.isPaused());
    app.applicationWillEnterForeground();
    EXPECT_TRUE(app.isFrameLoopRunning());
    EXPECT_TRUE(director->isAnimating());
    EXPECT_FALSE(audio.isPaused());
    shutdownNativeApplication();
}

TEST_F(AppDelegateTest, TheVisibleAreaIsAlways720UnitsHigh) {
    director->setDesignResolutionSize(AppDelegate::DESIGN_WIDTH, AppDelegate::DESIGN_HEIGHT);
    struct Case {
        float width, height, visibleWidth;
    };
    // The width follows the frame's shape at a fixed height: 2160 / 1080 * 720 = 1440, 1920 / 1440
    // * 720 = 960, and a 1280 x 720 frame maps one to one.
    for (const Case& c : {Case{2160, 1080, 1440}, Case{1920, 1440, 960}, Case{1280, 720, 1280}}) {
        director->setFrameSize(c.width, c.height);
        EXPECT_FLOAT_EQ(director->getVisibleSize().width, c.visibleWidth);
        EXPECT_FLOAT_EQ(director->getVisibleSize().height, 720.0f);
    }
}

TEST_F(AppDelegateTest, TheResourceRootIsFoundBesideTheProgramOrAtTheFallback) {
    const std::string base = testsupport::scratchDirectory("install");
    std::filesystem::create_directories(base + "bin");
    std::filesystem::create_directories(base + "resources/ui");
    // The resources folder is a sibling of the program's folder, not inside it. The expected path
    // is made canonical because findRoot returns that form.
    EXPECT_EQ(ResourcePaths::findRoot(base + "bin", "/nonexistent"),
              std::filesystem::weakly_canonical(base + "resources").string());
    const std::string source = std::string(ZORVO_SOURCE_DIR) + "/resources";
    EXPECT_EQ(ResourcePaths::findRoot("/nonexistent/bin", source),
              std::filesystem::weakly_canonical(source).string());
    // With neither place present the result is an empty string, which addSearchPaths refuses by
    // returning false.
    EXPECT_EQ(ResourcePaths::findRoot("/nonexistent/bin", "/nonexistent/too"), "");
    EXPECT_FALSE(ResourcePaths::addSearchPaths(""));
}
