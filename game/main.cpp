// The desktop entry point: flags, the window or the headless loop, the first scene.
#include "engine/audio/AudioEngine.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/ScratchDirectory.h"
#include "engine/render/RendererFactory.h"
#include "game/app/AppDelegate.h"
#include "game/app/BootstrapSources.h"
#include "game/app/CommandLine.h"
#include "game/app/HeadlessMatch.h"
#include "game/app/ServiceAddress.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/menus/SettingsMenu.h"
#include "game/online/OnlineControl.h"
#include "game/online/OnlineHeadless.h"
#include "game/progression/MissionsFile.h"
#include "game/ui/UserInterface.h"
#include "zorvo_deploy.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

constexpr float DESIGN_WIDTH = 1280.0f;
constexpr float DESIGN_HEIGHT = 720.0f;

std::string executableDir() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return ".";
    buffer[n] = '\0';
    return std::filesystem::path(buffer).parent_path().string();
}

// The shipped resources: beside an installed program, or the source tree for a build tree.
void addResourceSearchPaths() {
    namespace fs = std::filesystem;
    const std::string exe = executableDir();
    for (const std::string& root :
         {exe + "/resources", exe + "/../resources", std::string(ZORVO_RESOURCE_DIR)}) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (const char* folder : {"fonts", "shaders", "skins", "ui", "values", "views"})
            engine::FileUtils::shared().addSearchPath(root + "/" + folder);
        engine::FileUtils::shared().addSearchPath(root);
        return;
    }
    std::fprintf(stderr, "zorvo: no resources folder found beside %s\n", exe.c_str());
}

void setUpDirector() {
    engine::Director* director = engine::Director::getInstance();
    director->setDesignResolutionSize(DESIGN_WIDTH, DESIGN_HEIGHT);
    director->setAnimationInterval(1.0 / 60.0);
    director->setClearColor({0.09f, 0.1f, 0.12f, 1.0f});
}

// Until the loading screen settles them, the tuning values come from the shipped defaults and
// the cached remote copy, the skins from the shipped catalogue and the profile from the
// settings store. Matches write the profile back, so it must be read first or the records
// would start from nothing.
void loadPlayerData() {
    Config::applyConfig(Config::DEFAULTS_FILE);
    BootstrapSources::applyCachedTuning(ServiceAddress::configUrl());
    Config::readFromBotNamesFile();
    MissionsFile::load();
    User::loadLocalConfigs();
    User::START_TIME = static_cast<int32_t>(std::time(nullptr));
}

// The game proper: the loading screen settles tuning, names and profile, then the menus.
void launchApp() {
    setUpDirector();
    initNativeApplication({}).applicationDidFinishLaunching();
}

// Offscreen drawing when pictures are wanted, else (or when there is none) nothing drawn.
std::unique_ptr<engine::Renderer> makeHeadlessRenderer(bool pictures = true) {
    engine::RendererConfig config;
    config.kind = pictures ? engine::RendererKind::Offscreen : engine::RendererKind::Null;
    std::unique_ptr<engine::Renderer> renderer = engine::createRenderer(config);
    if (!renderer) {
        std::fprintf(stderr, "zorvo: no offscreen drawing here; running without pictures\n");
        config.kind = engine::RendererKind::Null;
        renderer = engine::createRenderer(config);
    }
    engine::Director::getInstance()->setFrameSize(static_cast<float>(config.width),
                                                  static_cast<float>(config.height));
    return renderer;
}

// Writes the running scene as a PNG; false (with a message) when it cannot.
bool writeScreenshot(engine::Renderer* renderer, const std::string& file) {
    std::error_code ec;
    std::filesystem::path shot(file);
    if (shot.has_parent_path()) std::filesystem::create_directories(shot.parent_path(), ec);
    engine::Director* director = engine::Director::getInstance();
    director->setRenderer(renderer);
    const bool written = director->saveScreenshot(file);
    director->setRenderer(nullptr);
    if (written) {
        std::printf("zorvo: screenshot written to %s\n", file.c_str());
    } else {
        std::fprintf(stderr, "zorvo: could not write the screenshot %s\n", file.c_str());
    }
    return written;
}

int runHeadless(const CommandLine& cl) {
    std::unique_ptr<engine::Renderer> renderer = makeHeadlessRenderer();
    int rc = engine::Application::runHeadless(renderer.get(), cl.frames, 1.0f / 60.0f, launchApp,
                                              [](int) {});
    if (!cl.screenshot.empty() && !writeScreenshot(renderer.get(), cl.screenshot))
        rc = rc == 0 ? 1 : rc;
    std::printf("zorvo: ran %d frames headless (%s back end)\n", cl.frames, renderer->name());
    return rc;
}

// A bot-played match must not enter the player's own records: without a data folder the run
// keeps its profile in a scratch folder of its own (zorvo-MODE), removed when the run ends.
std::unique_ptr<engine::ScratchDirectory> scratchProfile(const CommandLine& cl, const char* mode,
                                                         std::FILE* say) {
    if (!cl.dataDir.empty()) return nullptr;
    auto scratch = std::make_unique<engine::ScratchDirectory>(std::string("zorvo-") + mode);
    if (scratch->created()) {
        engine::FileUtils::shared().setWritablePath(scratch->path());
        std::fprintf(say, "zorvo: %s profile kept in %s until the run ends\n", mode,
                     scratch->path().c_str());
    }
    return scratch;
}

// An offline match played by the autopilot for a number of frames of exactly 1/60 s.
int runAutoplay(const CommandLine& cl) {
    const std::unique_ptr<engine::ScratchDirectory> scratch =
        scratchProfile(cl, "autoplay", stdout);
    std::unique_ptr<engine::Renderer> renderer = makeHeadlessRenderer();
    engine::Director* director = engine::Director::getInstance();
    setUpDirector();
    loadPlayerData();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    HeadlessMatch::Options options;
    options.frames = cl.frames;
    HeadlessMatch match(options);
    director->setRenderer(renderer.get());
    if (!match.begin()) {
        director->setRenderer(nullptr);
        std::fprintf(stderr, "zorvo: the offline match could not be set up\n");
        return 1;
    }
    match.run();
    director->setRenderer(nullptr);

    int rc = 0;
    if (!cl.screenshot.empty() && !writeScreenshot(renderer.get(), cl.screenshot)) rc = 1;
    std::fputs(match.report().c_str(), stdout);
    std::printf("zorvo: autoplay ran %d frames headless (%s back end)\n", match.figures().frames,
                renderer->name());
    return rc;
}

// The game server joined from the menu's Online control, the match played by the autopilot
// (or, with --control, by the commands on stdin) with frames paced to the wall clock, until
// the match ends or the frames run out. With --control stdout carries the status lines only;
// everything else the run says goes to stderr.
int runOnline(const CommandLine& cl) {
    std::FILE* say = cl.control ? stderr : stdout;
    const std::unique_ptr<engine::ScratchDirectory> scratch = scratchProfile(cl, "online", say);
    // A scripted run draws only for a screenshot: several of them share a machine.
    std::unique_ptr<engine::Renderer> renderer =
        makeHeadlessRenderer(!cl.control || !cl.screenshot.empty());
    engine::Director* director = engine::Director::getInstance();
    setUpDirector();
    loadPlayerData();
    if (!cl.playerName.empty()) {
        // The menu reads the name from the profile, as if it had been typed there before.
        User::PLAYER_NAME = User::nameWithinLimit(cl.playerName);
        User::storeLocalConfigs();
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    OnlineHeadless::Options options;
    options.frames = cl.frames;
    options.autopilot = !cl.control;
    OnlineHeadless run(options);
    director->setRenderer(renderer.get());
    if (!run.begin()) {
        director->setRenderer(nullptr);
        std::fprintf(stderr, "zorvo: the main menu's Online control could not be pressed\n");
        return 1;
    }
    if (cl.control) {
        OnlineControl::Options controlOptions;
        controlOptions.statusEvery = cl.statusEvery;
        OnlineControl control(run, controlOptions);
        control.run(cl.frames);
    } else {
        run.run();
    }
    // Frames that ran out end the run, not the match: the server is told the player left.
    run.leave();
    director->setRenderer(nullptr);

    int rc = run.figures().joined ? 0 : 1;
    if (!cl.screenshot.empty() && !writeScreenshot(renderer.get(), cl.screenshot)) rc = 1;
    std::fputs(run.report().c_str(), say);
    std::fprintf(say, "zorvo: online ran %d frames headless (%s back end)\n", run.figures().frames,
                 renderer->name());
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    CommandLine cl = CommandLine::parse(argc, argv);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "zorvo: %s\n", cl.error.c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("zorvo %s\n", deploy::VERSION);
        return 0;
    }
    // A scripted run keeps stdout for its status lines.
    std::fprintf(cl.control ? stderr : stdout, "zorvo %s starting\n", deploy::VERSION);
    if (!cl.dataDir.empty()) engine::FileUtils::shared().setWritablePath(cl.dataDir);
    addResourceSearchPaths();
    if (!cl.serverHost.empty() &&
        !ServiceAddress::setServer(cl.serverHost, static_cast<uint16_t>(cl.serverPort))) {
        std::fprintf(stderr, "zorvo: the server '%s' has no IPv4 address\n", cl.serverHost.c_str());
        return 2;
    }
    if (!cl.webService.empty() && !ServiceAddress::setWebService(cl.webService)) {
        std::fprintf(stderr,
                     "zorvo: --web takes HOST:PORT or an http:// or https:// URL, not '%s'\n",
                     cl.webService.c_str());
        return 2;
    }

    // The headless modes play no sound and need no audio device.
    if (cl.headless) engine::AudioEngine::shared().disable();
    if (cl.headless && cl.online) return runOnline(cl);
    if (cl.headless) return cl.autoplay ? runAutoplay(cl) : runHeadless(cl);

    engine::RendererConfig config;
    config.fullscreen = cl.fullscreen || SettingsMenu::isFullscreenStored();
    // A window on a desktop: the HUD names the keys that work its buttons.
    UserInterface::setKeyHintsShown(true);
    // Minimising the window is the phone's trip to the background.
    engine::Application::LifecycleHooks hooks;
    hooks.background = [] {
        if (AppDelegate* app = currentAppDelegate()) app->applicationDidEnterBackground();
    };
    hooks.foreground = [] {
        if (AppDelegate* app = currentAppDelegate()) app->applicationWillEnterForeground();
    };
    int rc = engine::Application::run(config, launchApp, std::move(hooks));
    if (rc != 0) {
        std::fprintf(stderr, "zorvo: no window could be opened; playing the headless demo\n");
        if (cl.screenshot.empty()) cl.screenshot = "out/screenshots/demo.png";
        cl.headless = true;
        return runHeadless(cl);
    }
    return rc;
}
