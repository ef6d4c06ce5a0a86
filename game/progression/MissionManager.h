#pragma once

#include "game/progression/Mission.h"
#include "game/progression/Requirements.h"
#include "game/progression/Skin.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class AnalyticsHelper;

namespace engine {
class Node;
class SettingsStore;
class Sprite;
} // namespace engine

// The catalogue of skins and the missions that unlock them, the player's progress on each, and
// the one place everything asks for a skin by id: its sprites, the bots' random pool and the
// default looks.
//
// The catalogue is filled once at start-up and never changes afterwards. Tabs are walked in the
// order they were first pushed and each tab's missions in push order; that order decides which
// mission a lookup falls back to and the order in which missions take reports.
//
// Progress, the owned skins and the queue of unlocks still to be announced live in a settings
// store ("MISSION_<id>", "UNLOCKS", "UNSHOWN") and survive restarts. The two lists are kept in
// memory and in the store alike; every change is written to its key at once.
class MissionManager {
public:
    using MissionList = std::vector<Mission>;

    static constexpr const char* PROGRESS_PREFIX = "MISSION_";
    static constexpr const char* UNLOCKS_KEY = "UNLOCKS";
    static constexpr const char* UNSHOWN_KEY = "UNSHOWN";
    static constexpr const char* UNLOCK_EVENT = "skin_unlock";

    // The process-wide catalogue on the shared settings store, created on first use and never
    // destroyed.
    static MissionManager& instance();

    // Binds to a settings store (the shared one by default) and reads the owned skins and the
    // announcement queue from it. The catalogue starts empty.
    MissionManager();
    explicit MissionManager(engine::SettingsStore& store);
    MissionManager(const MissionManager&) = delete;
    MissionManager& operator=(const MissionManager&) = delete;

    // Where "skin_unlock" events go; null (the default) means AnalyticsHelper::instance at the
    // moment of the event, and nothing when that is not built.
    void setAnalytics(AnalyticsHelper* analytics) { _analytics = analytics; }

    // ---- catalogue ----
    // Appends the mission to the tab (creating it), then enters its skin id `weight` times into
    // the random pool.
    void push(const std::string& tab, const Mission& mission);
    // Opens a tab with no missions yet; an existing tab is left as it is.
    void addTab(const std::string& tab);
    // Appends a look of the "Default" tab.
    void pushDefaultSkin(const Skin& skin) { _defaultSkins.push_back(skin); }
    // Where the skin shop places a tab, ascending left to right; 0 marks the tab opened first.
    void setTabOrder(const std::string& tab, int32_t order) { _tabOrder[tab] = order; }

    // The first mission whose skin has the id; when none has, the first mission of the first
    // tab; null only when the catalogue is empty.
    const Mission* findBySkinId(int32_t id) const;
    // The first mission whose skin has exactly this id, without the fallback; null when none.
    const Mission* findMission(int32_t id) const;

    // A new auto-released sprite of the body (getSprite) or foot (getFoot) frame of the skin
    // that findBySkinId gives. The sheet is loaded into the frame cache first (once). Null when
    // the catalogue is empty or the sheet or frame cannot be found.
    engine::Sprite* getSprite(int32_t id) const;
    engine::Sprite* getFoot(int32_t id) const;

    // A sprite of one frame of a sheet, loading the sheet into the frame cache first; null when
    // either is missing.
    static engine::Sprite* spriteFromSheet(const std::string& sheetFile,
                                           const std::string& frameName);

    const std::vector<std::pair<std::string, MissionList>>& getTabs() const { return _tabs; }
    // The tab's missions in push order, or null for a tab never pushed to.
    const MissionList* getTab(const std::string& tab) const;
    const std::map<std::string, int32_t>& getTabOrder() const { return _tabOrder; }
    // The tab's order value, 0 when it has none.
    int32_t getTabOrder(const std::string& tab) const;
    const std::vector<Skin>& getDefaultSkins() const { return _defaultSkins; }
    const std::vector<int32_t>& getSkinPool() const { return _skinPool; }
    size_t getMissionCount() const;

    // ---- progress ----
    // Counts an event of one kind (a single Requirements bit) for every mission that takes it:
    // adds the amount to the mission's stored progress and, when the sum reaches the goal,
    // unlocks and queues the skin and sends "skin_unlock" (again on every later report that
    // finds the goal reached). Progress keeps growing past the goal. The store is flushed when
    // a skin was newly unlocked, so an unlock survives even an abrupt end of the process.
    void report(int32_t kind, int32_t skinId, int32_t amount);
    // Owns skin `id` from now on; with `show` it is also queued for the mission-complete
    // dialog. An id already owned changes nothing.
    void completeMission(int32_t id, bool show);
    // Clears the progress of every mission without Requirements::TOTAL (the per-match ones).
    void reset();
    // Clears the progress of every mission whose requirements contain every bit of mask.
    void reset(int32_t mask);
    // The stored progress of the skin's mission, 0 when never stored.
    int32_t getProgress(int32_t id) const;

    bool isUnlocked(int32_t id) const;
    // Owned skin ids in unlock order.
    const std::vector<int32_t>& getUnlocked() const { return _unlocked; }
    // Ids whose unlock is still to be announced, oldest first.
    const std::vector<int32_t>& getUnshown() const { return _unshown; }

    // ---- announcing unlocks ----
    // Takes the id off the announcement queue (every occurrence), stores the rest and returns a
    // copy of the mission findBySkinId gives for it (an empty mission when the catalogue is
    // empty).
    Mission showSkinUnlock(int32_t id);
    // Opens the "MISSION COMPLETE" dialog over parent for the oldest queued unlock whose skin
    // is in the catalogue; its "Continue" button opens the next one, until the queue is done.
    // False when nothing was shown. Queued ids the catalogue does not know stay queued, so a
    // damaged missions file never swallows an announcement.
    bool showMissionCompleteDialog(engine::Node* parent);
    // Whether showMissionCompleteDialog would show something now.
    bool hasUnlockToAnnounce() const;

    // Appends to list every whitespace-separated word of text that starts with a decimal int
    // (optional sign, digits; what follows the digits is ignored). Other words, and numbers
    // outside the int range, are skipped.
    static void parseData(std::string_view text, std::vector<int32_t>& list);

private:
    static std::string progressKey(int32_t id);
    void storeProgress(int32_t id, int32_t value);
    void sendUnlockEvent(const Mission& mission) const;

    engine::SettingsStore* _store;
    AnalyticsHelper* _analytics = nullptr;

    // Tab name and its missions, in the order the tabs first appeared; _tabIndex finds a tab.
    std::vector<std::pair<std::string, MissionList>> _tabs;
    std::unordered_map<std::string, size_t> _tabIndex;
    std::map<std::string, int32_t> _tabOrder;
    std::vector<Skin> _defaultSkins;
    std::vector<int32_t> _unlocked;
    std::vector<int32_t> _unshown;
    // Each mission's skin id repeated `weight` times, in push order.
    std::vector<int32_t> _skinPool;
};
