#include "game/match/WorldOverlays.h"

#include "engine/scene/Camera2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/Game.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/SpatialIndex.h"
#include "game/ui/DeathOverlay.h"
#include "game/ui/DrawNodeExt.h"
#include "game/ui/MiniMap.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/ThreatArrows.h"
#include "game/ui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using engine::Vec2;

namespace {

// Above the scoreboard and the buttons' row; below the dialogs, which are added later at the
// HUD's default order and must cover everything.
constexpr int MINIMAP_Z = 5;
constexpr int ARROWS_Z = 4;
constexpr int DEATH_Z = 6;

// A node's box in the coordinates of `hud` (screen coordinates); empty for a hidden node or one
// drawn fully transparent.
std::optional<engine::Rect> boxIn(const engine::Node* hud, const engine::Node* node) {
    if (!hud || !node || !node->isVisible() || node->getOpacity() == 0 || !node->getParent())
        return std::nullopt;
    const engine::Rect box = node->getBoundingBox();
    const engine::Node* parent = node->getParent();
    const Vec2 a = hud->convertToNodeSpace(parent->convertToWorldSpace(box.origin));
    const Vec2 b = hud->convertToNodeSpace(
        parent->convertToWorldSpace(box.origin + Vec2(box.size.width, box.size.height)));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                        std::fabs(b.y - a.y));
}

// What the arrows must leave uncovered: the buttons, the scoreboard's shown rows and its stats
// line, the minimap.
std::vector<engine::Rect> hudElements(const Game& game, const engine::Node* hud,
                                      const MiniMap* map) {
    std::vector<engine::Rect> rects;
    auto add = [&](const engine::Node* node) {
        if (const auto box = boxIn(hud, node)) rects.push_back(*box);
    };
    if (const UserInterface* ui = game.getUI()) {
        add(ui->getBombButton());
        add(ui->getBoostButton());
        add(ui->getExitButton());
    }
    if (const Scoreboard* board = game.getScoreboard()) {
        add(board->getTopper());
        for (const auto& card : board->getCards()) add(card.background);
        add(board->getKillsLabel());
        add(board->getTimeLabel());
    }
    add(map);
    return rects;
}

} // namespace

// Passes every event on, noting the local player's death on the way.
class WorldOverlays::Witness : public IRuleEvents {
public:
    Witness(WorldOverlays& owner, IRuleEvents* next, std::function<std::string(int32_t)> nameOf,
            std::function<float()> clock)
        : _owner(owner), _next(next), _nameOf(std::move(nameOf)), _clock(std::move(clock)) {}

    void bombLaid(Bomb& bomb, float fuse) override {
        if (_next) _next->bombLaid(bomb, fuse);
    }
    void bombFed(Bomb& bomb, float fuse) override {
        if (_next) _next->bombFed(bomb, fuse);
    }
    void bombDetonated(Vec2 position, uint16_t radius) override {
        if (_next) _next->bombDetonated(position, radius);
    }
    void creatureSlowed(const Player& creature, bool isLocal) override {
        if (_next) _next->creatureSlowed(creature, isLocal);
    }
    void killed(int32_t killerId, int32_t victimId, Vec2 place) override {
        // The death of the local player follows at once (localDeath); the killer may be gone
        // from the registry by the time anyone asks, so its name is taken now.
        _lastVictim = victimId;
        _lastKiller = _nameOf ? _nameOf(killerId) : std::string();
        if (_next) _next->killed(killerId, victimId, place);
    }
    void localKills(const std::vector<LocalKill>& kills) override {
        if (_next) _next->localKills(kills);
    }
    void localDeath(const Player& victim) override {
        _owner._killerName =
            _lastVictim == static_cast<int32_t>(victim.getId()) ? _lastKiller : std::string();
        const float now = _clock ? _clock() : 0.0f;
        if (_owner._alive) _owner._timeAlive += now - _owner._lifeStart;
        _owner._alive = false;
        if (_next) _next->localDeath(victim);
    }

private:
    WorldOverlays& _owner;
    IRuleEvents* _next;
    std::function<std::string(int32_t)> _nameOf;
    std::function<float()> _clock;
    int32_t _lastVictim = -1;
    std::string _lastKiller;
};

WorldOverlays::WorldOverlays() = default;

WorldOverlays::~WorldOverlays() {
    delete _witness;
}

IRuleEvents* WorldOverlays::listen(IRuleEvents* next, std::function<std::string(int32_t)> nameOf,
                                   std::function<float()> clock) {
    delete _witness;
    _witness = new Witness(*this, next, std::move(nameOf), std::move(clock));
    return _witness;
}

void WorldOverlays::attach(engine::Node* hud, const engine::Size& visible) {
    _hud = hud;
    if (!hud) return;
    // Hidden until the first update: the joining screen covers the HUD until then.
    _miniMap = MiniMap::create();
    if (_miniMap) {
        _miniMap->setVisible(false);
        hud->addChild(_miniMap, MINIMAP_Z);
    }
    _arrows = ThreatArrows::create();
    if (_arrows) hud->addChild(_arrows, ARROWS_Z);
    layout(visible);
}

void WorldOverlays::layout(const engine::Size& visible) {
    _visible = visible;
    if (_miniMap) _miniMap->layout(visible);
    if (_death) _death->layout(visible);
}

void WorldOverlays::noteSpawn(float now) {
    // A revive starts a new life; the lives of a match add up.
    _lifeStart = now;
    _alive = true;
    _killerName.clear();
}

void WorldOverlays::update(const Game& game, const iocore::IOEngine* engine,
                           const iocore::SpatialIndex* players) {
    if (!engine) return;
    // The screen the arrows and a later death panel are laid out on (a window may be resized).
    _visible = game.getViewSize();
    const Player* local = game.getLocalPlayer();
    const bool alive = local && !local->isDead();

    if (_miniMap) {
        MiniMap::Picture picture;
        picture.arenaRadius = static_cast<float>(Config::MAP_RADIUS);
        picture.view = game.viewRect();
        if (local) picture.self = local->getPosition();
        const int32_t crowned = game.getCrownedPlayerId();
        if (const Player* holder = engine->_players.get(crowned); holder && holder->hasCrown()) {
            picture.crown = holder->getPosition();
            picture.selfHasCrown = holder == local;
        }
        _miniMap->show(picture);
        _miniMap->setVisible(true);
    }

    // The panel stays clear of the HUD as the HUD settles (a resized window).
    if (_death) _death->layout(_visible, hudElements(game, _hud, _miniMap));

    if (_arrows) {
        std::vector<Vec2> directions;
        float selfScreenRadius = 0.0f;
        if (alive) {
            const engine::Camera2D* camera = game.getCamera();
            const float zoom = camera && camera->getZoom() > 0.0f ? camera->getZoom() : 1.0f;
            selfScreenRadius = static_cast<float>(local->getRadius()) / zoom;
            const ThreatArrows::Creature self{local->getPosition(),
                                              static_cast<float>(local->getRadius()),
                                              local->getMass(), 0.0f};
            const engine::Rect view = game.viewRect();
            std::vector<ThreatArrows::Creature> others;
            auto consider = [&](const Player* player) {
                if (!player || player == local || player->isDead()) return;
                others.push_back(
                    {player->getPosition(), static_cast<float>(player->getRadius()),
                     player->getMass(),
                     deg_to_rad(static_cast<float>(static_cast<int16_t>(player->getAngle())))});
            };
            if (players) {
                // Those listed near enough, taken in the registry's order as the walk would
                // take them; one unit more, so that rounding at a cell's edge hides nobody.
                const float range = ThreatArrows::RANGE_IN_VIEWS * std::fabs(view.size.width);
                _near.clear();
                players->forEachNear(
                    local->getPosition(), range + 1.0f,
                    [&](const iocore::SpatialIndex::Item& item) { _near.push_back(item); });
                std::sort(_near.begin(), _near.end(),
                          [](const iocore::SpatialIndex::Item& a,
                             const iocore::SpatialIndex::Item& b) { return a.order < b.order; });
                for (const iocore::SpatialIndex::Item& item : _near)
                    consider(static_cast<const Player*>(item.entity));
            } else {
                for (const auto& entry : engine->_players) consider(entry.second);
            }
            directions = ThreatArrows::select(self, others, view);
        }
        _arrows->show(directions, selfScreenRadius, _visible,
                      directions.empty() ? std::vector<engine::Rect>{}
                                         : hudElements(game, _hud, _miniMap));
    }
}

void WorldOverlays::showDeath(const Game& game) {
    if (!_hud || _death) return;
    const Player* local = game.getLocalPlayer();
    DeathOverlay::Summary summary;
    summary.killer = _killerName;
    summary.timeAlive = _timeAlive;
    summary.kills = User::KILL_COUNT;
    if (local) {
        summary.score = local->getScore();
        summary.rank = local->getRank();
    }
    _death = DeathOverlay::create(summary, _visible);
    if (!_death) return;
    _hud->addChild(_death, DEATH_Z);
    _death->layout(_visible, hudElements(game, _hud, _miniMap));
}
