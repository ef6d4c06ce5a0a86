#pragma once

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"

#include "engine/render/RendererFactory.h"

#include <filesystem>
#include <memory>
#include <string>

namespace benchgame {

// The shipped game as a benchmark plays it: the resources' search paths, the shipped tuning and
// missions, the tutorial done, and a profile in a scratch store (never the player's) named
// `storeName` in the temporary folder.
inline void loadShippedGame(const std::string& storeName, bool withBotNames = true) {
    namespace fs = std::filesystem;
    const fs::path resources = fs::path(__FILE__).parent_path().parent_path() / "resources";
    engine::FileUtils& files = engine::FileUtils::shared();
    for (const char* folder : {"fonts", "shaders", "skins", "ui", "values", "views"})
        files.addSearchPath((resources / folder).string());
    files.addSearchPath(resources.string());
    engine::SettingsStore::setSharedPath((fs::temp_directory_path() / storeName).string());
    Config::applyConfig(Config::DEFAULTS_FILE);
    if (withBotNames) Config::storeLocalBotNames();
    if (MissionManager::instance().getMissionCount() == 0)
        MissionsFile::parse(files.getStringFromFile(MissionsFile::FILE_NAME),
                            MissionManager::instance());
    User::COMPLETED_TUTORIAL = true;
}

// An offscreen GL back end of the given size and the director reset to draw at it; null where
// this machine has no offscreen GL context.
inline std::unique_ptr<engine::Renderer> offscreenDirector(int width, int height) {
    engine::RendererConfig config;
    config.kind = engine::RendererKind::Offscreen;
    config.width = width;
    config.height = height;
    std::unique_ptr<engine::Renderer> renderer = engine::createRenderer(config);
    if (!renderer) return nullptr;
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(width, height);
    director->setDesignResolutionSize(width, height);
    return renderer;
}

} // namespace benchgame
