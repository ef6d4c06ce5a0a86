/*
 * Drives the static GameSounds functions and reads what reached a recording audio back end instead
 * of a device. A call passes from GameSounds through the AudioEngine, which gets its time from the
 * fixture's clock, to the recorder, whose call list the tests count and inspect. Since GameSounds
 * is shared by all tests, the fixture attaches a fresh engine and store before each one and
 * detaches them afterwards. The fuse tests add a director, a scene and a bomb node, and move both
 * clocks together. A last test decodes the shipped sound files directly.
 */
#include "game/app/GameSounds.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using engine::RecordingAudioBackend;
using engine::Vec2;

namespace {

// Built from the compiled-in source path, so the sounds are found whatever directory the tests are
// started from.
const std::string RESOURCES = std::string(ZORVO_SOURCE_DIR) + "/resources";

// GameSounds over a recording engine with a clock the test moves and a settings store of its
// own; the shipped sound files are found through the resource root.
class GameSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::shared().addSearchPath(RESOURCES);
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zorvo-sounds-XXXXXX";
        dir = ::mkdtemp(pattern);
        store = std::make_unique<engine::SettingsStore>(storePath());
        auto backend = std::make_unique<RecordingAudioBackend>();
        // The pointer is taken before the move because the engine owns the back end from then on.
        // It is valid only as long as audio lives.
        rec = backend.get();
        audio = std::make_unique<engine::AudioEngine>(std::move(backend), [this] { return now; });
        GameSounds::use(audio.get(), store.get());
        GameSounds::clearListenerView();
    }
    void TearDown() override {
        // The view and the pointers held by GameSounds are cleared before the engine goes, so the
        // next test starts without a view and nothing is left pointing at a destroyed engine.
        GameSounds::clearListenerView();
        GameSounds::use(nullptr, nullptr);
        audio.reset();
        // With an error code, remove_all reports a failed clean-up there instead of throwing out
        // of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string storePath() const { return dir + "/settings.json"; }
    int plays(const char* sound) const { return rec->playsOf(sound); }
    // The single effect heard since the last clear.
    RecordingAudioBackend::Call onlyPlay() const {
        const auto list = rec->effectPlays();
        // An ASSERT cannot be used in a function that returns a value, so a wrong count is
        // recorded here and an empty list gives back a default Call rather than reading a front
        // that does not exist.
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? RecordingAudioBackend::Call{} : list.front();
    }

    std::string dir;
    double now = 50.0;
    std::unique_ptr<engine::SettingsStore> store;
    RecordingAudioBackend* rec = nullptr;
    std::unique_ptr<engine::AudioEngine> audio;
};

// Every event twice in one frame (the clock stands still): the repeat is held back by the
// event's rate limit, and no event mutes another, so an event without a limit, one that plays
// another event's file or one that plays nothing shows up.
TEST_F(GameSoundsTest, EachEventIsHeardOnceAFrameWithoutMutingAnother) {
    const Vec2 here(10.0f, 20.0f);
    // The three radii, 47, 120 and 200, fall into the small, medium and large blast, so each
    // explosion file has its own row.
    const std::vector<std::pair<std::function<void()>, const char*>> events = {
        {[&] { GameSounds::bombLaid(here); }, GameSounds::BOMB_LAID},
        {[&] { GameSounds::bombFed(here); }, GameSounds::BOMB_FED},
        {[&] { GameSounds::fuseEnding(here); }, GameSounds::FUSE_END},
        {[&] { GameSounds::bombDetonated(here, 47); }, GameSounds::EXPLOSION_SMALL},
        {[&] { GameSounds::bombDetonated(here, 120); }, GameSounds::EXPLOSION_MEDIUM},
        {[&] { GameSounds::bombDetonated(here, 200); }, GameSounds::EXPLOSION_LARGE},
        {GameSounds::slowed, GameSounds::SLOWED},
        {GameSounds::ate, GameSounds::EAT},
        {GameSounds::boostStarted, GameSounds::BOOST},
        {GameSounds::localKill, GameSounds::KILL},
        {GameSounds::localDeath, GameSounds::DEATH},
        {GameSounds::reviveOffered, GameSounds::REVIVE_OFFER},
        {GameSounds::missionCompleted, GameSounds::MISSION_COMPLETE},
        {GameSounds::buttonTap, GameSounds::BUTTON_TAP},
    };
    for (const auto& [event, sound] : events) {
        event();
        event();
    }
    // Counted only after all events have fired: two events sharing one file would give a count of
    // 2 here. The total below also catches a sound that belongs to no row.
    for (const auto& [event, sound] : events) EXPECT_EQ(plays(sound), 1) << sound;
    EXPECT_EQ(rec->effectPlays().size(), events.size());
}

TEST_F(GameSoundsTest, MenuMusicKeepsGoingAndMatchMusicTakesOver) {
    GameSounds::playMenuMusic();
    GameSounds::playMenuMusic(); // a menu pushed over the main menu keeps it going
    GameSounds::playMatchMusic();
    std::vector<std::string> tracks;
    for (const auto& call : rec->calls)
        if (call.kind == RecordingAudioBackend::Kind::PLAY_MUSIC) tracks.push_back(call.path);
    // The repeated menu request must not reach the back end, so three requests leave two tracks.
    // This is an ASSERT because the next lines index the list.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], RESOURCES + "/" + GameSounds::MUSIC_MENU);
    EXPECT_EQ(tracks[1], RESOURCES + "/" + GameSounds::MUSIC_MATCH);
}

TEST_F(GameSoundsTest, VolumesAreKeptInTheStoreAsDoubles) {
    // The store is still empty here, so the getters have to fall back to the defaults.
    EXPECT_DOUBLE_EQ(GameSounds::getEffectsVolume(), GameSounds::DEFAULT_EFFECTS_VOLUME);
    EXPECT_DOUBLE_EQ(GameSounds::getMusicVolume(), GameSounds::DEFAULT_MUSIC_VOLUME);
    GameSounds::ate();
    EXPECT_FLOAT_EQ(onlyPlay().volume, static_cast<float>(GameSounds::DEFAULT_EFFECTS_VOLUME));

    GameSounds::setEffectsVolume(0.3);
    GameSounds::setMusicVolume(0.65);
    // Written through: a store opened afresh on the same file reads them back.
    engine::SettingsStore reread(storePath());
    EXPECT_DOUBLE_EQ(reread.getDouble(GameSounds::SFX_VOLUME_KEY, -1.0), 0.3);
    EXPECT_DOUBLE_EQ(reread.getDouble(GameSounds::MUSIC_VOLUME_KEY, -1.0), 0.65);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.3f);
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.65f);

    struct Case {
        double set, read;
    };
    // Values outside 0 to 1 are pulled to the nearer end, so 1.7 reads back as 1.0 and -2.0 as
    // 0.0. NaN has a row of its own because it compares false with both bounds and would slip
    // through a plain range check; it has to read as 0.
    for (const Case& c :
         {Case{1.7, 1.0}, Case{-2.0, 0.0}, Case{std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        GameSounds::setEffectsVolume(c.set);
        EXPECT_DOUBLE_EQ(GameSounds::getEffectsVolume(), c.read) << c.set;
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), static_cast<float>(c.read)) << c.set;
    }
}

TEST_F(GameSoundsTest, StoredVolumesAreAppliedAndMadeSafe) {
    // Written past the setters, as a hand-edited file would be. A number out of range is clamped,
    // 4.0 to 1.0, while a value of the wrong kind gives the default.
    store->setDouble(GameSounds::SFX_VOLUME_KEY, 4.0);
    store->setString(GameSounds::MUSIC_VOLUME_KEY, "loud");
    GameSounds::use(audio.get(), store.get());
    EXPECT_DOUBLE_EQ(GameSounds::getEffectsVolume(), 1.0);
    EXPECT_DOUBLE_EQ(GameSounds::getMusicVolume(), GameSounds::DEFAULT_MUSIC_VOLUME);
    // The engine's volumes are looked at only after a sound was asked for, so the test does not
    // demand that use() hands them over at once.
    GameSounds::buttonTap();
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), static_cast<float>(GameSounds::DEFAULT_MUSIC_VOLUME));
}

TEST_F(GameSoundsTest, VolumeZeroPlaysNothing) {
    GameSounds::setEffectsVolume(0.0);
    GameSounds::setMusicVolume(0.0);
    GameSounds::bombLaid({0.0f, 0.0f});
    GameSounds::bombDetonated({0.0f, 0.0f}, 300);
    GameSounds::localDeath();
    GameSounds::buttonTap();
    GameSounds::playMenuMusic();
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(rec->openAttempts, 0) << "nothing to hear, so no device either";

    // Turning the music up in the settings starts the menu loop asked for before.
    GameSounds::setMusicVolume(0.5);
    // Exactly one call: the menu music asked for at volume zero was remembered, while the effects
    // asked for then are not played late.
    ASSERT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(rec->calls[0].kind, RecordingAudioBackend::Kind::PLAY_MUSIC);
}

TEST_F(GameSoundsTest, APassThatEatsManyPelletsIsOneSound) {
    for (int pellet = 0; pellet < 25; ++pellet) GameSounds::ate();
    EXPECT_EQ(plays(GameSounds::EAT), 1);

    // At 0.25 after the first sound the limit still holds; at 0.5 it has passed. The call held
    // back in between must not restart the wait, or the third one, only 0.25 after it, would be
    // silent too.
    now += 0.25; // the next food check
    GameSounds::ate();
    EXPECT_EQ(plays(GameSounds::EAT), 1);
    now += 0.25;
    GameSounds::ate();
    EXPECT_EQ(plays(GameSounds::EAT), 2);
}

TEST_F(GameSoundsTest, SimultaneousBlastsAreHeardOnce) {
    for (int i = 0; i < 3; ++i) GameSounds::bombDetonated({0.0f, 0.0f}, 60);
    EXPECT_EQ(plays(GameSounds::EXPLOSION_SMALL), 1);
    // A gap of exactly the interval is enough for the next blast to be heard.
    now += GameSounds::BURST_INTERVAL;
    GameSounds::bombDetonated({0.0f, 0.0f}, 60);
    EXPECT_EQ(plays(GameSounds::EXPLOSION_SMALL), 2);
}

TEST_F(GameSoundsTest, ArenaEventsFadeWithDistanceFromTheView) {
    GameSounds::setEffectsVolume(1.0);
    GameSounds::setListenerView(engine::Rect(0.0f, 0.0f, 1000.0f, 600.0f));
    struct Case {
        Vec2 at;
        float volume; // 0: not played at all
        bool left;
    };
    // The first point lies inside the view and left of its centre at x = 500, so it plays in full
    // with a negative pan. The next two lie 500 units past the right edge and 300 below the view,
    // half its width and half its height, and both give 0.5: the fade is measured against the
    // view's size on each axis. At x = 2100 the distance is 1100, more than a whole width, and
    // nothing plays.
    const Case cases[] = {
        {{100.0f, 300.0f}, 1.0f, true},     {{1500.0f, 300.0f}, 0.5f, false},
        {{500.0f, -300.0f}, 0.5f, false},   {{2100.0f, 300.0f}, 0.0f, false},
        {{-8000.0f, 9000.0f}, 0.0f, false},
    };
    for (const Case& c : cases) {
        rec->clearCalls();
        // Steps past the rate limit, so a silent case is silent because of its distance and not
        // because the previous case has just played.
        now += 1.0;
        GameSounds::bombFed(c.at);
        if (c.volume == 0.0f) {
            EXPECT_TRUE(rec->effectPlays().empty()) << c.at.x << "," << c.at.y;
            continue;
        }
        const auto play = onlyPlay();
        EXPECT_NEAR(play.volume, c.volume, 1e-5f) << c.at.x << "," << c.at.y;
        if (c.left) {
            EXPECT_LT(play.pan, 0.0f);
        }
    }

    // The local player's own events are heard wherever the view is.
    rec->clearCalls();
    GameSounds::localKill();
    EXPECT_FLOAT_EQ(onlyPlay().volume, 1.0f);

    // Between matches there is no view: positional sounds play in full.
    GameSounds::clearListenerView();
    rec->clearCalls();
    now += 1.0;
    // The same far point that was silent in the table above.
    GameSounds::bombFed({-8000.0f, 9000.0f});
    EXPECT_FLOAT_EQ(onlyPlay().volume, 1.0f);
}

TEST_F(GameSoundsTest, BiggerBombsSoundLowerAndLouder) {
    struct Case {
        int radius;
        const char* sound;
    };
    // Ordered by rising radius, which the loudness comparison in the loop relies on. The rows
    // around MEDIUM_BLAST_RADIUS pin the boundary: one below is still small, the value itself is
    // medium.
    const Case cases[] = {
        {47, GameSounds::EXPLOSION_SMALL},
        {GameSounds::MEDIUM_BLAST_RADIUS - 1, GameSounds::EXPLOSION_SMALL},
        {GameSounds::MEDIUM_BLAST_RADIUS, GameSounds::EXPLOSION_MEDIUM},
        {GameSounds::LARGE_BLAST_RADIUS, GameSounds::EXPLOSION_LARGE},
        {252, GameSounds::EXPLOSION_LARGE},
        {4000, GameSounds::EXPLOSION_LARGE},
    };
    GameSounds::setEffectsVolume(1.0);
    float previous = 0.0f;
    for (const Case& c : cases) {
        rec->clearCalls();
        now += 1.0;
        GameSounds::bombDetonated({0.0f, 0.0f}, c.radius);
        EXPECT_EQ(plays(c.sound), 1) << c.radius;
        const float volume = onlyPlay().volume;
        // Equal volumes are allowed because the gain stops rising at LOUDEST_BLAST_RADIUS.
        EXPECT_GE(volume, previous) << c.radius;
        previous = volume;
    }
    EXPECT_FLOAT_EQ(GameSounds::blastGain(47), GameSounds::SMALLEST_BLAST_GAIN);
    EXPECT_FLOAT_EQ(GameSounds::blastGain(GameSounds::LOUDEST_BLAST_RADIUS), 1.0f);
    EXPECT_FLOAT_EQ(GameSounds::blastGain(0), GameSounds::SMALLEST_BLAST_GAIN);
    // The loop above would also pass with a constant gain, so a strict rise is checked here.
    // Radius 0 getting the same gain as 47 shows that the gain has a floor.
    EXPECT_LT(GameSounds::blastGain(47), GameSounds::blastGain(120));
}

// The fuse's last moment is an action on the bomb node, so it runs on the director's clock.
class FuseWarningTest : public GameSoundsTest {
protected:
    void SetUp() override {
        GameSoundsTest::SetUp();
        director = engine::Director::getInstance();
        // The director is a single shared instance, so whatever an earlier test left in it is
        // dropped first.
        director->reset();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(0.0f);
        bomb = engine::Node::create();
        bomb->setPosition(Vec2(300.0f, 200.0f));
        scene->addChild(bomb);
    }
    void TearDown() override {
        // The scene and its pending actions go first, while the engine a fuse warning would play
        // through still exists.
        director->reset();
        GameSoundsTest::TearDown();
    }
    void run(float seconds) {
        // Advances in steps of 0.05, rounding up to a whole step. The small margin absorbs float
        // error in the sum: run(0.2f) takes four steps, not a fifth because t came out just under
        // 0.2.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) {
            // The audio clock moves with the director's, so the rate limit sees the same time as
            // the actions.
            now += 0.05;
            director->step(0.05f);
        }
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    engine::Node* bomb = nullptr;
};

TEST_F(FuseWarningTest, SoundsJustBeforeTheBlast) {
    GameSounds::scheduleFuseWarning(bomb, 1.5f);
    // Stops about 0.1 seconds before the warning is due; rounding up adds less than one step of
    // 0.05. The following 0.2 seconds carry the clock across that moment.
    run(1.5f - GameSounds::FUSE_WARNING_LEAD - 0.1f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 0) << "too early";
    run(0.2f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 1);
    run(2.0f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 1) << "once per fuse";
}

TEST_F(FuseWarningTest, FeedingTheBombMovesTheWarningWithTheBlast) {
    GameSounds::scheduleFuseWarning(bomb, 1.5f);
    run(0.5f);
    // What the drop system does when the bomb is fed: stop its actions, schedule anew.
    bomb->stopAllActions();
    GameSounds::scheduleFuseWarning(bomb, 1.6f);
    GameSounds::scheduleFuseWarning(bomb, 1.6f); // scheduling twice still warns once
    // Now 1.5 seconds in, past the first fuse's warning at 1.5 minus the lead. The new one is due
    // at 0.5 + 1.6 = 2.1 minus the lead, which the last run, ending at 2.0, passes.
    run(1.0f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 0) << "the first fuse's warning went with it";
    run(0.5f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 1);
}

TEST_F(FuseWarningTest, ARemovedBombStaysQuiet) {
    GameSounds::scheduleFuseWarning(bomb, 0.2f); // shorter than the lead: warns at once
    // Keeps the node alive after it leaves the scene, so the silence comes from the removal and
    // not from the node's destruction. The release below balances it.
    bomb->retain();
    bomb->removeFromParent();
    run(1.0f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 0);
    bomb->release();

    // A null node and a fuse of zero length are both accepted and schedule nothing.
    GameSounds::scheduleFuseWarning(nullptr, 1.0f);
    GameSounds::scheduleFuseWarning(scene, 0.0f);
    run(1.0f);
    EXPECT_EQ(plays(GameSounds::FUSE_END), 0);
}

// The committed files themselves: every sound the game names is shipped and decodes, through
// the decoder every device back end plays from, to a mono 22050 Hz sound of some length.
TEST(GameSoundFiles, EveryNamedSoundIsShippedAndDecodes) {
    // This test does not use the fixture, so it has to add the resource root itself.
    engine::FileUtils::shared().addSearchPath(RESOURCES);
    for (const char* name :
         {GameSounds::BOMB_LAID, GameSounds::BOMB_FED, GameSounds::FUSE_END,
          GameSounds::EXPLOSION_SMALL, GameSounds::EXPLOSION_MEDIUM, GameSounds::EXPLOSION_LARGE,
          GameSounds::SLOWED, GameSounds::EAT, GameSounds::BOOST, GameSounds::KILL,
          GameSounds::DEATH, GameSounds::REVIVE_OFFER, GameSounds::MISSION_COMPLETE,
          GameSounds::BUTTON_TAP, GameSounds::MUSIC_MENU, GameSounds::MUSIC_MATCH}) {
        engine::DecodedSound sound;
        std::string error;
        ASSERT_TRUE(engine::SoundDecoder::decodeFile(name, sound, &error)) << name << ": " << error;
        EXPECT_EQ(sound.sampleRate, 22050) << name;
        EXPECT_EQ(sound.channels, 1) << name;
        // The minimum length rejects a file that decodes without error but holds next to no
        // samples.
        EXPECT_GT(sound.seconds(), 0.03) << name;
    }
}

} // namespace
