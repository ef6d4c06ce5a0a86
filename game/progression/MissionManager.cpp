/*
 * Keeps the skin catalogue as ordered tabs and turns reported play events into stored progress and
 * unlocks. A report walks the missions, adds to the matching counters and, when a goal is reached,
 * hands the skin to completeMission, which updates the owned list and the announcement queue in
 * memory and store together; showSkinUnlock later takes ids off that queue. Progress has no copy
 * in memory and is keyed by skin id, so missions that share a skin share one counter.
 */
#include "game/progression/MissionManager.h"

#include "engine/platform/SettingsStore.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/platform/AnalyticsHelper.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

MissionManager& MissionManager::instance() {
    // Deliberately never destroyed: sprites and players may still ask for skins while the
    // process winds down.
    static MissionManager* shared = new MissionManager();
    return *shared;
}

MissionManager::MissionManager() : MissionManager(engine::SettingsStore::shared()) {}

MissionManager::MissionManager(engine::SettingsStore& store) : _store(&store) {
    parseData(_store->getString(UNLOCKS_KEY), _unlocked);
    parseData(_store->getString(UNSHOWN_KEY), _unshown);
}

// ---- catalogue ----

void MissionManager::push(const std::string& tab, const Mission& mission) {
    // Must come first: for an unknown tab, _tabIndex[tab] would insert index 0 and the mission
    // would go to the wrong tab.
    addTab(tab);
    _tabs[_tabIndex[tab]].second.push_back(mission);
    // A weight of 3 adds three entries, so a uniform draw hits this skin three times as often as
    // one of weight 1; zero or less keeps it out of the pool.
    for (int32_t i = 0; i < mission.skin.weight; ++i) _skinPool.push_back(mission.skin.id);
}

void MissionManager::addTab(const std::string& tab) {
    // The current size is the index the new tab is about to get, so the index and the vector must
    // grow together.
    auto [it, added] = _tabIndex.try_emplace(tab, _tabs.size());
    if (added) _tabs.emplace_back(tab, MissionList{});
}

const Mission* MissionManager::findBySkinId(int32_t id) const {
    if (const Mission* exact = findMission(id)) return exact;
    for (const auto& tab : _tabs) {
        // Tabs opened by addTab without missions are passed over, so the fallback is the first
        // mission of the first tab that has one.
        if (!tab.second.empty()) return &tab.second.front();
    }
    return nullptr;
}

// The result points into the tab's vector; a later push to the same tab can move the missions and
// leave it dangling.
const Mission* MissionManager::findMission(int32_t id) const {
    for (const auto& tab : _tabs) {
        for (const Mission& mission : tab.second) {
            if (mission.skin.id == id) return &mission;
        }
    }
    return nullptr;
}

engine::Sprite* MissionManager::getSprite(int32_t id) const {
    const Mission* mission = findBySkinId(id);
    return mission ? spriteFromSheet(mission->skin.path, mission->skin.frame) : nullptr;
}

engine::Sprite* MissionManager::getFoot(int32_t id) const {
    const Mission* mission = findBySkinId(id);
    return mission ? spriteFromSheet(mission->skin.path, mission->skin.foot) : nullptr;
}

engine::Sprite* MissionManager::spriteFromSheet(const std::string& sheetFile,
                                                const std::string& frameName) {
    if (sheetFile.empty() || frameName.empty()) return nullptr;
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    if (!frames.isSpriteFramesWithFileLoaded(sheetFile)) frames.addSpriteFramesWithFile(sheetFile);
    if (!frames.getSpriteFrameByName(frameName)) return nullptr;
    return engine::Sprite::createWithSpriteFrameName(frameName);
}

// A tab opened with addTab alone gives an empty list, not null.
const MissionManager::MissionList* MissionManager::getTab(const std::string& tab) const {
    auto it = _tabIndex.find(tab);
    return it == _tabIndex.end() ? nullptr : &_tabs[it->second].second;
}

// A tab without an order cannot be told from one set to 0.
int32_t MissionManager::getTabOrder(const std::string& tab) const {
    auto it = _tabOrder.find(tab);
    return it == _tabOrder.end() ? 0 : it->second;
}

size_t MissionManager::getMissionCount() const {
    size_t count = 0;
    for (const auto& tab : _tabs) count += tab.second.size();
    return count;
}

// ---- progress ----

void MissionManager::report(int32_t kind, int32_t skinId, int32_t amount) {
    // Every report names what happened; a kind without bits would match every mission,
    // including those whose description names nothing countable.
    if (kind == 0) return;
    bool newlyUnlocked = false;
    for (const auto& tab : _tabs) {
        for (const Mission& mission : tab.second) {
            // For a mission tied to a skin, events made while wearing another skin do not count.
            if ((mission.requirements & Requirements::WITH_SKIN) && mission.requiredSkin != skinId)
                continue;
            // Each bit of kind must be among the mission's requirements: kind 4 counts for
            // requirements 6 (4 + 2), but not for 3 (2 + 1).
            if ((kind & ~mission.requirements) != 0) continue;
            const int32_t id = mission.skin.id;
            // Lifetime totals (score above all) can grow for years; the sum saturates instead
            // of wrapping round to a negative progress.
            const int64_t sum = std::clamp<int64_t>(int64_t{getProgress(id)} + amount,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max());
            storeProgress(id, static_cast<int32_t>(sum));
            // Progress keeps counting past the goal; the unlock and its event happen once.
            if (sum < mission.goal || isUnlocked(id)) continue;
            newlyUnlocked = true;
            completeMission(id, true);
            sendUnlockEvent(mission);
        }
    }
    // One flush after the walk covers several unlocks from the same report.
    if (newlyUnlocked) _store->flush();
}

void MissionManager::completeMission(int32_t id, bool show) {
    if (isUnlocked(id)) return;
    const std::string word = " " + std::to_string(id);
    _unlocked.push_back(id);
    // Adds to the stored text instead of rebuilding it, so words parseData skipped stay in place:
    // "3 7" and id 12 give "3 7 12".
    _store->setString(UNLOCKS_KEY, _store->getString(UNLOCKS_KEY) + word);
    if (!show) return;
    _unshown.push_back(id);
    _store->setString(UNSHOWN_KEY, _store->getString(UNSHOWN_KEY) + word);
}

void MissionManager::reset() {
    for (const auto& tab : _tabs) {
        for (const Mission& mission : tab.second) {
            if (!(mission.requirements & Requirements::TOTAL)) storeProgress(mission.skin.id, 0);
        }
    }
}

void MissionManager::reset(int32_t mask) {
    for (const auto& tab : _tabs) {
        for (const Mission& mission : tab.second) {
            // With mask 6, requirements 7 match and requirements 4 do not. A mask of 0 matches
            // every mission, lifetime totals included.
            if ((mission.requirements & mask) == mask) storeProgress(mission.skin.id, 0);
        }
    }
}

int32_t MissionManager::getProgress(int32_t id) const {
    return _store->getInt(progressKey(id), 0);
}

bool MissionManager::isUnlocked(int32_t id) const {
    return std::find(_unlocked.begin(), _unlocked.end(), id) != _unlocked.end();
}

// The id is taken by value because the dialog passes an element of _unshown itself, which the
// erase below overwrites or removes.
Mission MissionManager::showSkinUnlock(int32_t id) {
    _unshown.erase(std::remove(_unshown.begin(), _unshown.end(), id), _unshown.end());
    // Rebuilt from memory, unlike the append in completeMission: a queue of 4, 9, 4 with id 4
    // taken off is stored as " 9".
    std::string text;
    for (int32_t rest : _unshown) text += " " + std::to_string(rest);
    _store->setString(UNSHOWN_KEY, text);
    const Mission* mission = findBySkinId(id);
    return mission ? *mission : Mission{};
}

// Splits the text at whitespace and reads each word by itself, so one bad word does not stop the
// rest: "12 +7 x 5a 99999999999" appends 12, 7 and 5. Existing entries and duplicates are kept.
void MissionManager::parseData(std::string_view text, std::vector<int32_t>& list) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        size_t end = i;
        while (end < text.size() && !isSpace(text[end])) ++end;
        // An empty word here means only trailing whitespace was left.
        if (end == i) break;
        const char* first = text.data() + i;
        const char* last = text.data() + end;
        // The number may carry a sign of its own; a plus is allowed, as a stream allows it.
        if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
        int32_t value = 0;
        // from_chars takes a minus but no plus, hence the step over it above; "+-5" keeps its plus
        // and is rejected. Parsing stops at the first non-digit, and a value out of range reports
        // an error.
        auto [stop, error] = std::from_chars(first, last, value, 10);
        if (error == std::errc()) list.push_back(value);
        i = end;
    }
}

std::string MissionManager::progressKey(int32_t id) {
    return PROGRESS_PREFIX + std::to_string(id);
}

void MissionManager::storeProgress(int32_t id, int32_t value) {
    _store->setInt(progressKey(id), value);
}

void MissionManager::sendUnlockEvent(const Mission& mission) const {
    AnalyticsHelper* analytics = _analytics ? _analytics : AnalyticsHelper::instance.get();
    // Without analytics the event is dropped, but the unlock is already recorded by then.
    if (!analytics) return;
    analytics->reportEvent(UNLOCK_EVENT, {{"skin_name", mission.skin.name}},
                           {{"skin_id", mission.skin.id}});
}
