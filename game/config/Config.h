#pragma once

#include <rapidjson/fwd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Member types of the tuning table, named after the kinds of JSON value they are read from.
namespace tuning {
using UInt = uint32_t;
using Int = int32_t;
using Float = float;
using Bool = bool;
using String = std::string;
using Array = std::vector<int32_t>;
} // namespace tuning

// Every tuning value of the game, with its compiled-in default. The loading screen overrides
// them from JSON documents (the shipped "defaults.json", then the remote document or its cached
// copy "cfg.json"); afterwards only the offline match start (BOMB_RPS) and the bot-name sources
// write here. Main thread only.
class Config {
public:
#define ZORVO_TUNING(kind, member, key, def, ...) inline static tuning::kind member = def;
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING

    // Fixed values no document sets. They size wire fields and the scoreboard, so they are
    // constants rather than settings.
    static constexpr uint32_t LEADERBOARD_SIZE = 5;
    static constexpr uint32_t MAX_NAME_SIZE = 16;
    static constexpr uint32_t MIN_BOOST_MASS = 7234;
    static constexpr uint32_t FATAL_MASS = 3215;
    static constexpr uint32_t BOMB_COST = 4096;
    static constexpr uint32_t BOMB_COST_MULT = 14;
    static constexpr uint32_t FLAG_SPEED_BOOST = 2;
    static constexpr uint32_t FLAG_SPEED_REDUC = 4;

    // Names given to bots; filled from the bot-name service or its cached and shipped copies.
    inline static std::vector<std::string> BOT_NAMES;

    // File names of the sources.
    static constexpr const char* DEFAULTS_FILE = "defaults.json";
    static constexpr const char* CACHED_CONFIG_FILE = "cfg.json";
    // Beside the cached document: the URL it was fetched from, so that a cache is only used
    // for the service it came from.
    static constexpr const char* CACHED_CONFIG_SOURCE_FILE = "cfg.source";
    static constexpr const char* BOT_NAMES_FILE = "bot_names.txt";

    // Applies every key of the tuning table found in the document's "params" object, in table
    // order. Invalid JSON, a root that is not an object, or a missing or non-object "params"
    // applies nothing. A number outside its key's range is refused with one line on stderr,
    // the value the earlier sources gave staying in place.
    static void applyJSONConfig(const std::string& json);

    // One row of the tuning table as data: its key, its range as doubles (0, 0 for texts,
    // flags and lists) and what it does.
    struct TuningInfo {
        const char* key;
        double min;
        double max;
        const char* help;
    };
    // Every row, in table order.
    static const std::vector<TuningInfo>& tuningTable();

    // Typed readers. Each leaves dest unchanged when params (an object) lacks the key; what a
    // value of the wrong kind does is said per reader.
    //
    // u32 / i32: an integer in the type's range, or a real with a whole value in range (200.0).
    // Fractions, out-of-range or negative values (for u32) and non-numbers keep the earlier
    // value: a truncated or wrapped count would be a value nobody wrote.
    static void getUIntConfig(uint32_t& dest, const char* key, const rapidjson::Value& params);
    static void getIntConfig(int32_t& dest, const char* key, const rapidjson::Value& params);
    // Any number within the float range; larger magnitudes and non-numbers keep the earlier value.
    static void getFloatConfig(float& dest, const char* key, const rapidjson::Value& params);
    // True only for the literal true; any other value present, of any kind, gives false.
    static void getBoolConfig(bool& dest, const char* key, const rapidjson::Value& params);
    // A JSON string, copied whole (embedded NUL bytes included); other kinds keep the earlier text.
    static void getStringConfig(std::string& dest, const char* key, const rapidjson::Value& params);
    // Appends each element of a JSON array that converts as an i32 does above, skipping the
    // others; the list is never cleared, so successive sources accumulate. A non-array is ignored.
    static void getArrayConfig(std::vector<int32_t>& dest, const char* key,
                               const rapidjson::Value& params);

    // Applies a file found through the resource search paths ("defaults.json"). A missing file
    // applies nothing.
    static void applyConfig(const std::string& fileName);
    // Applies "cfg.json" from the writable directory, if present.
    static void applyLocalConfig();
    // Replaces "cfg.json" in the writable directory with json, byte for byte.
    static void writeJSONConfigs(const std::string& json);
    // Caches a remote document (even one that will not parse) and then applies it.
    static void applyParseConfig(const std::string& json);
    // Notes where the cached document came from; nullopt when no note was written (a cache of
    // an older version).
    static void writeCachedConfigSource(const std::string& source);
    static std::optional<std::string> cachedConfigSource();

    // Appends the names of the cached "bot_names.txt" in the writable directory, or, when there
    // is none, those of the shipped copy (storeLocalBotNames).
    static void readFromBotNamesFile();
    // Appends the names of the shipped "bot_names.txt"; a missing file yields no names.
    static void storeLocalBotNames();
    // Replaces the cached "bot_names.txt" with BOT_NAMES.
    static void writeToBotNamesFile();

    // Puts every member back to its compiled-in default and empties BOT_NAMES (tests).
    static void resetToDefaults();

private:
    static std::string writableFile(const char* name);
};
