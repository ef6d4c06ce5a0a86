/*
 * Checks how the static profile fields of User travel to and from a SettingsStore backed by a JSON
 * file. Each test gets its own temporary directory and store, while the User fields are shared by
 * the whole process, so they are reset on both sides of a test. A typical test sets fields, stores
 * them, resets the fields and loads again, so that a matching value can only have come from the
 * store. Session records take another path: they go straight into the store's keys.
 */
#include "game/config/User.h"

#include "engine/platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        User::resetToDefaults();
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zorvo-user-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        _store = std::make_unique<engine::SettingsStore>((_dir / "settings.json").string());
    }
    void TearDown() override {
        // The store is destroyed before its directory is deleted, so no live store is left
        // pointing at a removed path.
        _store.reset();
        fs::remove_all(_dir);
        User::resetToDefaults();
    }
    // A second store on the same file, as the next start of the app sees it.
    engine::SettingsStore reopened() const {
        return engine::SettingsStore((_dir / "settings.json").string());
    }

    fs::path _dir;
    std::unique_ptr<engine::SettingsStore> _store;
};

TEST_F(UserTest, FreshInstallReadsTheStoreDefaults) {
    // These values differ from the defaults, so the load has to overwrite them even though the
    // file holds no such keys.
    User::HIGH_SCORE = 99;
    User::PLAYER_NAME = "stale";
    EXPECT_EQ(User::SESSION_BEST_RANK, 100); // before the first load
    User::loadLocalConfigs(*_store);
    EXPECT_EQ(User::HIGH_SCORE, 0);
    EXPECT_EQ(User::PLAYER_NAME, "");
    EXPECT_EQ(User::SESSION_BEST_RANK, 0); // the store's default, not 100
    EXPECT_EQ(User::LIFETIME_DURATION_PLAYED, 0u);
    EXPECT_EQ(User::BEST_TIME, 0.0f);
    EXPECT_FALSE(User::HAS_RATED);
    EXPECT_EQ(User::TIME_INSTALLED, 0.0);
}

TEST_F(UserTest, StoredProfileReadsBackAtTheNextStart) {
    User::PLAYER_NAME = "Zed";
    User::CURR_SKIN_ID = 4;
    User::HIGH_SCORE = 1200;
    User::LIFETIME_SCORE = 50000;
    User::BEST_KILL_COUNT = 6;
    User::LIFETIME_KILLS = 77;
    User::LIFETIME_DURATION_PLAYED = 3000000000u; // beyond the int range of the store
    User::LIFETIME_FOOD_CONSUMED = 901;
    User::MOST_FOOD_CONSUMED = 45;
    User::FOOD_CONSUMED = 12;
    User::KILL_COUNT = 2;
    User::SESSION_HIGH_SCORE = 340;
    User::SESSION_BEST_RANK = 3;
    // 321.5 and 12.25 are exact in binary, so the exact comparisons after the reload do not trip
    // over rounding.
    User::BEST_TIME = 321.5f;
    User::LAST_TIME = 12.25f;
    User::LAST_SCORE = 300;
    User::LAST_KILLS = 1;
    User::BEST_MASS = 20000;
    User::RATE_US_TIMES_SHOWN = 2;
    User::storeLocalConfigs(*_store);

    User::resetToDefaults();
    // There is no explicit flush before this, so storeLocalConfigs itself must have written the
    // file for the second store to find anything.
    engine::SettingsStore next = reopened();
    User::loadLocalConfigs(next);
    EXPECT_EQ(User::PLAYER_NAME, "Zed");
    EXPECT_EQ(User::CURR_SKIN_ID, 4);
    EXPECT_EQ(User::HIGH_SCORE, 1200);
    EXPECT_EQ(User::LIFETIME_SCORE, 50000);
    EXPECT_EQ(User::BEST_KILL_COUNT, 6);
    EXPECT_EQ(User::LIFETIME_KILLS, 77);
    EXPECT_EQ(User::LIFETIME_DURATION_PLAYED, 3000000000u);
    EXPECT_EQ(User::LIFETIME_FOOD_CONSUMED, 901);
    EXPECT_EQ(User::MOST_FOOD_CONSUMED, 45);
    EXPECT_EQ(User::FOOD_CONSUMED, 12);
    EXPECT_EQ(User::KILL_COUNT, 2);
    EXPECT_EQ(User::SESSION_HIGH_SCORE, 340);
    EXPECT_EQ(User::SESSION_BEST_RANK, 3);
    EXPECT_EQ(User::BEST_TIME, 321.5f);
    EXPECT_EQ(User::LAST_TIME, 12.25f);
    EXPECT_EQ(User::LAST_SCORE, 300);
    EXPECT_EQ(User::LAST_KILLS, 1);
    EXPECT_EQ(User::BEST_MASS, 20000);
    EXPECT_EQ(User::RATE_US_TIMES_SHOWN, 2);
}

// The name travels in 16 bytes; a longer one kept by an older version (which counted
// characters) is read back cut on a character boundary, as the others see it.
TEST_F(UserTest, AStoredNameIsCutToSixteenBytesBetweenCharacters) {
    const std::string cjk = "\xE5\x90\x8D\xE5\x89\x8D"; // two characters of three bytes
    struct Case {
        std::string stored, loaded;
    };
    // Sixteen one-byte letters just fit. Fifteen plus a two-byte character make 17, and a cut at
    // 16 would split that character, so it goes whole and 15 bytes remain. Six three-byte
    // characters make 18; five of them, 15 bytes, are kept.
    const Case cases[] = {
        {"Ann", "Ann"},
        {std::string(16, 'a'), std::string(16, 'a')},
        {std::string(15, 'a') + "\xC3\xA9", std::string(15, 'a')},
        {cjk + cjk + cjk, cjk + cjk + "\xE5\x90\x8D"},
    };
    for (const Case& c : cases) {
        _store->setString("USERNAME", c.stored);
        User::loadLocalConfigs(*_store);
        EXPECT_EQ(User::PLAYER_NAME, c.loaded) << c.stored;
        EXPECT_EQ(User::nameWithinLimit(c.stored), c.loaded);
    }
}

TEST_F(UserTest, PromptAndTutorialStateIsReadButLeftToItsOwners) {
    // Set to values other than the defaults, so that storing them would be worth a key; the keys
    // must stay absent all the same.
    User::COMPLETED_TUTORIAL = true;
    User::HAS_RATED = true;
    User::TIME_INSTALLED = 5.0;
    User::storeLocalConfigs(*_store);
    for (const char* key : {"COMPLETED_TUTORIAL", "TIME_INSTALLED", "HAS_RATED",
                            "HAS_DISMISSED_RATE_US", "TIME_RATE_US_DISMISSED"}) {
        EXPECT_FALSE(_store->hasKey(key)) << key;
    }

    _store->setBool("COMPLETED_TUTORIAL", true);
    _store->setDouble("TIME_INSTALLED", 7.5e8);
    _store->setBool("HAS_RATED", true);
    _store->setBool("HAS_DISMISSED_RATE_US", true);
    _store->setDouble("TIME_RATE_US_DISMISSED", 7.6e8);
    User::resetToDefaults();
    User::loadLocalConfigs(*_store);
    EXPECT_TRUE(User::COMPLETED_TUTORIAL);
    EXPECT_EQ(User::TIME_INSTALLED, 7.5e8);
    EXPECT_TRUE(User::HAS_RATED);
    EXPECT_TRUE(User::HAS_DISMISSED_RATE_US);
    EXPECT_EQ(User::TIME_RATE_US_DISMISSED, 7.6e8);
}

TEST_F(UserTest, SessionStatsKeepTheBestOfEachKey) {
    // recordSessionStats updates only keys that already exist, so they are created here first.
    for (const char* key : {"LAST_BEST_KILLS", "LAST_BEST_PLACE", "LAST_BEST_SCORE"}) {
        _store->setInt(key, 0);
    }
    User::recordSessionStats(*_store, 3, 5, 120);
    EXPECT_EQ(_store->getInt("LAST_BEST_KILLS"), 3);
    EXPECT_EQ(_store->getInt("LAST_BEST_PLACE"), 5);
    EXPECT_EQ(_store->getInt("LAST_BEST_SCORE"), 120);

    // Each key is compared on its own and keeps the larger number: place moves from 5 to 7, while
    // kills stay at 3 and score at 120.
    User::recordSessionStats(*_store, 2, 7, 100);
    EXPECT_EQ(_store->getInt("LAST_BEST_KILLS"), 3);
    EXPECT_EQ(_store->getInt("LAST_BEST_PLACE"), 7);
    EXPECT_EQ(_store->getInt("LAST_BEST_SCORE"), 120);
}

TEST_F(UserTest, SessionStatsNeverCreateAnAbsentKeyAndDoNotFlush) {
    _store->setInt("LAST_BEST_SCORE", 10);
    // This puts 10 into the file; the 120 recorded next stays in memory, which is why the reopened
    // store still reads 10.
    _store->flush();
    User::recordSessionStats(*_store, 3, 5, 120);
    EXPECT_FALSE(_store->hasKey("LAST_BEST_KILLS"));
    EXPECT_FALSE(_store->hasKey("LAST_BEST_PLACE"));
    EXPECT_EQ(_store->getInt("LAST_BEST_SCORE"), 120);
    EXPECT_EQ(reopened().getInt("LAST_BEST_SCORE"), 10); // waits for a later flush
}

} // namespace
