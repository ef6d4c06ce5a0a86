// The desktop entry point: flags, the window or the headless loop, the first scene.
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RendererFactory.h"
#include "game/app/CommandLine.h"
#include "game/app/DemoScene.h"
#include "zorvo_deploy.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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

void launch() {
    engine::Director* director = engine::Director::getInstance();
    director->setDesignResolutionSize(DESIGN_WIDTH, DESIGN_HEIGHT);
    director->setAnimationInterval(1.0 / 60.0);
    director->setClearColor({0.09f, 0.1f, 0.12f, 1.0f});
    director->runWithScene(createDemoScene());
}

int runHeadless(const CommandLine& cl) {
    engine::RendererConfig config;
    config.kind = engine::RendererKind::Offscreen;
    std::unique_ptr<engine::Renderer> renderer = engine::createRenderer(config);
    if (!renderer) {
        std::fprintf(stderr, "zorvo: no offscreen drawing here; running without pictures\n");
        config.kind = engine::RendererKind::Null;
        renderer = engine::createRenderer(config);
    }
    engine::Director::getInstance()->setFrameSize(static_cast<float>(config.width),
                                                  static_cast<float>(config.height));
    int rc = engine::Application::runHeadless(renderer.get(), cl.frames, 1.0f / 60.0f, launch,
                                              [](int) {});
    if (!cl.screenshot.empty()) {
        std::error_code ec;
        std::filesystem::path shot(cl.screenshot);
        if (shot.has_parent_path()) std::filesystem::create_directories(shot.parent_path(), ec);
        engine::Director::getInstance()->setRenderer(renderer.get());
        if (engine::Director::getInstance()->saveScreenshot(cl.screenshot)) {
            std::printf("zorvo: screenshot written to %s\n", cl.screenshot.c_str());
        } else {
            std::fprintf(stderr, "zorvo: could not write the screenshot %s\n",
                         cl.screenshot.c_str());
            rc = rc == 0 ? 1 : rc;
        }
        engine::Director::getInstance()->setRenderer(nullptr);
    }
    std::printf("zorvo: ran %d frames headless (%s back end)\n", cl.frames, renderer->name());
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
    std::printf("zorvo %s starting\n", deploy::VERSION);
    if (!cl.dataDir.empty()) engine::FileUtils::shared().setWritablePath(cl.dataDir);
    addResourceSearchPaths();

    if (cl.headless) return runHeadless(cl);

    engine::RendererConfig config;
    config.fullscreen = cl.fullscreen;
    int rc = engine::Application::run(config, launch);
    if (rc != 0) {
        std::fprintf(stderr, "zorvo: no window could be opened; playing the headless demo\n");
        if (cl.screenshot.empty()) cl.screenshot = "out/screenshots/demo.png";
        cl.headless = true;
        return runHeadless(cl);
    }
    return rc;
}
