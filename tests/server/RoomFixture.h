/*
 * Gives each test a fresh start on process-wide state: director, tuning, rand seed and resource
 * search paths. A test calls makeRoom first, because steps and run advance the room held here and
 * would dereference null without it. Rooms a test builds itself have to be stepped by that test.
 * stateHash takes whichever room it is given, so two runs can be compared by one number.
 */
#pragma once

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "server/Room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace servertest {

// A room on its own, without a network: default tuning, a fixed seed, a fresh director.
class RoomFixture : public ::testing::Test {
protected:
    static constexpr float STEP = 1.0f / 30.0f;

    void SetUp() override {
        engine::Director::getInstance()->reset();
        Config::resetToDefaults();
        std::srand(4242);
        // Read before the test's own path is added, so that TearDown can drop that path again.
        savedPaths = engine::FileUtils::shared().getSearchPaths();
        ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
    }
    void TearDown() override {
        // Members outlive TearDown, so the room is destroyed here, before the director and tuning
        // are reset.
        room.reset();
        engine::Director::getInstance()->reset();
        Config::resetToDefaults();
        engine::FileUtils::shared().setSearchPaths(savedPaths);
    }

    // A second call replaces the room and leaves references to the earlier one dangling.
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
    // Rounds to the nearest step: a quotient of 89.99 gives 90, where a bare cast would give 89.
    void run(float seconds) { steps(static_cast<int>(seconds / STEP + 0.5f)); }

    // FNV-1a over what a room's clients could learn of it: its clock, every creature and
    // bomb in id order and every pellet.
    static uint64_t stateHash(const server::Room& r) {
        uint64_t hash = 14695981039346656037ull;
        auto add = [&hash](const auto& value) {
            unsigned char bytes[sizeof(value)];
            // Floats count bit for bit, so 0.0 and -0.0 hash differently.
            std::memcpy(bytes, &value, sizeof(value));
            for (unsigned char b : bytes) {
                hash ^= b;
                hash *= 1099511628211ull;
            }
        };
        const iocore::IOEngine& e = r.engine();
        add(r.now());
        std::vector<std::pair<int32_t, Player*>> players(e._players.begin(), e._players.end());
        std::sort(players.begin(), players.end());
        for (const auto& [id, p] : players) {
            add(id);
            add(p->getPosition().x);
            add(p->getPosition().y);
            add(p->getMass());
            add(p->getAngle());
            add(p->getFlags());
            add(p->getActiveBombsCount());
        }
        std::vector<std::pair<int32_t, Bomb*>> bombs(e._bombs.begin(), e._bombs.end());
        std::sort(bombs.begin(), bombs.end());
        for (const auto& [id, b] : bombs) {
            add(id);
            add(b->getRadius());
            add(b->getOwner());
        }
        if (e._food) {
            std::vector<int32_t> pellets;
            for (const auto& [id, pellet] : e._food->getPellets()) pellets.push_back(id);
            std::sort(pellets.begin(), pellets.end());
            // Only the id goes in, so a difference in a pellet's mass alone leaves the hash
            // unchanged.
            for (int32_t id : pellets) add(id);
        }
        return hash;
    }

    std::unique_ptr<server::Room> room;
    std::vector<std::string> savedPaths;
};

} // namespace servertest
