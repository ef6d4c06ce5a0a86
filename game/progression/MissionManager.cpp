#include "game/progression/MissionManager.h"

#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

MissionManager& MissionManager::instance() {
    // Deliberately never destroyed: sprites and players may still ask for skins while the
    // process winds down.
    static MissionManager* shared = new MissionManager();
    return *shared;
}

void MissionManager::push(const std::string& tab, const Mission& mission) {
    auto [it, added] = _tabIndex.try_emplace(tab, _tabs.size());
    if (added) _tabs.emplace_back(tab, MissionList{});
    _tabs[it->second].second.push_back(mission);
    for (int32_t i = 0; i < mission.skin.weight; ++i) _skinPool.push_back(mission.skin.id);
}

const Mission* MissionManager::findBySkinId(int32_t id) const {
    const Mission* first = nullptr;
    for (const auto& [name, missions] : _tabs) {
        for (const Mission& mission : missions) {
            if (mission.skin.id == id) return &mission;
            if (!first) first = &mission;
        }
    }
    return first;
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

const MissionManager::MissionList* MissionManager::getTab(const std::string& tab) const {
    auto it = _tabIndex.find(tab);
    return it == _tabIndex.end() ? nullptr : &_tabs[it->second].second;
}

size_t MissionManager::getMissionCount() const {
    size_t count = 0;
    for (const auto& tab : _tabs) count += tab.second.size();
    return count;
}
