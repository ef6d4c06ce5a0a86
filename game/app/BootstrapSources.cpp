#include "game/app/BootstrapSources.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "game/config/Config.h"
#include "game/config/JsonDocument.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// A whole text as a double, in from_chars' plain decimal form. The browser build's C++ library
// has no floating-point from_chars; there strtod (in the C locale the program never leaves)
// reads it, refusing what strtod alone would also take (leading blanks, '+', hex).
bool parseReal(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
#else
    const std::string text(first, last);
    if (text.empty() || text.find_first_of(" \t\n\r\f\v+xX") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
#endif
}

// Checks a file the tuning step is about to apply; a damaged one is named once on stderr (the
// Config readers then apply nothing from it).
void reportDamagedTuningFile(const std::string& path, const char* name) {
    if (path.empty()) return;
    engine::FileUtils& files = engine::FileUtils::shared();
    if (!files.isFileExist(path)) return;
    const std::string problem = BootstrapSources::tuningProblem(files.getStringFromFile(path));
    if (!problem.empty())
        std::fprintf(stderr, "zorvo: %s (%s) is damaged: %s; its tuning values are ignored\n", name,
                     path.c_str(), problem.c_str());
}

// The profile's keys by the kind of value they hold (the same keys User reads).
enum class Kind { Int, Real, Flag };
struct ProfileKey {
    const char* key;
    Kind kind;
};
constexpr ProfileKey PROFILE_NUMBERS[] = {
    {"SKIN_ID", Kind::Int},
    {"PERSONAL_BEST", Kind::Int},
    {"LIFETIME_SCORE", Kind::Int},
    {"BEST_KILL_COUNT", Kind::Int},
    {"LIFETIME_KILLS", Kind::Int},
    {"LIFETIME_DURATION_PLAYED", Kind::Int},
    {"LIFETIME_FOOD_CONSUMED", Kind::Int},
    {"MOST_FOOD_CONSUMED", Kind::Int},
    {"FOOD_CONSUMED", Kind::Int},
    {"KILL_COUNT", Kind::Int},
    {"SESSION_HIGH_SCORE", Kind::Int},
    {"SESSION_BEST_RANK", Kind::Int},
    {"BEST_TIME", Kind::Real},
    {"LAST_TIME", Kind::Real},
    {"LAST_SCORE", Kind::Int},
    {"LAST_KILLS", Kind::Int},
    {"BEST_MASS", Kind::Int},
    {"RATE_US_TIMES_SHOWN", Kind::Int},
    {"COMPLETED_TUTORIAL", Kind::Flag},
    {"TIME_INSTALLED", Kind::Real},
    {"HAS_RATED", Kind::Flag},
    {"HAS_DISMISSED_RATE_US", Kind::Flag},
    {"TIME_RATE_US_DISMISSED", Kind::Real},
};
constexpr const char* NAME_KEY = "USERNAME";
// Text never converts to or from numbers in the store, so a value read with this default
// tells the kinds apart.
constexpr const char* NOT_TEXT = "\x01not text\x01";

// Stores text back as the value it spells; false when it spells none.
bool repair(engine::SettingsStore& store, const ProfileKey& entry, const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (entry.kind) {
    case Kind::Int: {
        int value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last) return false;
        store.setInt(entry.key, value);
        return true;
    }
    case Kind::Real: {
        double value = 0.0;
        if (!parseReal(first, last, value)) return false;
        store.setDouble(entry.key, value);
        return true;
    }
    case Kind::Flag:
        if (text != "true" && text != "false") return false;
        store.setBool(entry.key, text == "true");
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> BootstrapSources::checkProfile(engine::SettingsStore& store) {
    std::vector<std::string> found;
    std::string repaired, lost;
    for (const ProfileKey& entry : PROFILE_NUMBERS) {
        if (!store.hasKey(entry.key)) continue;
        const std::string text = store.getString(entry.key, NOT_TEXT);
        if (text == NOT_TEXT) continue;
        found.emplace_back(entry.key);
        std::string& list = repair(store, entry, text) ? repaired : lost;
        list += (list.empty() ? "" : ", ") + std::string(entry.key);
    }
    if (store.hasKey(NAME_KEY) && store.getString(NAME_KEY, NOT_TEXT) == NOT_TEXT) {
        found.emplace_back(NAME_KEY);
        // A number or flag where the name belongs: keep what it says, as text.
        const double number = store.getDouble(NAME_KEY, 0.0);
        const int whole = store.getInt(NAME_KEY, 0);
        store.setString(NAME_KEY, static_cast<double>(whole) == number ? std::to_string(whole)
                                                                       : std::to_string(number));
        repaired += (repaired.empty() ? "" : ", ") + std::string(NAME_KEY);
    }
    if (found.empty()) return found;
    std::string line = "zorvo: " + store.getFilePath() + " holds profile values of the wrong kind";
    if (!repaired.empty()) line += "; converted: " + repaired;
    if (!lost.empty()) line += "; unreadable, read as 0: " + lost;
    std::fprintf(stderr, "%s\n", line.c_str());
    return found;
}

std::string BootstrapSources::tuningProblem(std::string_view text) {
    rapidjson::Document doc;
    if (!parseJsonDocument(doc, text)) return "not valid JSON";
    if (!doc.IsObject()) return "the root is not an object";
    auto params = doc.FindMember("params");
    if (params == doc.MemberEnd()) return "no \"params\" member";
    if (!params->value.IsObject()) return "\"params\" is not an object";
    return "";
}

bool BootstrapSources::parseToken(bool succeeded, std::string_view body, std::string& token) {
    if (!succeeded) return false;
    rapidjson::Document doc;
    if (!parseJsonDocument(doc, body) || !doc.IsObject()) return false;
    auto member = doc.FindMember("token");
    if (member == doc.MemberEnd() || !member->value.IsString()) return false;
    token.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

bool BootstrapSources::applyBotNames(bool succeeded, std::string_view body) {
    bool used = false;
    if (succeeded) {
        rapidjson::Document doc;
        if (parseJsonDocument(doc, body) && doc.IsObject()) {
            auto names = doc.FindMember("names");
            if (names != doc.MemberEnd() && names->value.IsArray()) {
                Config::BOT_NAMES.clear();
                for (const auto& name : names->value.GetArray()) {
                    if (!name.IsString()) continue;
                    const std::string_view text(name.GetString(), name.GetStringLength());
                    // A carriage return ends a line of the cache, so such a name would come back
                    // from it as two, the second cut short; it is no name to show either.
                    if (text.find('\r') != std::string_view::npos) continue;
                    Config::BOT_NAMES.emplace_back(text);
                }
                used = true;
            }
        }
        // An answer without the list (an error page, say) must not wipe the names the cache
        // holds: bots would play nameless from then on, even offline.
        if (!used)
            std::fprintf(stderr, "zorvo: the bot-name answer holds no \"names\" list; using the "
                                 "cached or shipped names\n");
    }
    if (!used && Config::BOT_NAMES.empty()) {
        Config::readFromBotNamesFile();
        // An emptied cache is no better than none.
        if (Config::BOT_NAMES.empty()) Config::storeLocalBotNames();
    }
    Config::writeToBotNamesFile();
    return used;
}

bool BootstrapSources::applyTuning(bool succeeded, std::string_view body) {
    engine::FileUtils& files = engine::FileUtils::shared();
    reportDamagedTuningFile(files.fullPathForFilename(Config::DEFAULTS_FILE),
                            Config::DEFAULTS_FILE);
    Config::applyConfig(Config::DEFAULTS_FILE);

    if (succeeded) {
        const std::string problem = tuningProblem(body);
        if (problem.empty()) {
            Config::applyParseConfig(std::string(body));
            return true;
        }
        // Caching this answer would throw away the last good document for one that applies
        // nothing; the cache stays as it is and is used instead.
        std::fprintf(stderr,
                     "zorvo: the remote tuning document is unusable (%s); using the cached %s\n",
                     problem.c_str(), Config::CACHED_CONFIG_FILE);
    }
    const std::string writable = files.getWritablePath();
    if (!writable.empty())
        reportDamagedTuningFile(writable + Config::CACHED_CONFIG_FILE, Config::CACHED_CONFIG_FILE);
    Config::applyLocalConfig();
    return false;
}
