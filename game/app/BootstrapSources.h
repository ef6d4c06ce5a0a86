#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class SettingsStore;
}

// What the loading screen does with the answers of the auth and remote-configuration services
// and with the shipped and cached files behind them. Every answer may be missing or damaged;
// each step falls back to the next source and never loses what a better one gave earlier.
// Main thread only.
class BootstrapSources {
public:
    // The token of an auth answer: the text of the root object's "token" member. False when the
    // request failed or the body holds no such text.
    static bool parseToken(bool succeeded, std::string_view body, std::string& token);

    // Settles Config::BOT_NAMES from a bot-name answer. A usable answer (a root object whose
    // "names" member is an array) replaces the list with its texts, leaving out those that hold
    // a carriage return (the cache's line end). A failed request, or an
    // answer that holds no such array, keeps the names already known, else takes those of the
    // cached "bot_names.txt", else those of the shipped one; an unusable answer is reported on
    // stderr. The cache is then rewritten from the list. True when the answer was used.
    static bool applyBotNames(bool succeeded, std::string_view body);

    // Settles the tuning values in source order: the compiled defaults (already in place), the
    // shipped "defaults.json", then the remote document fetched from `source` (cached as
    // "cfg.json", with its source noted) when the request produced a usable one, otherwise the
    // cached "cfg.json" if it came from `source`. A file or answer that is present but damaged
    // is named in one line on stderr and applies nothing; a damaged answer never replaces a
    // good cache. True when the remote document was used.
    static bool applyTuning(bool succeeded, std::string_view body, const std::string& source);
    // Applies the cached "cfg.json" when it came from `source` (a cache without a note, from
    // an older version, is taken for any); a cache from another service is named on stderr
    // and left alone. True when it was applied.
    static bool applyCachedTuning(const std::string& source);

    // Looks for profile values of the wrong kind in the store (a text where a number or a
    // flag belongs, a number where the name belongs), which would otherwise read as 0 and be
    // overwritten with it at the next save. A text that spells a number (or true / false) is
    // stored back as that value; the name is stored back as text. The keys found are named in
    // one line on stderr with the store's file; they are returned, repaired or not.
    static std::vector<std::string> checkProfile(engine::SettingsStore& store);

    // Why text is not a tuning document (invalid JSON, not an object, no "params" object), or
    // "" when it is one.
    static std::string tuningProblem(std::string_view text);
};
