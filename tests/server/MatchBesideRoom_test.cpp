#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/ui/UserInterface.h"
#include "server/Room.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using MatchBesideRoomTest = matchtest::MatchFixture;

// Two whole matches in one process: the client's offline match and a server room share no rule
// state (clock, random stream, current engine, timeline), so the seeded offline match goes
// through the same states whether or not a room is stepped between its frames.
TEST_F(MatchBesideRoomTest, AnOfflineMatchPlaysTheSameWithARoomSteppingBesideIt) {
    struct Play {
        uint64_t hash = 0;
        int frames = 0;
    };
    auto play = [this](bool withRoom) {
        director->reset();
        User::resetToDefaults();
        Config::resetToDefaults();
        Config::MAP_RADIUS = 2500;
        std::srand(matchtest::SEED);
        engine::sharedRandomEngine().seed(matchtest::SEED);
        std::unique_ptr<server::Room> room;
        if (withRoom) {
            server::Room::Settings settings;
            settings.creatures = 12;
            settings.seed = 3;
            room = std::make_unique<server::Room>(settings);
        }
        OfflineGame* game = startOfflineMatch();
        EXPECT_NE(game, nullptr);
        if (!game) return Play{};
        game->retain(); // the match may end (and its scene go) before the last frame
        matchtest::StateHash history;
        int frames = 0;
        for (int i = 0; i < 1800 && engine(); ++i, ++frames) {
            if (i % 30 == 0 && !game->isReturningToMain())
                game->getUI()->setInputAngle(static_cast<short>((i / 30) * 24 % 360 - 180));
            if (room) room->step();
            step();
            if (!engine()) break;
            if (i % 60 == 0) history.add(matchtest::StateHash::ofMatch());
        }
        if (room) {
            EXPECT_GT(room->stepCount(), 100u);
        }
        game->release();
        return Play{history.value(), frames};
    };
    const Play alone = play(false);
    const Play beside = play(true);
    EXPECT_EQ(beside.hash, alone.hash);
    EXPECT_EQ(beside.frames, alone.frames);
    EXPECT_GT(alone.frames, 120) << "the match ran long enough to be compared";
    RecordProperty("frames", alone.frames);
}

} // namespace
