// The settings store's file as SettingsStore loads it, followed by what start-up reads from it:
// the profile check of the loading screen and the mission lists of MissionManager. Checked
// besides memory safety:
// - a file that is not a JSON object is moved aside byte for byte, never lost, and the store
//   starts empty;
// - what was loaded survives a flush and a reload unchanged, key by key and kind by kind, so a
//   start never loses or alters a value it did not mean to change.
#include "engine/platform/SettingsStore.h"
#include "game/app/BootstrapSources.h"
#include "game/progression/MissionManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <rapidjson/document.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const fuzz::ScratchDirectory& scratch() {
    static const fuzz::ScratchDirectory directory;
    return directory;
}

// Everything the getters say about one key, with defaults no file can hold so that every kind
// conversion shows.
struct Reading {
    bool has = false;
    bool flagIfTrue = false;
    bool flagIfFalse = false;
    int whole = 0;
    double real = 0.0;
    std::string text;
    bool operator==(const Reading&) const = default;
};

Reading read(const engine::SettingsStore& store, const std::string& key) {
    Reading r;
    r.has = store.hasKey(key);
    r.flagIfTrue = store.getBool(key, true);
    r.flagIfFalse = store.getBool(key, false);
    r.whole = store.getInt(key, -12345);
    r.real = store.getDouble(key, -0.5);
    r.text = store.getString(key, "\x01none");
    return r;
}

std::vector<Reading> readAll(const engine::SettingsStore& store,
                             const std::vector<std::string>& keys) {
    std::vector<Reading> readings;
    readings.reserve(keys.size());
    for (const std::string& key : keys) readings.push_back(read(store, key));
    return readings;
}

// The one file in the scratch directory whose name starts with prefix, or "" when there is not
// exactly one.
std::string onlyFileStartingWith(const std::string& prefix) {
    std::string found;
    int count = 0;
    DIR* dir = opendir(scratch().path().c_str());
    FUZZ_CHECK(dir != nullptr);
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            found = entry->d_name;
            ++count;
        }
    }
    closedir(dir);
    return count == 1 ? found : std::string();
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    const std::string fileName = "settings.json";
    const std::string path = scratch().path() + fileName;
    scratch().clear();
    FUZZ_CHECK(scratch().write(fileName, bytes));

    // The keys the file names, found the way the store's own parser finds them.
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    const bool usable = !document.HasParseError() && document.IsObject();
    std::vector<std::string> keys;
    if (usable) {
        for (const auto& member : document.GetObject())
            keys.emplace_back(member.name.GetString(), member.name.GetStringLength());
    }
    // The profile keys the loading screen may convert, and the mission lists.
    for (const char* key : {"SKIN_ID", "BEST_TIME", "HAS_RATED", "USERNAME", "UNLOCKS", "UNSHOWN"})
        keys.emplace_back(key);

    engine::SettingsStore store(path);
    if (!usable) {
        const std::string aside = onlyFileStartingWith(fileName + ".corrupt-");
        FUZZ_CHECK(!aside.empty());
        FUZZ_CHECK(contents(scratch().path() + aside) == bytes);
        for (const std::string& key : keys) FUZZ_CHECK(!store.hasKey(key));
        return 0;
    }

    BootstrapSources::checkProfile(store);
    MissionManager missions(store);
    (void)missions.getUnlocked();

    const std::vector<Reading> before = readAll(store, keys);
    FUZZ_CHECK(store.flush());
    store.reload();
    FUZZ_CHECK(readAll(store, keys) == before);
    // A second start reads the same from the rewritten file.
    engine::SettingsStore again(path);
    FUZZ_CHECK(readAll(again, keys) == before);
    return 0;
}
