#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"
#include "game/match/MatchEnd.h"
#include "game/match/MatchSounds.h"
#include "game/match/WorldOverlays.h"
#include "game/rules/MatchRules.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/SpatialIndex.h"
#include "game/simulation/Types.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {
class Camera2D;
class DrawNode;
class EventListenerKeyboard;
class Sprite;
} // namespace engine

class Player;
class Scoreboard;
class UserInterface;

// The base of a match scene: a full-screen layer holding the arena, every creature and bomb,
// the HUD and the scoreboard. It owns what the offline and the online match share: setting up
// the HUD and the engine, the player pass run every frame (culling, the per-player tick, the
// throttled food check, movement), the view that follows the local player, the crown of the
// leader, the arena background, the button handlers and the end of the match.
//
// The camera convention: the scene camera's position is the world point at the screen's
// lower-left corner and its scale the world units per screen unit. The HUD is a child of this
// layer that is moved to the camera position and scaled with the camera, so its children use
// screen coordinates.
class Game : public engine::Layer, public IMatchView {
public:
    // The per-player tick and the food check run at most this often (simulation seconds).
    static constexpr float TICK_PERIOD = MatchRules::TICK_PERIOD;
    static constexpr float FOOD_CHECK_PERIOD = MatchRules::FOOD_CHECK_PERIOD;
    static constexpr int HUD_Z_ORDER = 65537;
    static constexpr int SCOREBOARD_ROWS = 10;
    static constexpr float POST_JOIN_DELAY = 0.5f;
    static constexpr float CONTROL_HINT_DURATION = 6.0f;
    static constexpr int BACK_KEY_PRIORITY = 2;
    // Desktop keys (Space taps the bomb button, Shift holds the boost button) come right after
    // the Back key.
    static constexpr int CONTROL_KEYS_PRIORITY = 3;
    static constexpr float ZOOM_DURATION = 1.0f;
    static constexpr float FADE_DURATION = 0.5f;
    static constexpr float FADE_GLOBAL_Z = 10000.0f;
    static constexpr int BACKGROUND_Z = -11;
    static constexpr int GRID_Z = -10;
    static constexpr float GRID_LINE_WIDTH = 4.0f;
    // The cells of the indexes the bots look around with, in arena units.
    static constexpr float NEARBY_CELL_SIZE = 1024.0f;
    static constexpr engine::Color4F CLEAR_COLOUR{41 / 255.0f, 42 / 255.0f, 44 / 255.0f, 1.0f};
    static constexpr engine::Color4F ARENA_EDGE_COLOUR{223 / 255.0f, 39 / 255.0f, 62 / 255.0f,
                                                       0.75f};
    static constexpr const char* BACKGROUND_VERTEX_SHADER = "tex_scroll.vsh";
    static constexpr const char* BACKGROUND_FRAGMENT_SHADER = "tex_scroll.fsh";
    // The same without the sprite's colour, drawn while the floor is untinted.
    static constexpr const char* BACKGROUND_PLAIN_FRAGMENT_SHADER = "tex_scroll_plain.fsh";

    Game();
    ~Game() override;

    // Sets up the HUD, the clock, the engine (through registerSystems) and the keys. Derived
    // matches call it first; false only when the layer itself cannot be set up.
    bool init() override;
    // The shared frame step; derived matches call it from their own.
    void update(float dt) override;

    // ---- the match's virtual operations, in slot order ----
    // Ends the match: records, reports, back to the main menu.
    virtual void end();
    // Adopts the local player (the caller holds the reference), dresses it in the equipped
    // skin and tells the engine.
    virtual void start(Player* player);
    // Builds the engine and its systems.
    virtual void registerSystems() = 0;
    // The scrolling floor, the clear colour and the spider-web grid of the arena.
    virtual void drawBackground();
    // Called from the player pass for every live player at most every TICK_PERIOD.
    virtual void onUpdateTick(Player* player);
    // Called from the player pass for every live player in every frame, after its tick (when
    // the frame has one) and before it moves.
    virtual void onPlayerFrame(Player* player) {}
    // Called once per pellet a player eats during a food check.
    virtual void onFoodCollision(Player* player, float value) = 0;
    // The food check of a player far from the view, where nobody sees the pellets: it grows by
    // an estimate of what it would have eaten instead.
    virtual void growUnseen(Player* player, float dt);

    // ---- the frame ----
    // Adds one to the frame counter; derived frame steps call it once per frame.
    void updateStats(float unused);
    // Culling, ticks, food checks and movement of every registered player.
    void updatePlayers(float dt, float now);

    // ---- IMatchView ----
    // Whether the circle touches the near-view area: the rectangle centred on the camera
    // position reaching one full view width and height to each side.
    bool isVisible(const CRBounds& bounds) const override;
    // The online match's scoreboard follows the server; the offline match overrides this.
    void updateScoreboard() override {}

    // ---- the view ----
    // A resized window: the view, the floor and the camera follow the new visible size, then
    // the HUD and everything else in the match place themselves again.
    void onVisibleSizeChanged(const engine::Size& visible) override;
    // Recomputes the zoom from the local player's bomb radius and animates camera and HUD to it.
    void zoomCamera();
    // The world rectangle on screen: camera position, visible size × camera scale.
    engine::Rect viewRect() const;
    engine::Camera2D* getCamera() const;

    // ---- HUD handlers ----
    void onBombPress();
    void onBoostPress(engine::Widget::TouchEventType phase);

    // ---- the end of the match ----
    void logToFirebase();
    void storePlayerStats();
    void returnToMain();
    bool isReturningToMain() const { return _returningToMain; }
    // Seconds the local player has been alive in this match (revives add up): what the records,
    // the survive missions and the play time count. Time dead, waiting for a revive or cut off
    // from the server is not survival.
    float getSurvivalTime() const { return _survivalTime; }
    // A match driven from outside its frame step (tests, a restored match) states it directly.
    void setSurvivalTime(float seconds) { _survivalTime = seconds; }
    // Where the mission reports of the match end go; unset, to the process's missions.
    void setMissionReporter(MissionReporter reporter) { _missionReporter = std::move(reporter); }

    // ---- reading back ----
    UserInterface* getUI() const { return _ui; }
    Scoreboard* getScoreboard() const { return _scoreboard; }
    Player* getLocalPlayer() const { return _localPlayer; }
    int32_t getLocalPlayerId() const { return _localPlayerId; }
    int32_t getFrameCount() const { return _frameCount; }
    int32_t getCrownedPlayerId() const { return _crownedPlayerId; }
    float getNextTickTime() const { return _nextTickTime; }
    float getNextFoodCheckTime() const { return _nextFoodCheckTime; }
    const engine::Size& getViewSize() const { return _viewSize; }
    bool wasRevived() const { return _revived; }
    const WorldOverlays& getOverlays() const { return _overlays; }
    // The spider web: the spokes and one node per ring, out-of-view rings hidden.
    engine::Node* getGrid() const { return _grid; }
    size_t getGridRingCount() const { return _gridRings.size(); }
    size_t getVisibleGridRingCount() const;
    // The shade over the floor beyond the rim.
    engine::DrawNode* getArenaOutside() const { return _outside; }
    // The floor: the shader-driven sprite in the HUD, or the fallback sprite in the world.
    engine::Sprite* getBackgroundSprite() const { return _background; }
    bool isBackgroundScrolledByShader() const { return _backgroundShaded; }

protected:
    // Stores the local player, releasing the one held before; the new one is retained.
    void adoptLocalPlayer(Player* player);
    // Indexes of the engine's players (by centre, moved as they move) and bombs (over their
    // radii) for the bots' decisions, true to the registries during the player pass only and
    // null outside it.
    const iocore::SpatialIndex* nearbyPlayers() const {
        return _inPlayerPass ? &_nearbyPlayers : nullptr;
    }
    const iocore::SpatialIndex* nearbyBombs() const {
        return _inPlayerPass ? &_nearbyBombs : nullptr;
    }
    // isVisible of the circle of that radius around an arena position (saturated to whole units).
    bool isVisibleAt(engine::Vec2 centre, uint16_t radius) const;
    // Runs the food check of one player (the pellets it touches are eaten).
    void runFoodCollision(Player* player);
    // On-screen half height of the local player's creature plus 24: where the direction arrow
    // goes and how far the steering radius reaches.
    int steeringRadius() const;

    bool _revived = false;
    int32_t _frameCount = 0;
    Scoreboard* _scoreboard = nullptr;
    UserInterface* _ui = nullptr;
    Player* _localPlayer = nullptr; // one reference
    engine::Vec2 _halfViewSize;
    engine::Size _viewSize;
    engine::EventListenerKeyboard* _backKeyListener = nullptr; // one reference while set
    int32_t _localPlayerId = 0;
    float _nextTickTime = 0.0f;
    float _nextFoodCheckTime = 0.0f;
    int32_t _crownedPlayerId = 0;
    float _survivalTime = 0.0f;
    MatchSounds _sounds;     // what the rules' events sound like
    WorldOverlays _overlays; // minimap, threat arrows, death summary

private:
    void postJoin();
    void updateCrown();
    void followLocalPlayer();
    void installControlKeys();
    void removeKeyListeners();
    // Keeps the fallback floor (no shader) covering the view with whole tiles.
    void placeFallbackBackground();
    void updateBackgroundScroll();
    void drawGrid();
    // Shows the rings that cross the view and hides the others.
    void cullGrid();

    struct GridRing {
        float radius = 0.0f;
        unsigned segments = 0;
        engine::DrawNode* node = nullptr; // a child of _grid
    };

    engine::EventListenerKeyboard* _controlKeysListener = nullptr; // one reference while set
    engine::Sprite* _background = nullptr; // a child of the HUD (shader) or of this layer
    engine::Node* _grid = nullptr;         // a child of this layer
    engine::DrawNode* _outside = nullptr;  // the shade beyond the rim, a child of this layer
    std::vector<GridRing> _gridRings;
    iocore::SpatialIndex _nearbyPlayers;
    iocore::SpatialIndex _nearbyBombs;
    bool _inPlayerPass = false;
    bool _backgroundShaded = false;
    bool _returningToMain = false;
    MissionReporter _missionReporter;
};
