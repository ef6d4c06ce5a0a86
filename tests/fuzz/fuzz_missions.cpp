// "missions.json", the skin catalogue, as MissionsFile reads it into a fresh MissionManager over a
// store that lives in memory only. The catalogue is then used the way a session uses it (progress
// reports of every kind, the day credit, lookups, announcing unlocks), since a damaged entry that
// loads may still break what follows. Checked besides memory safety: a file that could not be
// read loads nothing, and the bots' pool holds each skin exactly as often as its weight says,
// never more than MAX_WEIGHT times (a weight of two billion once cost 8 GB at start-up).
#include "engine/platform/SettingsStore.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int32_t REPORTED_KINDS[] = {
    Requirements::AD,    Requirements::SHARE, Requirements::KILL,  Requirements::SURVIVE,
    Requirements::FOOD,  Requirements::DROP,  Requirements::EVADE, Requirements::DAY,
    Requirements::GAMES, Requirements::SCORE,
};

void useCatalogue(MissionManager& missions, engine::SettingsStore& store) {
    size_t poolSize = 0;
    for (const auto& [tab, list] : missions.getTabs()) {
        FUZZ_CHECK(missions.getTab(tab) == &list);
        for (const Mission& mission : list) {
            FUZZ_CHECK(mission.skin.weight <= MissionsFile::MAX_WEIGHT);
            poolSize += static_cast<size_t>(std::max(mission.skin.weight, 0));
            FUZZ_CHECK(missions.findBySkinId(mission.skin.id) != nullptr);
        }
    }
    FUZZ_CHECK(missions.getSkinPool().size() == poolSize);
    FUZZ_CHECK((missions.findBySkinId(0) == nullptr) == (missions.getMissionCount() == 0));

    // Every report walks the whole catalogue, so the skins reported for are capped to keep a
    // run fast on a large one.
    std::vector<int32_t> skins{0};
    for (const auto& [tab, list] : missions.getTabs()) {
        for (const Mission& mission : list) {
            if (skins.size() < 16) skins.push_back(mission.requiredSkin);
        }
    }
    for (int32_t kind : REPORTED_KINDS) {
        for (int32_t skin : skins) {
            missions.report(kind, skin, std::numeric_limits<int32_t>::max());
            missions.report(kind, skin, std::numeric_limits<int32_t>::min());
        }
    }
    MissionsFile::creditDay(missions, store, 1700000000);
    MissionsFile::creditDay(missions, store, 1700000000 + 3 * MissionsFile::DAY_SECONDS);
    missions.reset();
    while (!missions.getUnshown().empty()) missions.showSkinUnlock(missions.getUnshown().front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::SettingsStore store("");
    MissionManager missions(store);
    const MissionsFile::Outcome outcome = MissionsFile::parse(fuzz::text(data, size), missions);
    if (!outcome.read) {
        FUZZ_CHECK(missions.getTabs().empty() && missions.getDefaultSkins().empty());
        FUZZ_CHECK(!outcome.problems.empty());
    }
    useCatalogue(missions, store);
    return 0;
}
