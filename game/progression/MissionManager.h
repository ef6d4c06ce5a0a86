#pragma once

#include "game/progression/Mission.h"
#include "game/progression/Requirements.h"
#include "game/progression/Skin.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
class Sprite;
}

// The catalogue of skins and the missions that unlock them, and the one place everything asks
// for a skin by id: its sprites, the bots' random pool and the default looks.
//
// The catalogue is filled once at start-up and never changes afterwards. Tabs are walked in the
// order they were first pushed and each tab's missions in push order; that order decides which
// mission a lookup falls back to and the order in which missions take reports.
class MissionManager {
public:
    using MissionList = std::vector<Mission>;

    // The process-wide catalogue, created on first use and never destroyed.
    static MissionManager& instance();

    MissionManager() = default;
    MissionManager(const MissionManager&) = delete;
    MissionManager& operator=(const MissionManager&) = delete;

    // ---- catalogue ----
    // Appends the mission to the tab (creating it), then enters its skin id `weight` times into
    // the random pool.
    void push(const std::string& tab, const Mission& mission);
    // Appends a look of the "Default" tab.
    void pushDefaultSkin(const Skin& skin) { _defaultSkins.push_back(skin); }

    // The first mission whose skin has the id; when none has, the first mission of the first
    // tab; null only when the catalogue is empty.
    const Mission* findBySkinId(int32_t id) const;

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
    const std::vector<Skin>& getDefaultSkins() const { return _defaultSkins; }
    const std::vector<int32_t>& getSkinPool() const { return _skinPool; }
    size_t getMissionCount() const;

private:
    // Tab name and its missions, in the order the tabs first appeared; _tabIndex finds a tab.
    std::vector<std::pair<std::string, MissionList>> _tabs;
    std::unordered_map<std::string, size_t> _tabIndex;
    std::vector<Skin> _defaultSkins;
    // Each mission's skin id repeated `weight` times, in push order.
    std::vector<int32_t> _skinPool;
};
