#include "game/app/AppDelegate.h"

#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "game/app/Locater.h"
#include "game/app/Res.h"
#include "game/app/ResourcePaths.h"
#include "game/config/User.h"
#include "game/menus/MainMenu.h"
#include "game/online/OnlineGame.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/DesktopAnalyticsBackend.h"
#include "game/platform/DesktopPlatformBackend.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/SceneAdvertPresenter.h"
#include "game/progression/SkinsView.h"
#include "game/ui/PlatformDialogs.h"
#include "zorvo_deploy.h"

#include <cstdio>

AppDelegate::AppDelegate(Options options) : _options(std::move(options)) {
    ++_live;
}

AppDelegate::~AppDelegate() {
    --_live;
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();

    // 1. The resource folders, after the default path.
    if (!_options.resourceRoot.empty()) ResourcePaths::addSearchPaths(_options.resourceRoot);

    // 2. Analytics. The keys are deployment settings; they are handed over, never printed.
    const std::string writable = engine::FileUtils::shared().getWritablePath();
    std::shared_ptr<IAnalyticsBackend> analytics = _options.analytics;
    if (!analytics) analytics = DesktopAnalyticsBackend::fromEnvironment(writable);
    AnalyticsHelper::instance =
        AnalyticsHelper::Builder(BUILD_VERSION, analytics)
            .build(deploy::ANALYTICS_GAME_KEY, deploy::ANALYTICS_SECRET_KEY);

    // The services the Java side gives a phone: adverts, store links, sharing, leaderboard.
    std::shared_ptr<IPlatformBackend> platform = _options.platform;
    if (!platform) {
        DesktopPlatformBackend::Options desktop;
        desktop.writableDir = writable;
        desktop.presenter = std::make_shared<SceneAdvertPresenter>(Res::MAIN_FONT);
        // In the window, where a phone would show its own.
        desktop.showLeaderboard = &PlatformDialogs::showLeaderboardOnRunningScene;
        desktop.confirm = &PlatformDialogs::showConfirmationOnRunningScene;
        platform = std::make_shared<DesktopPlatformBackend>(std::move(desktop));
    }
    PlatformServices::setBackend(platform);

    // 3. The view ("zorvo") is the window or offscreen surface the program made before launching.
    // 4, 5. One design unit per picture pixel, no statistics overlay, 60 frames a second, and a
    // screen always 720 units high and as wide as its shape makes it.
    director->setAnimationInterval(FRAME_INTERVAL);
    director->setDesignResolutionSize(DESIGN_WIDTH, DESIGN_HEIGHT);

    // 6.
    User::START_TIME = static_cast<int32_t>(engine::clock::unixSeconds());

    // The menu's skins button opens the shop.
    MainMenu::setSkinsViewFactory(&SkinsView::createScene);

    // 7.
    LoadingScreen* loading = LoadingScreen::create(_options.loading);
    if (!loading) return false;
    director->runWithScene(loading);
    _launched = true;
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    if (_inBackground) return;
    _inBackground = true;
    engine::Director* director = engine::Director::getInstance();
    const bool online = dynamic_cast<OnlineGame*>(Locater::_matchView) != nullptr;
    _frameLoopRunning = online;
    if (!online) director->stopAnimation();
    engine::AudioEngine::shared().pause();
    if (AnalyticsHelper::instance) AnalyticsHelper::instance->onQuit();
}

void AppDelegate::applicationWillEnterForeground() {
    if (!_inBackground) return;
    _inBackground = false;
    _frameLoopRunning = true;
    engine::Director::getInstance()->startAnimation();
    engine::AudioEngine::shared().resume();
}

namespace {
std::unique_ptr<AppDelegate>& delegateSlot() {
    static std::unique_ptr<AppDelegate> slot;
    return slot;
}
} // namespace

AppDelegate& initNativeApplication(AppDelegate::Options options) {
    std::fprintf(stderr, "zorvo: native start-up (build %s)\n", AppDelegate::BUILD_VERSION);
    std::unique_ptr<AppDelegate>& slot = delegateSlot();
    slot.reset();
    slot = std::make_unique<AppDelegate>(std::move(options));
    return *slot;
}

AppDelegate* currentAppDelegate() {
    return delegateSlot().get();
}

void shutdownNativeApplication() {
    delegateSlot().reset();
}
