#include "game/app/BootstrapSources.h"

#include "engine/platform/FileUtils.h"
#include "game/config/Config.h"
#include "game/config/JsonDocument.h"

#include <cstdio>

namespace {

// Checks a file the tuning step is about to apply; a damaged one is named once on stderr (the
// Config readers then apply nothing from it).
void reportDamagedTuningFile(const std::string& path, const char* name) {
    if (path.empty()) return;
    engine::FileUtils& files = engine::FileUtils::shared();
    if (!files.isFileExist(path)) return;
    const std::string problem = BootstrapSources::tuningProblem(files.getStringFromFile(path));
    if (!problem.empty())
        std::fprintf(stderr, "zorvo: %s (%s) is damaged: %s; its tuning values are ignored\n",
                     name, path.c_str(), problem.c_str());
}

} // namespace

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
                    if (name.IsString())
                        Config::BOT_NAMES.emplace_back(name.GetString(), name.GetStringLength());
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
    reportDamagedTuningFile(files.fullPathForFilename(Config::DEFAULTS_FILE), Config::DEFAULTS_FILE);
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
