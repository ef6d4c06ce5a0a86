#pragma once

#include <cstdint>
#include <string>

namespace engine {
class SettingsStore;
}

// The player's profile on this device: name, equipped skin, records, lifetime sums, the counters
// of the match in progress and the rate-us prompt state. The persisted part lives in the settings
// store; every member is read and updated directly by the game. Main thread only.
class User {
public:
    // Persisted; read by loadLocalConfigs, written by storeLocalConfigs.
    inline static std::string PLAYER_NAME;
    inline static int32_t CURR_SKIN_ID = 0;
    inline static int32_t HIGH_SCORE = 0;
    inline static int32_t LIFETIME_SCORE = 0;
    inline static int32_t BEST_KILL_COUNT = 0;
    inline static int32_t LIFETIME_KILLS = 0;
    inline static uint32_t LIFETIME_DURATION_PLAYED = 0; // whole seconds
    inline static int32_t LIFETIME_FOOD_CONSUMED = 0;
    inline static int32_t MOST_FOOD_CONSUMED = 0;
    inline static int32_t FOOD_CONSUMED = 0;
    inline static int32_t KILL_COUNT = 0;
    inline static int32_t SESSION_HIGH_SCORE = 0;
    inline static int32_t SESSION_BEST_RANK = 100;
    inline static float BEST_TIME = 0.0f; // seconds
    inline static float LAST_TIME = 0.0f; // seconds
    inline static int32_t LAST_SCORE = 0;
    inline static int32_t LAST_KILLS = 0;
    inline static int32_t BEST_MASS = 0;
    inline static int32_t RATE_US_TIMES_SHOWN = 0;

    // Persisted, read by loadLocalConfigs, but written by the Parts that change them.
    inline static bool COMPLETED_TUTORIAL = false;
    // Seconds since 2000-01-01 06:00:00 UTC (see profileClock).
    inline static double TIME_INSTALLED = 0.0;
    inline static bool HAS_RATED = false;
    inline static bool HAS_DISMISSED_RATE_US = false;
    inline static double TIME_RATE_US_DISMISSED = 0.0; // same clock as TIME_INSTALLED

    // Memory only.
    inline static int32_t START_TIME = 0; // Unix seconds at application start
    inline static std::string TOKEN; // auth token, loaded from "USER_TOKEN" by the loading screen
    inline static int32_t BEST_GAME_PLACE = 1000;
    inline static uint32_t MASS_ON_DEATH = 0;
    inline static bool WATCHED_BEGIN_VIDEO = false;
    inline static bool RATE_US_PENDING = false;
    inline static bool FIRST_PLAY = false;
    inline static bool LOADED_FIRST_PLAY = false;

    // Unix time minus this gives the clock of TIME_INSTALLED and TIME_RATE_US_DISMISSED.
    static constexpr int64_t PROFILE_EPOCH_UNIX = 946706400;
    static double profileClock(int64_t unixSeconds) {
        return static_cast<double>(unixSeconds - PROFILE_EPOCH_UNIX);
    }

    // Replaces every persisted member with its stored value; absent keys read as 0, 0.0, false
    // or "". Nothing is validated.
    // The name cut to Config::MAX_NAME_SIZE bytes on a character boundary: what the name field
    // of the wire carries and so what every other player sees.
    static std::string nameWithinLimit(const std::string& name);

    static void loadLocalConfigs();
    static void loadLocalConfigs(engine::SettingsStore& store);
    // Writes the members the profile owns and flushes the store.
    static void storeLocalConfigs();
    static void storeLocalConfigs(engine::SettingsStore& store);
    // Raises "LAST_BEST_KILLS", "LAST_BEST_PLACE" and "LAST_BEST_SCORE" to the given values where
    // they are smaller. A key that is absent stays absent. Does not flush.
    static void recordSessionStats(int kills, int place, int score);
    static void recordSessionStats(engine::SettingsStore& store, int kills, int place, int score);

    // Puts every member back to its initial value (tests).
    static void resetToDefaults();
};
