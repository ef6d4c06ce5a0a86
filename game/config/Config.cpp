#include "game/config/Config.h"

#include "engine/platform/FileUtils.h"
#include "game/config/BotNamesFile.h"
#include "game/config/JsonDocument.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// The member a key names, or null when params lacks it. Callers pass objects only, but the
// readers are public, so a non-object is answered as "absent" instead of tripping RapidJSON.
const rapidjson::Value* findKey(const char* key, const rapidjson::Value& params) {
    if (!params.IsObject() || key == nullptr) return nullptr;
    auto it = params.FindMember(key);
    return it == params.MemberEnd() ? nullptr : &it->value;
}

// A JSON number as a whole value within [lo, hi]: integers directly, reals only when they hold
// a whole value. RapidJSON keeps integers that do not fit 64 bits as reals, so those land in the
// real branch and fail the range test.
template <typename T> bool wholeNumber(const rapidjson::Value& v, T& out) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (v.IsInt64()) {
        int64_t n = v.GetInt64();
        if (n < static_cast<int64_t>(lo) || n > static_cast<int64_t>(hi)) return false;
        out = static_cast<T>(n);
        return true;
    }
    if (v.IsUint64()) { // only values above INT64_MAX get here
        return false;
    }
    if (v.IsDouble()) {
        double d = v.GetDouble();
        if (!std::isfinite(d) || std::trunc(d) != d) return false;
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return false;
        out = static_cast<T>(d);
        return true;
    }
    return false;
}

// Reads a key with its reader into a copy and takes it only within [lo, hi]. Numbers outside
// would break what the value sizes (an arena too large to allocate, a divisor or modulus of 0,
// a circle of wrapped segments); the earlier value stays and the refusal is said once per
// document. Texts, flags and lists have no range.
template <typename T, typename Range, typename Reader>
void applyInRange(T& dest, const char* key, const rapidjson::Value& params, Range lo, Range hi,
                  Reader reader) {
    T value = dest;
    reader(value, key, params);
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (value != dest && (value < static_cast<T>(lo) || value > static_cast<T>(hi))) {
            std::fprintf(stderr,
                         "zorvo: tuning value \"%s\" = %g is outside %g to %g; keeping %g\n", key,
                         static_cast<double>(value), static_cast<double>(lo),
                         static_cast<double>(hi), static_cast<double>(dest));
            return;
        }
    }
    dest = std::move(value);
}

} // namespace

void Config::getUIntConfig(uint32_t& dest, const char* key, const rapidjson::Value& params) {
    if (const rapidjson::Value* v = findKey(key, params)) wholeNumber(*v, dest);
}

void Config::getIntConfig(int32_t& dest, const char* key, const rapidjson::Value& params) {
    if (const rapidjson::Value* v = findKey(key, params)) wholeNumber(*v, dest);
}

void Config::getFloatConfig(float& dest, const char* key, const rapidjson::Value& params) {
    const rapidjson::Value* v = findKey(key, params);
    if (v == nullptr || !v->IsNumber()) return;
    double d = v->GetDouble();
    // Converting a double beyond the float range is undefined, and an infinite tuning value
    // would poison every formula that uses it.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return;
    dest = static_cast<float>(d);
}

void Config::getBoolConfig(bool& dest, const char* key, const rapidjson::Value& params) {
    if (const rapidjson::Value* v = findKey(key, params)) dest = v->IsTrue();
}

void Config::getStringConfig(std::string& dest, const char* key, const rapidjson::Value& params) {
    const rapidjson::Value* v = findKey(key, params);
    if (v == nullptr || !v->IsString()) return;
    dest.assign(v->GetString(), v->GetStringLength());
}

void Config::getArrayConfig(std::vector<int32_t>& dest, const char* key,
                            const rapidjson::Value& params) {
    const rapidjson::Value* v = findKey(key, params);
    if (v == nullptr || !v->IsArray()) return;
    for (const rapidjson::Value& element : v->GetArray()) {
        int32_t n = 0;
        if (wholeNumber(element, n)) dest.push_back(n);
    }
}

void Config::applyJSONConfig(const std::string& json) {
    rapidjson::Document doc;
    if (!parseJsonDocument(doc, json) || !doc.IsObject()) return;
    auto paramsIt = doc.FindMember("params");
    if (paramsIt == doc.MemberEnd() || !paramsIt->value.IsObject()) return;
    const rapidjson::Value& params = paramsIt->value;
#define ZORVO_TUNING(kind, member, key, def, lo, hi, help)                                         \
    applyInRange<tuning::kind>(member, key, params, lo, hi, &Config::get##kind##Config);
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
}

const std::vector<Config::TuningInfo>& Config::tuningTable() {
    static const std::vector<TuningInfo> table = {
#define ZORVO_TUNING(kind, member, key, def, lo, hi, help)                                         \
    {key, static_cast<double>(lo), static_cast<double>(hi), help},
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
    };
    return table;
}

void Config::resetToDefaults() {
#define ZORVO_TUNING(kind, member, key, def, ...) member = def;
#include "game/config/TuningTable.inc"
#undef ZORVO_TUNING
    BOT_NAMES.clear();
}

std::string Config::writableFile(const char* name) {
    std::string dir = engine::FileUtils::shared().getWritablePath();
    return dir.empty() ? std::string() : dir + name;
}

void Config::applyConfig(const std::string& fileName) {
    engine::FileUtils& files = engine::FileUtils::shared();
    std::string path = files.fullPathForFilename(fileName);
    if (path.empty()) return;
    applyJSONConfig(files.getStringFromFile(path));
}

void Config::applyLocalConfig() {
    engine::FileUtils& files = engine::FileUtils::shared();
    std::string path = writableFile(CACHED_CONFIG_FILE);
    if (path.empty() || !files.isFileExist(path)) return;
    applyJSONConfig(files.getStringFromFile(path));
}

void Config::writeJSONConfigs(const std::string& json) {
    std::string path = writableFile(CACHED_CONFIG_FILE);
    if (path.empty()) return;
    engine::FileUtils::shared().writeStringToFile(json, path);
}

void Config::applyParseConfig(const std::string& json) {
    writeJSONConfigs(json);
    applyJSONConfig(json);
}

void Config::writeCachedConfigSource(const std::string& source) {
    std::string path = writableFile(CACHED_CONFIG_SOURCE_FILE);
    if (path.empty()) return;
    engine::FileUtils::shared().writeStringToFile(source, path);
}

std::optional<std::string> Config::cachedConfigSource() {
    engine::FileUtils& files = engine::FileUtils::shared();
    std::string path = writableFile(CACHED_CONFIG_SOURCE_FILE);
    if (path.empty() || !files.isFileExist(path)) return std::nullopt;
    return files.getStringFromFile(path);
}

void Config::readFromBotNamesFile() {
    engine::FileUtils& files = engine::FileUtils::shared();
    std::string path = writableFile(BOT_NAMES_FILE);
    if (path.empty() || !files.isFileExist(path)) {
        storeLocalBotNames();
        return;
    }
    BotNamesFile::parse(files.getStringFromFile(path), BOT_NAMES);
}

void Config::storeLocalBotNames() {
    engine::FileUtils& files = engine::FileUtils::shared();
    std::string path = files.fullPathForFilename(BOT_NAMES_FILE);
    if (path.empty()) return;
    BotNamesFile::parse(files.getStringFromFile(path), BOT_NAMES);
}

void Config::writeToBotNamesFile() {
    std::string path = writableFile(BOT_NAMES_FILE);
    if (path.empty()) return;
    engine::FileUtils::shared().writeStringToFile(BotNamesFile::format(BOT_NAMES), path);
}
