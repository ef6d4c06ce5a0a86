#pragma once

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "server/Room.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace servertest {

// A room on its own, without a network: default tuning, a fixed seed, a fresh director.
class RoomFixture : public ::testing::Test {
protected:
    static constexpr float STEP = 1.0f / 30.0f;

    void SetUp() override {
        engine::Director::getInstance()->reset();
        Config::resetToDefaults();
        std::srand(4242);
        savedPaths = engine::FileUtils::shared().getSearchPaths();
        ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
    }
    void TearDown() override {
        room.reset();
        engine::Director::getInstance()->reset();
        Config::resetToDefaults();
        engine::FileUtils::shared().setSearchPaths(savedPaths);
    }

    server::Room& makeRoom(int creatures, int maxPlayers = 8) {
        server::Room::Settings settings;
        settings.creatures = creatures;
        settings.maxPlayers = maxPlayers;
        settings.stepSeconds = STEP;
        room = std::make_unique<server::Room>(settings);
        return *room;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) room->step();
    }
    void run(float seconds) { steps(static_cast<int>(seconds / STEP + 0.5f)); }

    std::unique_ptr<server::Room> room;
    std::vector<std::string> savedPaths;
};

} // namespace servertest
