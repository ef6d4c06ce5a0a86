/*
 * Moves the player's profile between static members and the settings store, driven by one table
 * that pairs each store key with a member's address. Loading walks every row, while saving walks
 * the same rows but writes only the owned ones, so both directions share keys and type
 * conversions. Loading has to come before the first save, because a save writes whatever the
 * members hold at that moment. Session bests bypass the table and are compared directly with the
 * stored values.
 */
#include "game/config/User.h"

#include "engine/platform/SettingsStore.h"
#include "engine/ui/Utf8.h"
#include "game/config/Config.h"

#include <variant>

namespace {

// One row per persisted member, in load order; `owned` marks the members storeLocalConfigs
// writes (the others are stored by the Parts that change them).
struct ProfileField {
    const char* key;
    // The pointer type held here selects the store accessor during the visit, so a member of a new
    // type needs a new alternative and a matching lambda in both the load and the store visitor.
    std::variant<std::string*, int32_t*, uint32_t*, float*, double*, bool*> member;
    bool owned;
};

const ProfileField PROFILE_FIELDS[] = {
    {"USERNAME", &User::PLAYER_NAME, true},
    {"SKIN_ID", &User::CURR_SKIN_ID, true},
    {"PERSONAL_BEST", &User::HIGH_SCORE, true},
    {"LIFETIME_SCORE", &User::LIFETIME_SCORE, true},
    {"BEST_KILL_COUNT", &User::BEST_KILL_COUNT, true},
    {"LIFETIME_KILLS", &User::LIFETIME_KILLS, true},
    {"LIFETIME_DURATION_PLAYED", &User::LIFETIME_DURATION_PLAYED, true},
    {"LIFETIME_FOOD_CONSUMED", &User::LIFETIME_FOOD_CONSUMED, true},
    {"MOST_FOOD_CONSUMED", &User::MOST_FOOD_CONSUMED, true},
    {"FOOD_CONSUMED", &User::FOOD_CONSUMED, true},
    {"KILL_COUNT", &User::KILL_COUNT, true},
    {"SESSION_HIGH_SCORE", &User::SESSION_HIGH_SCORE, true},
    {"SESSION_BEST_RANK", &User::SESSION_BEST_RANK, true},
    {"BEST_TIME", &User::BEST_TIME, true},
    {"LAST_TIME", &User::LAST_TIME, true},
    {"LAST_SCORE", &User::LAST_SCORE, true},
    {"LAST_KILLS", &User::LAST_KILLS, true},
    {"BEST_MASS", &User::BEST_MASS, true},
    {"RATE_US_TIMES_SHOWN", &User::RATE_US_TIMES_SHOWN, true},
    {"COMPLETED_TUTORIAL", &User::COMPLETED_TUTORIAL, false},
    {"TIME_INSTALLED", &User::TIME_INSTALLED, false},
    {"HAS_RATED", &User::HAS_RATED, false},
    {"HAS_DISMISSED_RATE_US", &User::HAS_DISMISSED_RATE_US, false},
    {"TIME_RATE_US_DISMISSED", &User::TIME_RATE_US_DISMISSED, false},
};

// Merges several lambdas into one callable whose overloads std::visit picks from by pointer type.
// A type left without a lambda fails to compile instead of being skipped at run time.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

// The limit counts bytes of UTF-8: with a limit of 16, fifteen ASCII letters followed by a
// two-byte character make 17 bytes, so the last character is dropped whole and 15 bytes remain.
std::string User::nameWithinLimit(const std::string& name) {
    return engine::utf8::truncateBytes(name, Config::MAX_NAME_SIZE);
}

void User::loadLocalConfigs() {
    loadLocalConfigs(engine::SettingsStore::shared());
}

void User::loadLocalConfigs(engine::SettingsStore& store) {
    for (const ProfileField& f : PROFILE_FIELDS) {
        std::visit(Overloaded{
                       [&](std::string* m) { *m = store.getString(f.key); },
                       [&](int32_t* m) { *m = store.getInt(f.key); },
                       // Kept in an int slot; the cast restores the unsigned bit pattern.
                       [&](uint32_t* m) { *m = static_cast<uint32_t>(store.getInt(f.key)); },
                       [&](float* m) { *m = static_cast<float>(store.getDouble(f.key)); },
                       [&](double* m) { *m = store.getDouble(f.key); },
                       [&](bool* m) { *m = store.getBool(f.key); },
                   },
                   f.member);
    }
    // A name kept by an older version (which counted characters, not bytes) is shown as the
    // others will see it.
    PLAYER_NAME = nameWithinLimit(PLAYER_NAME);
}

void User::storeLocalConfigs() {
    storeLocalConfigs(engine::SettingsStore::shared());
}

// Unsigned members go through an int slot, so 4294967295 is stored as -1 and the cast in
// loadLocalConfigs turns it back. Floats widen to double without loss and so survive the round
// trip too.
void User::storeLocalConfigs(engine::SettingsStore& store) {
    for (const ProfileField& f : PROFILE_FIELDS) {
        // Skipping these rows keeps a save from replacing a stored value with the copy in memory.
        if (!f.owned) continue;
        std::visit(Overloaded{
                       [&](std::string* m) { store.setString(f.key, *m); },
                       [&](int32_t* m) { store.setInt(f.key, *m); },
                       [&](uint32_t* m) { store.setInt(f.key, static_cast<int>(*m)); },
                       [&](float* m) { store.setDouble(f.key, *m); },
                       [&](double* m) { store.setDouble(f.key, *m); },
                       [&](bool* m) { store.setBool(f.key, *m); },
                   },
                   f.member);
    }
    // One flush after the loop covers all the rows written above.
    store.flush();
}

void User::recordSessionStats(int kills, int place, int score) {
    recordSessionStats(engine::SettingsStore::shared(), kills, place, score);
}

// With 4 kills stored, a match with 7 writes 7; with 9 stored, nothing is written.
void User::recordSessionStats(engine::SettingsStore& store, int kills, int place, int score) {
    const std::pair<const char*, int> bests[] = {
        {"LAST_BEST_KILLS", kills}, {"LAST_BEST_PLACE", place}, {"LAST_BEST_SCORE", score}};
    for (const auto& [key, value] : bests) {
        // The new value is the default, so an absent key compares equal and is never created.
        if (store.getInt(key, value) < value) store.setInt(key, value);
    }
}

// Repeats the initial values from the class by hand, so a new member or a changed initial value
// has to be entered here as well. The settings store is not touched, and a later loadLocalConfigs
// brings the stored values back.
void User::resetToDefaults() {
    PLAYER_NAME.clear();
    CURR_SKIN_ID = 0;
    HIGH_SCORE = 0;
    LIFETIME_SCORE = 0;
    BEST_KILL_COUNT = 0;
    LIFETIME_KILLS = 0;
    LIFETIME_DURATION_PLAYED = 0;
    LIFETIME_FOOD_CONSUMED = 0;
    MOST_FOOD_CONSUMED = 0;
    FOOD_CONSUMED = 0;
    KILL_COUNT = 0;
    SESSION_HIGH_SCORE = 0;
    SESSION_BEST_RANK = 100;
    BEST_TIME = 0.0f;
    LAST_TIME = 0.0f;
    LAST_SCORE = 0;
    LAST_KILLS = 0;
    BEST_MASS = 0;
    RATE_US_TIMES_SHOWN = 0;
    COMPLETED_TUTORIAL = false;
    TIME_INSTALLED = 0.0;
    HAS_RATED = false;
    HAS_DISMISSED_RATE_US = false;
    TIME_RATE_US_DISMISSED = 0.0;
    // From here on the members have no row in PROFILE_FIELDS, so neither loading nor saving
    // affects them.
    START_TIME = 0;
    TOKEN.clear();
    BEST_GAME_PLACE = 1000;
    MASS_ON_DEATH = 0;
    WATCHED_BEGIN_VIDEO = false;
    RATE_US_PENDING = false;
    FIRST_PLAY = false;
    LOADED_FIRST_PLAY = false;
}
