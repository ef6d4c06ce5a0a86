#pragma once

#include "engine/base/Math.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/SpatialIndex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
}
namespace iocore {
class IOEngine;
}
class DeathOverlay;
class Game;
class MiniMap;
class ThreatArrows;

// The match's reading aids on the HUD: the minimap, the arrows for big creatures coming from
// off screen, and the summary shown over the arena after the local player's death. It hears
// the rules' events on their way to the match's own listener, to learn who killed the local
// player and when.
class WorldOverlays {
public:
    WorldOverlays();
    ~WorldOverlays();
    WorldOverlays(const WorldOverlays&) = delete;
    WorldOverlays& operator=(const WorldOverlays&) = delete;

    // The listener to give the engine: it notes the local player's death and passes every
    // event on to `next`. `nameOf` gives a creature's display name by id ("" when unknown);
    // `clock` the match time.
    IRuleEvents* listen(IRuleEvents* next, std::function<std::string(int32_t)> nameOf,
                        std::function<float()> clock);
    // Adds the minimap and the arrows to the HUD, laid out for a screen of the size.
    void attach(engine::Node* hud, const engine::Size& visible);
    // Lays everything out for a screen size (the minimap and the panel also follow a resized
    // window by themselves; the arrows take the match's view size every frame).
    void layout(const engine::Size& visible);
    // Redraws the minimap and the arrows from the match (once a frame). `players`, when given,
    // is an index of the engine's players by centre, true to the registry at this moment: the
    // arrows then look only at the creatures within their range instead of at the whole arena.
    void update(const Game& game, const iocore::IOEngine* engine,
                const iocore::SpatialIndex* players = nullptr);
    // The local player came (back) into the match at this match time.
    void noteSpawn(float now);
    // Shows the death summary of the match's local player over the arena; the panel stays
    // until the scene goes.
    void showDeath(const Game& game);

    MiniMap* getMiniMap() const { return _miniMap; }
    ThreatArrows* getThreatArrows() const { return _arrows; }
    DeathOverlay* getDeathOverlay() const { return _death; }
    const std::string& getKillerName() const { return _killerName; }
    // Seconds the local player has lived in this match up to its last death (revives add up).
    float getTimeAlive() const { return _timeAlive; }

private:
    class Witness;

    engine::Node* _hud = nullptr; // not owned
    MiniMap* _miniMap = nullptr;  // children of the HUD
    ThreatArrows* _arrows = nullptr;
    DeathOverlay* _death = nullptr;
    engine::Size _visible;
    Witness* _witness = nullptr; // owned
    std::string _killerName;
    float _lifeStart = 0.0f;
    float _timeAlive = 0.0f;
    bool _alive = false;
    std::vector<iocore::SpatialIndex::Item> _near; // the arrows' candidates, kept for its room
};
